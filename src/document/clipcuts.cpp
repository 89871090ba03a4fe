#include "document/clipcuts.h"

#include "document/jsonread.h"
#include "document/lookups.h"
#include "document/motiontrim.h"

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;

// Adds frames to the "frame" of every key object of the list; keys without a
// whole frame are left as they are.
QJsonArray delayedKeys(const QJsonArray& keys, int frames)
{
    QJsonArray result;
    for (const QJsonValue& value : keys) {
        const QJsonValue frame = value.toObject().value("frame");
        if (!frame.isDouble() || frame.toDouble() != std::floor(frame.toDouble())) {
            result.append(value);
            continue;
        }
        QJsonObject key = value.toObject();
        key["frame"] = frame.toDouble() + frames;
        result.append(key);
    }
    return result;
}

} // namespace

ClipPieces cutClip(const QJsonObject& clip, int frame, double fps, QHash<QString, QString>& newLinks)
{
    const int start = readInt(clip.value("start"), 0);
    const int duration = readInt(clip.value("duration"), 0);
    const int into = frame - start;

    ClipPieces pieces{clip, clip};
    QJsonObject& left = pieces.left;
    QJsonObject& right = pieces.right;

    left["duration"] = into;
    left.remove(QStringLiteral("transitionOut"));

    right["id"] = newId();
    right["start"] = frame;
    right["duration"] = duration - into;
    right["sourceIn"] = readNumber(clip.value("sourceIn"), 0) + readNumber(clip.value("speed"), 1) * into / fps;
    right["animationOffset"] = readInt(clip.value("animationOffset"), 0) + into;
    right.remove(QStringLiteral("transitionIn"));
    const QString link = readText(clip.value("linkId"));
    if (!link.isEmpty()) {
        auto made = newLinks.find(link);
        if (made == newLinks.end())
            made = newLinks.insert(link, newId());
        right["linkId"] = *made;
    }
    shiftKaraokeWords(right, into);

    trimMotionTracks(left, fps);
    trimMotionTracks(right, fps);
    return pieces;
}

void splitClipsAt(QJsonArray& clips, const QSet<int>& tracks, int frame, double fps)
{
    if (tracks.isEmpty())
        return;
    QHash<QString, QString> newLinks;
    const qsizetype count = clips.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject clip = clips.at(i).toObject();
        const qint64 start = readInt(clip.value("start"), 0);
        const qint64 end = start + readInt(clip.value("duration"), 0);
        if (!tracks.contains(readInt(clip.value("track"), 0)) || !(start < frame && frame < end))
            continue;
        const ClipPieces pieces = cutClip(clip, frame, fps, newLinks);
        clips[i] = pieces.left;
        clips.append(pieces.right);
    }
}

void delayClipKeys(QJsonObject& clip, int frames)
{
    if (clip.contains(QLatin1String("keyframes"))) {
        QJsonObject keyframes = readObject(clip.value("keyframes"));
        for (auto it = keyframes.begin(); it != keyframes.end(); ++it)
            it.value() = delayedKeys(readList(it.value()), frames);
        clip["keyframes"] = keyframes;
    }
    if (clip.value("timeRemap").isArray())
        clip["timeRemap"] = delayedKeys(clip.value("timeRemap").toArray(), frames);
    if (clip.value("masks").isArray()) {
        QJsonArray masks = clip.value("masks").toArray();
        for (auto mask = masks.begin(); mask != masks.end(); ++mask) {
            QJsonObject record = mask->toObject();
            if (!record.value("keys").isArray())
                continue;
            record["keys"] = delayedKeys(record.value("keys").toArray(), frames);
            *mask = record;
        }
        clip["masks"] = masks;
    }
}

void shiftKaraokeWords(QJsonObject& clip, int frames)
{
    if (frames == 0 || !clip.value("karaoke").isObject())
        return;
    QJsonObject karaoke = clip.value("karaoke").toObject();
    if (!karaoke.value("words").isArray())
        return;
    QJsonArray words = karaoke.value("words").toArray();
    for (auto word = words.begin(); word != words.end(); ++word) {
        if (!word->isArray())
            continue;
        QJsonArray entry = word->toArray();
        for (qsizetype i = 0; i < std::min<qsizetype>(2, entry.size()); ++i) {
            if (entry.at(i).isDouble())
                entry[i] = entry.at(i).toDouble() - frames;
        }
        *word = entry;
    }
    karaoke["words"] = words;
    clip["karaoke"] = karaoke;
}

} // namespace Studio
