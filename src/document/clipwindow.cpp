/*
 * Works out where a clip sits against its neighbours and its source, and rewrites that window for
 * a trim. The read-only helpers measure ends, handles and touching clips from the JSON records;
 * applyClipWindow alone changes the array, working on copies that it stores back. Handle counts
 * are timeline frames, so source seconds are multiplied by fps and divided by speed. Nothing here
 * checks a new window against the handles, so that is left to the caller.
 */
#include "document/clipwindow.h"

#include "document/clipcuts.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/assetview.h"
#include "document/jsonread.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Studio {
namespace {

using json::readInt;
using json::readNumber;
using json::readText;

// A handle count computed in seconds: a hair of rounding below a whole frame
// still counts as that frame.
int wholeFramesOf(double frames)
{
    // A computed 11.9999999 counts as 12, while 11.9 stays 11.
    const double floored = std::floor(frames + 1e-6);
    // Written as a negated test so that NaN also gives 0.
    if (!(floored > 0))
        return 0;
    // The cap comes before the cast, because converting a double beyond the int range is
    // undefined.
    return int(std::min(floored, double(std::numeric_limits<int>::max())));
}

// Moves the clip's start by shift and its animation offset with it.
void followStart(QJsonObject& clip, qint64 shift)
{
    // Local frame is frame - start + offset, so adding the same shift to start and offset leaves
    // each key on its timeline frame. With offset 5 and shift -8 the sum is -3: the keys are
    // delayed by 3 and the offset becomes 0.
    qint64 offset = qint64(ClipView(clip).animationOffset()) + shift;
    if (offset < 0) {
        delayClipKeys(clip, int(-offset));
        offset = 0;
    }
    shiftKaraokeWords(clip, int(shift));
    ClipView::setAnimationOffset(clip, offset);
}

} // namespace

qsizetype clipIndex(const QJsonArray& clips, const QString& id)
{
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (readText(clips.at(i).toObject().value(ClipView::kId)) == id)
            return i;
    }
    return -1;
}

qint64 clipEnd(const QJsonObject& clip)
{
    const ClipView view(clip);
    return qint64(view.start()) + view.duration();
}

bool isMediaClip(const QJsonObject& clip)
{
    const QJsonValue type = clip.value(ClipView::kType);
    return type == QJsonValue(QStringLiteral("video")) || type == QJsonValue(QStringLiteral("audio"));
}

int headHandleFrames(const QJsonObject& clip, double fps)
{
    if (!isMediaClip(clip))
        return kUnlimitedHandleFrames;
    const ClipView view(clip);
    const double speed = view.speed();
    if (!(speed > 0) || !(fps > 0))
        return 0;
    // With sourceIn 2 s, 30 fps and speed 2 this gives 30 frames.
    return wholeFramesOf(view.sourceIn() * fps / speed);
}

int tailHandleFrames(const QJsonObject& document, const QJsonObject& clip, double fps)
{
    const ClipView view(clip);
    if (view.hasTimeRemap() || !isMediaClip(clip))
        return kUnlimitedHandleFrames;
    const QJsonObject asset = assetById(document, view.assetId());
    const double assetSeconds = AssetView(asset).duration();
    const double speed = view.speed();
    if (!(assetSeconds > 0) || !(speed > 0) || !(fps > 0))
        return 0;
    // Source second where the clip stops: sourceIn 1, 60 frames at 30 fps and speed 2 end at 5 s,
    // so an 8 s asset leaves 3 * 30 / 2 = 45 frames.
    const double shownEnd = view.sourceIn() + view.duration() / fps * speed;
    return wholeFramesOf((assetSeconds - shownEnd) * fps / speed);
}

qsizetype adjacentClip(const QJsonArray& clips, const QJsonObject& clip, bool before)
{
    const QJsonValue id = clip.value(ClipView::kId);
    const int track = ClipView(clip).track();
    const qint64 start = ClipView(clip).start();
    const qint64 end = clipEnd(clip);
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject other = clips.at(i).toObject();
        const ClipView view(other);
        if (other.value(ClipView::kId) == id || view.track() != track)
            continue;
        if (before ? clipEnd(other) == start : view.start() == end)
            return i;
    }
    return -1;
}

void applyClipWindow(QJsonArray& clips, qsizetype index, int newStart, int newDuration, double newSourceIn,
                     const QJsonObject& partner)
{
    QJsonObject clip = clips.at(index).toObject();
    const ClipView view(clip);
    // The view refers to the clip being edited, so the old values must be taken before the first
    // write below.
    const qint64 shift = qint64(newStart) - view.start();
    const qint64 stretch = qint64(newDuration) - view.duration();
    const double sourceIn0 = view.sourceIn();
    const double speed0 = view.speed();

    followStart(clip, shift);
    ClipView::setStart(clip, newStart);
    ClipView::setDuration(clip, newDuration);
    // A window at its head handle lands on 0 give or take a rounding error.
    ClipView::setSourceIn(clip, std::max(0.0, newSourceIn));
    clips[index] = clip;

    const qsizetype other = partner.isEmpty() ? -1 : clipIndex(clips, ClipView(partner).id());
    if (other < 0 || other == index)
        return;
    QJsonObject linked = clips.at(other).toObject();
    followStart(linked, shift);
    const ClipView partnerView(linked);
    ClipView::setStart(linked, partnerView.start() + shift);
    ClipView::setDuration(linked, partnerView.duration() + stretch);
    // Source travel is converted to timeline seconds, then to the partner's speed: 4 s at speed 2
    // moves a partner at speed 1 by 2 s.
    const double moved = partnerView.speed() * (newSourceIn - sourceIn0) / speed0;
    ClipView::setSourceIn(linked, std::max(0.0, partnerView.sourceIn() + moved));
    clips[other] = linked;
}

} // namespace Studio
