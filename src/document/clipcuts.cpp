/*
 * Splits clips in two by copying the record and editing both copies, so a member that no step
 * touches ends up in both pieces. Keys and time-remap points stay as stored in the right piece,
 * whose larger animation offset makes them land where they did; karaoke words have no such offset
 * and are rewritten. Splitting a whole list goes through the single cut with one shared link
 * table, which is what keeps linked clips paired.
 */
#include "document/clipcuts.h"

#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/keyframeview.h"
#include "document/lookups.h"
#include "document/maskview.h"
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
// whole frame are left as they are. Parameter keys, time curve points and mask
// keys all name their frame alike; the sum is written as a JSON double.
QJsonArray delayedKeys(const QJsonArray& keys, int frames)
{
    // A key at 12 delayed by 5 moves to 17, while one at 12.5, or an entry that is no object, is
    // copied unchanged, so the list keeps its length and order.
    QJsonArray result;
    for (const QJsonValue& value : keys) {
        const QJsonValue frame = value.toObject().value(KeyframeView::kFrame);
        if (!frame.isDouble() || frame.toDouble() != std::floor(frame.toDouble())) {
            result.append(value);
            continue;
        }
        QJsonObject key = value.toObject();
        key.insert(KeyframeView::kFrame, frame.toDouble() + frames);
        result.append(key);
    }
    return result;
}

} // namespace

ClipPieces cutClip(const QJsonObject& clip, int frame, double fps, QHash<QString, QString>& newLinks)
{
    const ClipView view(clip);
    const int start = view.start();
    const int duration = view.duration();
    const int into = frame - start;

    // Both pieces start as full copies and the view keeps reading the uncut clip, so the edits
    // below cannot disturb the values they are computed from.
    ClipPieces pieces{clip, clip};
    QJsonObject& left = pieces.left;
    QJsonObject& right = pieces.right;

    ClipView::setDuration(left, into);
    left.remove(ClipView::kTransitionOut);

    ClipView::setId(right, newId());
    ClipView::setStart(right, frame);
    ClipView::setDuration(right, duration - into);
    // With a source in of 1 s, speed 2 and 30 fps, a cut 15 frames into the clip starts the right
    // piece at 1 + 2 * 15 / 30 = 2 s.
    ClipView::setSourceIn(right, view.sourceIn() + view.speed() * into / fps);
    ClipView::setAnimationOffset(right, view.animationOffset() + into);
    right.remove(ClipView::kTransitionIn);
    const QString link = view.linkId();
    if (!link.isEmpty()) {
        auto made = newLinks.find(link);
        if (made == newLinks.end())
            made = newLinks.insert(link, newId());
        ClipView::setLinkId(right, *made);
    }
    // Only the right piece needs this, since the left one keeps its start.
    shiftKaraokeWords(right, into);

    trimMotionTracks(left, fps);
    trimMotionTracks(right, fps);
    return pieces;
}

void splitClipsAt(QJsonArray& clips, const QSet<int>& tracks, int frame, double fps)
{
    if (tracks.isEmpty())
        return;
    // Lives for the whole call: when a video and its linked sound are both cut, the second finds
    // the id the first one made.
    QHash<QString, QString> newLinks;
    // Taken before the loop because right pieces are appended to the same array.
    const qsizetype count = clips.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonObject clip = clips.at(i).toObject();
        const ClipView view(clip);
        // Widened to 64 bits so that adding the length cannot overflow an int. The test below is
        // strict at both ends, so neither piece can come out empty.
        const qint64 start = view.start();
        const qint64 end = start + view.duration();
        if (!tracks.contains(view.track()) || !(start < frame && frame < end))
            continue;
        const ClipPieces pieces = cutClip(clip, frame, fps, newLinks);
        clips[i] = pieces.left;
        clips.append(pieces.right);
    }
}

void delayClipKeys(QJsonObject& clip, int frames)
{
    if (clip.contains(ClipView::kKeyframes)) {
        QJsonObject keyframes = ClipView(clip).keyframes();
        for (auto it = keyframes.begin(); it != keyframes.end(); ++it)
            it.value() = delayedKeys(readList(it.value()), frames);
        clip.insert(ClipView::kKeyframes, keyframes);
    }
    if (clip.value(ClipView::kTimeRemap).isArray())
        clip.insert(ClipView::kTimeRemap, delayedKeys(clip.value(ClipView::kTimeRemap).toArray(), frames));
    if (clip.value(ClipView::kMasks).isArray()) {
        QJsonArray masks = clip.value(ClipView::kMasks).toArray();
        for (auto mask = masks.begin(); mask != masks.end(); ++mask) {
            QJsonObject record = mask->toObject();
            if (!record.value(MaskView::kKeys).isArray())
                continue;
            MaskView::setKeys(record, delayedKeys(record.value(MaskView::kKeys).toArray(), frames));
            *mask = record;
        }
        ClipView::setMasks(clip, masks);
    }
}

// Shifts the first two entries of each word by the same amount and leaves the rest alone: [30, 45]
// moved by 20 becomes [10, 25]. Words before the new start are kept with negative frames.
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
