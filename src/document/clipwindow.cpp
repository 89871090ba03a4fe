#include "document/clipwindow.h"

#include "document/clipcuts.h"
#include "document/cliptime.h"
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
    const double floored = std::floor(frames + 1e-6);
    if (!(floored > 0))
        return 0;
    return int(std::min(floored, double(std::numeric_limits<int>::max())));
}

// Moves the clip's start by shift and its animation offset with it.
void followStart(QJsonObject& clip, qint64 shift)
{
    qint64 offset = qint64(readInt(clip.value("animationOffset"), 0)) + shift;
    if (offset < 0) {
        delayClipKeys(clip, int(-offset));
        offset = 0;
    }
    shiftKaraokeWords(clip, int(shift));
    clip["animationOffset"] = offset;
}

} // namespace

qsizetype clipIndex(const QJsonArray& clips, const QString& id)
{
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (readText(clips.at(i).toObject().value("id")) == id)
            return i;
    }
    return -1;
}

qint64 clipEnd(const QJsonObject& clip)
{
    return qint64(readInt(clip.value("start"), 0)) + readInt(clip.value("duration"), 0);
}

bool isMediaClip(const QJsonObject& clip)
{
    const QJsonValue type = clip.value("type");
    return type == QJsonValue(QStringLiteral("video")) || type == QJsonValue(QStringLiteral("audio"));
}

int headHandleFrames(const QJsonObject& clip, double fps)
{
    if (!isMediaClip(clip))
        return kUnlimitedHandleFrames;
    const double speed = readNumber(clip.value("speed"), 1);
    if (!(speed > 0) || !(fps > 0))
        return 0;
    return wholeFramesOf(readNumber(clip.value("sourceIn"), 0) * fps / speed);
}

int tailHandleFrames(const QJsonObject& document, const QJsonObject& clip, double fps)
{
    if (clip.contains(QLatin1String("timeRemap")) || !isMediaClip(clip))
        return kUnlimitedHandleFrames;
    const double assetSeconds = readNumber(assetById(document, readText(clip.value("assetId"))).value("duration"), 0);
    const double speed = readNumber(clip.value("speed"), 1);
    if (!(assetSeconds > 0) || !(speed > 0) || !(fps > 0))
        return 0;
    const double shownEnd = readNumber(clip.value("sourceIn"), 0) + readInt(clip.value("duration"), 0) / fps * speed;
    return wholeFramesOf((assetSeconds - shownEnd) * fps / speed);
}

qsizetype adjacentClip(const QJsonArray& clips, const QJsonObject& clip, bool before)
{
    const QJsonValue id = clip.value("id");
    const int track = readInt(clip.value("track"), 0);
    const qint64 start = readInt(clip.value("start"), 0);
    const qint64 end = clipEnd(clip);
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject other = clips.at(i).toObject();
        if (other.value("id") == id || readInt(other.value("track"), 0) != track)
            continue;
        if (before ? clipEnd(other) == start : readInt(other.value("start"), 0) == end)
            return i;
    }
    return -1;
}

void applyClipWindow(QJsonArray& clips, qsizetype index, int newStart, int newDuration, double newSourceIn,
                     const QJsonObject& partner)
{
    QJsonObject clip = clips.at(index).toObject();
    const qint64 shift = qint64(newStart) - readInt(clip.value("start"), 0);
    const qint64 stretch = qint64(newDuration) - readInt(clip.value("duration"), 0);
    const double sourceIn0 = readNumber(clip.value("sourceIn"), 0);
    const double speed0 = readNumber(clip.value("speed"), 1);

    followStart(clip, shift);
    clip["start"] = newStart;
    clip["duration"] = newDuration;
    // A window at its head handle lands on 0 give or take a rounding error.
    clip["sourceIn"] = std::max(0.0, newSourceIn);
    clips[index] = clip;

    const qsizetype other = partner.isEmpty() ? -1 : clipIndex(clips, readText(partner.value("id")));
    if (other < 0 || other == index)
        return;
    QJsonObject linked = clips.at(other).toObject();
    followStart(linked, shift);
    linked["start"] = readInt(linked.value("start"), 0) + shift;
    linked["duration"] = readInt(linked.value("duration"), 0) + stretch;
    const double moved = readNumber(linked.value("speed"), 1) * (newSourceIn - sourceIn0) / speed0;
    linked["sourceIn"] = std::max(0.0, readNumber(linked.value("sourceIn"), 0) + moved);
    clips[other] = linked;
}

} // namespace Studio
