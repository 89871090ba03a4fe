/*
 * Computes what the media tasks need from clip and composition records and returns new values,
 * leaving the caller's records unchanged. Scene detection runs through three of these functions:
 * sceneCutFrames reads the log into ascending timeline frames, which then go to withSceneMarkers
 * or splitAtSceneCuts. The split depends on that ascending order. The others judge or prepare
 * clips for tasks that replace a clip's source.
 */
#include "tasks/taskrules.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/markerview.h"
#include "document/motiontrim.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double value)
{
    return int(std::round(value));
}

} // namespace

bool usesAnalysis(const QJsonObject& clip)
{
    if (!json::readList(clip.value(ClipView::kMotionTracks)).isEmpty())
        return true;
    for (const QLatin1String key : {ClipView::kRemoval, ClipView::kMatteId, ClipView::kFollow, ClipView::kReframe}) {
        if (clip.contains(key))
            return true;
    }
    return false;
}

double latestSourceUse(const QJsonObject& document, const QString& assetId, double fps)
{
    double need = 0;
    const QJsonObject compositions = DocumentView(document).compositions();
    for (auto it = compositions.begin(); it != compositions.end(); ++it) {
        const QJsonObject composition = it->toObject();
        for (const QJsonValue& value : CompositionView(composition).clips()) {
            const QJsonObject clip = value.toObject();
            const ClipView view(clip);
            if (view.assetId() != assetId)
                continue;
            const double start = view.start();
            const double end = start + view.duration();
            need = std::max(need, clipSourceTime(clip, start, fps));
            // Both ends of a piece are compared, so one that plays its source backwards is counted
            // by its later end.
            for (const RemapSegment& piece : timeRemapSegments(clip, start, end, fps))
                need = std::max({need, piece.sourceFrom, piece.sourceTo});
        }
    }
    return need;
}

int freezeFrameFor(const QJsonObject& clip, int playhead)
{
    const ClipView view(clip);
    const int start = view.start();
    const int duration = view.duration();
    // The subtraction is done in 64 bits so that a far-off playhead can't overflow. For a clip at
    // 100 with 50 frames, playhead 400 gives offset 49 and frame 149, and playhead 20 gives frame
    // 100. The lower bound is applied last, so a clip of length 0 yields its start instead of the
    // frame before it.
    const qint64 offset = std::max<qint64>(std::min<qint64>(qint64(playhead) - start, duration - 1), 0);
    return int(start + offset);
}

QJsonObject frozenClip(QJsonObject clip, const QString& assetId)
{
    ClipView::setAssetId(clip, assetId);
    ClipView::setType(clip, QStringLiteral("image"));
    // Whole numbers, as a still has always been stored.
    clip.insert(ClipView::kSourceIn, 0);
    clip.insert(ClipView::kSpeed, 1);
    // The keys removed here describe moving source, sound or analysis. Id, start and duration are
    // left, so the still takes the clip's exact place.
    for (const QLatin1String key :
         {ClipView::kTimeRemap, ClipView::kLinkId, ClipView::kAudioSeparated, ClipView::kRemoval,
          ClipView::kMotionTracks, ClipView::kMatteId, ClipView::kFollow, ClipView::kReframe})
        clip.remove(key);
    return clip;
}

QList<int> sceneCutFrames(const QString& log, int start, double speed, int duration, double fps)
{
    static const QRegularExpression cut(QStringLiteral("pts_time:([0-9.]+)"));
    QList<int> frames;
    QRegularExpressionMatchIterator it = cut.globalMatch(log);
    while (it.hasNext()) {
        const double seconds = it.next().captured(1).toDouble();
        // At speed 2 and 30 fps, a cut 4 seconds into the source of a clip starting at 100 falls
        // on 100 + 30 * 4 / 2 = 160. The speed must not be 0.
        const int frame = start + roundHalfAway(fps * seconds / speed);
        // For a clip at 100 with 50 frames this admits 102 to 148, which leaves two frames at
        // either end.
        if (!(start + 1 < frame && frame < start + duration - 1))
            continue;
        // The distance is measured from the last cut kept, not the last one reported: 110, 111,
        // 112 gives 110 and 112. A time that goes backwards is dropped as well, so the result is
        // strictly ascending.
        if (!frames.isEmpty() && frame - frames.last() < 2)
            continue;
        frames.append(frame);
    }
    return frames;
}

QJsonArray withSceneMarkers(const QJsonArray& markers, const QList<int>& frames)
{
    QList<QJsonObject> list;
    for (const QJsonValue& value : markers)
        list.append(value.toObject());
    for (int frame : frames) {
        QJsonObject marker;
        MarkerView::setFrame(marker, frame);
        MarkerView::setKind(marker, QStringLiteral("scene"));
        MarkerView::setLabel(marker, QStringLiteral("シーン"));
        list.append(marker);
    }
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return MarkerView(a).frame() < MarkerView(b).frame();
    });
    QJsonArray sorted;
    for (const QJsonObject& marker : std::as_const(list))
        sorted.append(marker);
    return sorted;
}

QJsonArray splitAtSceneCuts(const QJsonArray& clips, const QStringList& ids, const QList<int>& frames, double fps)
{
    QJsonArray current = clips;
    // Cuts are made from the last to the first, because the left piece keeps the id that ids names
    // while the right one gets a new id and is not matched again. A clip at 0 with 100 frames and
    // cuts at 30 and 60 first becomes 0-60 and 60-100, then 0-30, 30-60 and 60-100. In forward
    // order the cut at 60 would find no clip to split.
    for (auto frame = frames.crbegin(); frame != frames.crend(); ++frame) {
        // Started anew for each cut, so right pieces from different cuts don't end up in one link
        // group.
        QHash<QString, QString> newLinks;
        QJsonArray next;
        for (const QJsonValue& value : std::as_const(current)) {
            QJsonObject left = value.toObject();
            const ClipView view(left);
            // Read before the left piece is shortened, since the right piece's length is worked
            // out from the old value.
            const int duration = view.duration();
            const int into = *frame - view.start();
            if (!ids.contains(view.id()) || into < 1 || into > duration - 1) {
                next.append(left);
                continue;
            }
            QJsonObject right = left;
            ClipView::setDuration(left, into);
            ClipView::setId(right, newId());
            ClipView::setStart(right, *frame);
            ClipView::setDuration(right, duration - into);
            // Timeline frames advance the source by the speed: from second 5 at speed 2, a cut 30
            // frames in at 30 fps puts the right piece at 5 + 2 * 30 / 30 = 7.
            ClipView::setSourceIn(right, view.sourceIn() + view.speed() * into / fps);
            ClipView::setAnimationOffset(right, view.animationOffset() + into);
            const QString link = view.linkId();
            if (!link.isEmpty()) {
                auto made = newLinks.find(link);
                if (made == newLinks.end())
                    made = newLinks.insert(link, newId());
                ClipView::setLinkId(right, *made);
            }
            // Done after both pieces have their final start, length and source time, as the tracks
            // are narrowed to those.
            trimMotionTracks(left, fps);
            trimMotionTracks(right, fps);
            next.append(left);
            next.append(right);
        }
        current = next;
    }
    return current;
}

} // namespace Studio
