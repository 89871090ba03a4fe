/*
 * Moves, trims, splits, duplicates and removes clips, and takes unused assets out of the document.
 * Most commands copy the current composition, change its clip array and hand the result to
 * commitComposition; JSON objects are values, so until then the session keeps its old state and a
 * command can give up midway with a plain return. The ripple, roll, slip and slide edits share one
 * path: find the clip and its linked partner, let refusedTrim turn down what may not be written,
 * clamp the delta to the room all clips have, then rewrite the clips.
 */
#include "edit/timeline.h"

#include "document/assetview.h"
#include "document/clipcuts.h"
#include "document/clipnames.h"
#include "document/clipview.h"
#include "document/clipwindow.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/linkedclips.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/parenting.h"
#include "edit/cliplist.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Studio {
namespace {

using json::readText;
using namespace timelinemessages;

constexpr char kRemapRipple[] = "時間カーブのあるクリップでは通常のトリムを使用してください";
constexpr char kNoNeighbour[] = "隣り合うクリップがありません（ロール編集は2つのクリップの境目を動かします）";
constexpr char kRemapRoll[] = "時間カーブのある境界では通常のトリムを使用してください";
constexpr char kRemapSlide[] = "時間カーブのあるクリップとその隣では通常の移動を使用してください";
constexpr char kSlipMediaOnly[] = "スリップは動画・音声のクリップで使えます";
constexpr char kRemapSlip[] = "素材時刻は時間カーブで変更してください";
constexpr char kSelectAndPlayheadInside[] = "クリップを選択し、その内側に再生位置を移動してください";

QSet<QString> idSet(const QStringList& ids)
{
    return QSet<QString>(ids.cbegin(), ids.cend());
}

bool inSet(const QSet<QString>& ids, const QJsonObject& clip)
{
    return ids.contains(ClipView(clip).id());
}

// Whether a clip of ids lies on a locked track.
bool anyLocked(const QJsonObject& composition, const QSet<QString>& ids)
{
    // Goes through the clips of the composition, so an id without a clip there counts as not
    // locked.
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (inSet(ids, clip) && trackLocked(composition, cliplist::trackOf(clip)))
            return true;
    }
    return false;
}

// A fresh link id per link id of the copied clips, so copies of a pair pair up.
QString freshLink(QHash<QString, QString>& links, const QString& link)
{
    // The caller keeps the map for the whole command. The first clip of a pair creates the new id
    // and its partner finds it there; a map per clip would leave the copies unlinked.
    auto made = links.find(link);
    if (made == links.end())
        made = links.insert(link, newId());
    return *made;
}

// The frame ranges [start, end) removed from one track, sorted and merged where
// they overlap or touch.
using Ranges = QList<std::pair<qint64, qint64>>;

Ranges merged(Ranges ranges)
{
    // Sorting by start means a range can only touch or overlap the last one in the result. For
    // example [50, 60), [0, 30), [20, 50) and [80, 90) become [0, 60) and [80, 90).
    std::sort(ranges.begin(), ranges.end());
    Ranges result;
    for (const auto& range : std::as_const(ranges)) {
        if (!result.isEmpty() && range.first <= result.last().second)
            result.last().second = std::max(result.last().second, range.second);
        else
            result.append(range);
    }
    return result;
}

// How far a clip starting at start closes up when ranges of its track went.
qint64 closedGap(const Ranges& ranges, qint64 start)
{
    // Only the part of a range before the clip's start counts. With [10, 30) removed, a clip at 50
    // closes up by 20, one at 20 by 10 and one at 5 not at all. The ranges must come from merged,
    // or an overlap would be counted twice.
    qint64 gap = 0;
    for (const auto& range : ranges) {
        const qint64 covered = std::min(range.second, start) - range.first;
        if (covered >= 1)
            gap += covered;
    }
    return gap;
}

// The clip a trim carries along: its linked partner while linked editing is
// on; empty when there is none.
QJsonObject partnerOf(const EditSession& session, const QJsonObject& composition, const QJsonObject& clip)
{
    // The empty object for no partner is passed on freely: the room, lock and refusal helpers
    // below skip it or treat it as nothing to object to.
    if (!session.linkedEditing() || clip.isEmpty())
        return {};
    return linkedPartner(composition, clip);
}

bool hasTimeRemap(const QJsonObject& clip)
{
    return ClipView(clip).hasTimeRemap();
}

// Whether one of clips (empty ones stand for none) lies on a locked track.
bool anyOnLockedTrack(const QJsonObject& composition, const QList<QJsonObject>& clips)
{
    return std::any_of(clips.cbegin(), clips.cend(), [&](const QJsonObject& clip) {
        return !clip.isEmpty() && trackLocked(composition, cliplist::trackOf(clip));
    });
}

// Refuses, with the reason, a trim that would write a clip (empty ones stand
// for none) with a time remap or on a locked track.
bool refusedTrim(EditSession& session, const QJsonObject& composition, const QList<QJsonObject>& written,
                 const char* remapMessage)
{
    // The time remap is checked first, so a clip that is both remapped and locked gives the remap
    // message. That message comes from the caller because each edit points to a different way out.
    if (std::any_of(written.cbegin(), written.cend(), hasTimeRemap)) {
        session.notify(remapMessage);
        return true;
    }
    if (anyOnLockedTrack(composition, written)) {
        session.notify(kTrackLocked);
        return true;
    }
    return false;
}

// The room of a clip and the partner that moves with it (an empty partner
// stands for none): each limit holds for both, so neither is extended beyond
// its handles or shortened below one frame.
int headRoom(const QList<QJsonObject>& clips, double fps)
{
    // The smallest head room decides, so a clip with 20 frames before its in point and a partner
    // with 8 can be extended by 8. A list of nothing but empty objects keeps the unlimited value.
    int room = kUnlimitedHandleFrames;
    for (const QJsonObject& clip : clips) {
        if (!clip.isEmpty())
            room = std::min(room, headHandleFrames(clip, fps));
    }
    return room;
}

int tailRoom(const QJsonObject& document, const QList<QJsonObject>& clips, double fps)
{
    int room = kUnlimitedHandleFrames;
    for (const QJsonObject& clip : clips) {
        if (!clip.isEmpty())
            room = std::min(room, tailHandleFrames(document, clip, fps));
    }
    return room;
}

int shortest(const QList<QJsonObject>& clips)
{
    // Callers use this as the limit for shortening: shortest minus 1 is the most that can go while
    // each clip keeps one frame.
    int frames = std::numeric_limits<int>::max();
    for (const QJsonObject& clip : clips) {
        if (!clip.isEmpty())
            frames = std::min(frames, cliplist::durationOf(clip));
    }
    return frames;
}

int clamped(qint64 delta, qint64 lo, qint64 hi)
{
    // The lower bound wins if the two ever cross, a case std::clamp leaves undefined. The delta is
    // taken as 64 bits and cast only after limiting, so the bounds have to fit an int.
    return int(std::max(lo, std::min(hi, delta)));
}

// The source in of a clip whose start moves by frames: media shows later
// source at its speed, anything else keeps its own.
double advancedSource(const QJsonObject& clip, int frames, double fps)
{
    const ClipView view(clip);
    const double sourceIn = view.sourceIn();
    if (!isMediaClip(clip))
        return sourceIn;
    // Timeline frames become source seconds through the speed. At 30 fps and double speed, 15
    // frames move a source in of 2.0 s to 3.0 s; negative frames step back towards the start of
    // the media.
    return sourceIn + view.speed() * frames / fps;
}

} // namespace

// Changes the length of a clip at one edge and shifts what follows, so no gap or overlap arises
// behind it. The result is false if nothing was stored, including when the clamp leaves no
// movement.
bool Timeline::rippleTrim(const QString& id, const QString& edge, int delta)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = clipIndex(clips, id);
    if (index < 0 || delta == 0)
        return false;
    const QJsonObject clip = clips.at(index).toObject();
    const QJsonObject partner = partnerOf(session, composition, clip);
    if (refusedTrim(session, composition, {clip, partner}, kRemapRipple))
        return false;
    const double fps = session.fps();
    const int start = cliplist::startOf(clip);
    const int duration = cliplist::durationOf(clip);
    const double sourceIn = ClipView(clip).sourceIn();
    // Taken before the trim, because the clips to shift are those that started at or after the old
    // end. Measured against the new end, a lengthened clip would leave its direct follower behind.
    const qint64 oldEnd = clipEnd(clip);
    const QList<QJsonObject> pair{clip, partner};

    int trimmed = 0;
    int shift = 0;
    // At the out edge a positive delta lengthens. If the clip lasts 50 frames and its partner 40,
    // a delta of -45 is cut to -39, which leaves the partner one frame.
    if (edge == QLatin1String("out")) {
        trimmed = clamped(delta, 1 - shortest(pair), tailRoom(session.document(), pair, fps));
        shift = trimmed;
        applyClipWindow(clips, index, start, duration + trimmed, sourceIn, partner);
    } else if (edge == QLatin1String("in")) {
        // At the in edge a positive delta shortens, and the clip still keeps its start: its source
        // in advances instead. Trimming 10 frames from a clip over [100, 150) gives [100, 140),
        // and the later clips move by -10.
        trimmed = clamped(delta, -headRoom(pair, fps), shortest(pair) - 1);
        shift = -trimmed;
        applyClipWindow(clips, index, start, duration - trimmed, advancedSource(clip, trimmed, fps), partner);
    } else {
        return false;
    }
    if (trimmed == 0)
        return false;

    // The later clips of both tracks close up or open up by as much.
    const QSet<int> tracks{cliplist::trackOf(clip), partner.isEmpty() ? cliplist::trackOf(clip)
                                                                      : cliplist::trackOf(partner)};
    // The trimmed pair is left out of the shift by id, since its window has been written already.
    const QSet<QString> trimmedIds{id, ClipView(partner).id()};
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject later = it->toObject();
        if (inSet(trimmedIds, later) || !tracks.contains(cliplist::trackOf(later))
            || cliplist::startOf(later) < oldEnd)
            continue;
        ClipView::setStart(later, cliplist::startOf(later) + shift);
        *it = later;
    }
    CompositionView::setClips(composition, clips);
    return commitComposition(session, composition);
}

// Moves the cut between two touching clips. What one side gains the other loses, so the outer ends
// stay put and no other clips on the track need to move. Any edge other than in means the cut at
// the clip's end.
bool Timeline::rollEdit(const QString& id, const QString& edge, int delta)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = clipIndex(clips, id);
    if (index < 0 || delta == 0)
        return false;
    const bool atStart = edge == QLatin1String("in");
    const qsizetype neighbour = adjacentClip(clips, clips.at(index).toObject(), atStart);
    if (neighbour < 0) {
        session.notify(kNoNeighbour);
        return false;
    }
    // From here on the pair is handled as left and right, whichever side was asked for, so one set
    // of limits and writes serves both edges.
    const qsizetype leftIndex = atStart ? neighbour : index;
    const qsizetype rightIndex = atStart ? index : neighbour;
    const QJsonObject left = clips.at(leftIndex).toObject();
    const QJsonObject right = clips.at(rightIndex).toObject();
    const QJsonObject leftPartner = partnerOf(session, composition, left);
    const QJsonObject rightPartner = partnerOf(session, composition, right);
    const QList<QJsonObject> four{left, right, leftPartner, rightPartner};
    if (refusedTrim(session, composition, four, kRemapRoll))
        return false;
    const double fps = session.fps();
    const QList<QJsonObject> leftSide{left, leftPartner};
    const QList<QJsonObject> rightSide{right, rightPartner};
    // A move to the left is limited by the left side's length and the right side's head room, a
    // move to the right by the left side's tail room and the right side's length. With 40 frames
    // on the right, the cut goes at most 39 frames to the right.
    const int moved = clamped(delta, std::max(1 - shortest(leftSide), -headRoom(rightSide, fps)),
                              std::min(tailRoom(session.document(), leftSide, fps), shortest(rightSide) - 1));
    if (moved == 0)
        return false;
    // Both writes use values read before either was made, and the second index relies on the first
    // call keeping the order of the array. Moving the cut of [0, 50) and [50, 90) by 10 gives [0,
    // 60) and [60, 90), with the right source in 10 frames on.
    applyClipWindow(clips, leftIndex, cliplist::startOf(left), cliplist::durationOf(left) + moved,
                    ClipView(left).sourceIn(), leftPartner);
    applyClipWindow(clips, rightIndex, cliplist::startOf(right) + moved, cliplist::durationOf(right) - moved,
                    advancedSource(right, moved, fps), rightPartner);
    CompositionView::setClips(composition, clips);
    return commitComposition(session, composition);
}

// Shifts which part of the source a clip shows while its start and length on the timeline stay the
// same. A positive delta shows later material, so it needs tail room; a negative one needs head
// room.
bool Timeline::slipClip(const QString& id, int delta)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = clipIndex(clips, id);
    if (index < 0 || delta == 0)
        return false;
    const QJsonObject clip = clips.at(index).toObject();
    if (!isMediaClip(clip)) {
        session.notify(kSlipMediaOnly);
        return false;
    }
    const QJsonObject partner = partnerOf(session, composition, clip);
    if (refusedTrim(session, composition, {clip, partner}, kRemapSlip))
        return false;
    const double fps = session.fps();
    const QList<QJsonObject> pair{clip, partner};
    const int slipped = clamped(delta, -headRoom(pair, fps), tailRoom(session.document(), pair, fps));
    if (slipped == 0)
        return false;
    // Start and duration go in unchanged; the advanced source in is the only new value for the
    // clip.
    applyClipWindow(clips, index, cliplist::startOf(clip), cliplist::durationOf(clip),
                    advancedSource(clip, slipped, fps), partner);
    CompositionView::setClips(composition, clips);
    return commitComposition(session, composition);
}

// Moves a clip between its neighbours, which give way by changing length. With [0, 40), [40, 70)
// and [70, 100), a slide by 5 gives [0, 45), [45, 75) and [75, 100); the middle clip keeps its
// length and source in.
bool Timeline::slideClip(const QString& id, int delta)
{
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = clipIndex(clips, id);
    if (index < 0 || delta == 0)
        return false;
    const QJsonObject clip = clips.at(index).toObject();
    const qsizetype prevIndex = adjacentClip(clips, clip, true);
    const qsizetype nextIndex = adjacentClip(clips, clip, false);
    // Either neighbour may be missing. It is then an empty object and its partner is empty too,
    // and the isEmpty checks below leave that side to the gap limits.
    const QJsonObject prev = prevIndex >= 0 ? clips.at(prevIndex).toObject() : QJsonObject{};
    const QJsonObject next = nextIndex >= 0 ? clips.at(nextIndex).toObject() : QJsonObject{};
    const QJsonObject partner = partnerOf(session, composition, clip);
    const QJsonObject prevPartner = partnerOf(session, composition, prev);
    const QJsonObject nextPartner = partnerOf(session, composition, next);
    // Every clip this writes: the neighbours' partners change with them.
    const QList<QJsonObject> written{clip, prev, next, partner, prevPartner, nextPartner};
    if (refusedTrim(session, composition, written, kRemapSlide))
        return false;

    const double fps = session.fps();
    const int start = cliplist::startOf(clip);
    const qint64 end = clipEnd(clip);
    // Frame 0 is the outermost limit to the left. The neighbours can only narrow the range: a
    // previous clip of 40 frames raises the lower limit to -39, and a next clip of 30 frames
    // lowers the upper one to 29.
    qint64 lo = -start;
    qint64 hi = kUnlimitedHandleFrames;
    const QList<QJsonObject> before{prev, prevPartner};
    const QList<QJsonObject> after{next, nextPartner};
    if (!prev.isEmpty()) {
        hi = std::min<qint64>(hi, tailRoom(session.document(), before, fps));
        lo = std::max<qint64>(lo, 1 - shortest(before));
    }
    if (!next.isEmpty()) {
        hi = std::min<qint64>(hi, shortest(after) - 1);
        lo = std::max<qint64>(lo, -headRoom(after, fps));
    }
    // A side without a touching neighbour opens or closes a gap, up to the
    // next clip of the track.
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QJsonObject other = clips.at(i).toObject();
        if (i == index || i == prevIndex || i == nextIndex || cliplist::trackOf(other) != cliplist::trackOf(clip))
            continue;
        // If the clip starts at 40 and the nearest earlier clip ends at 20, it can slide left by
        // 20 at most. The two touching neighbours are skipped above because they give way.
        if (prev.isEmpty() && clipEnd(other) <= start)
            lo = std::max(lo, clipEnd(other) - start);
        if (next.isEmpty() && cliplist::startOf(other) >= end)
            hi = std::min(hi, cliplist::startOf(other) - end);
    }
    const int slid = int(std::max(lo, std::min<qint64>(hi, delta)));
    if (slid == 0)
        return false;
    if (!prev.isEmpty())
        applyClipWindow(clips, prevIndex, cliplist::startOf(prev), cliplist::durationOf(prev) + slid,
                        ClipView(prev).sourceIn(), prevPartner);
    // The next clip loses frames at its head, so its source in advances by the same amount;
    // otherwise its picture would shift against the timeline. The previous clip changes only at
    // its tail and keeps its source in.
    if (!next.isEmpty())
        applyClipWindow(clips, nextIndex, cliplist::startOf(next) + slid, cliplist::durationOf(next) - slid,
                        advancedSource(next, slid, fps), nextPartner);
    // The slid clip moves whole, as a move does: its keys go with it.
    const QSet<QString> moving{id, ClipView(partner).id()};
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject moved = it->toObject();
        if (!inSet(moving, moved))
            continue;
        ClipView::setStart(moved, cliplist::startOf(moved) + slid);
        *it = moved;
    }
    CompositionView::setClips(composition, clips);
    return commitComposition(session, composition);
}

// Ripple trims the primary clip so that the chosen edge falls on the playhead's cut. Any edge
// other than in trims the end.
bool Timeline::trimToPlayhead(const QString& edge)
{
    const QJsonObject clip = session.selectedClip();
    const int playhead = session.frame();
    // Both comparisons are strict, so a trim here removes at least one frame and leaves at least
    // one.
    if (clip.isEmpty() || !(cliplist::startOf(clip) < playhead && playhead < clipEnd(clip))) {
        session.notify(kSelectAndPlayheadInside);
        return false;
    }
    const QString id = ClipView(clip).id();
    // For a clip over [10, 50) and the playhead at 30, the in edge gets a delta of 20 and the out
    // edge one of -20. Both shorten the clip, because the sign counts in opposite ways at the two
    // edges.
    if (edge == QLatin1String("in"))
        return rippleTrim(id, QStringLiteral("in"), playhead - cliplist::startOf(clip));
    return rippleTrim(id, QStringLiteral("out"), int(playhead - clipEnd(clip)));
}

// Puts a clip at a given start on a given track. Bad numbers end the call silently, while a locked
// or unsuitable target track is reported; the change itself goes through the session's editClip.
void Timeline::moveClip(const QString& id, int start, int track)
{
    const QJsonObject composition = session.composition();
    if (track < 0 || track >= CompositionView(composition).tracks().size() || start < 0)
        return;
    if (trackLocked(composition, track)) {
        session.notify(kTargetLocked);
        return;
    }
    const QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = cliplist::indexOf(clips, id);
    if (index >= 0) {
        const QJsonObject clip = clips.at(index).toObject();
        const QString type = ClipView(clip).type();
        if (!trackAccepts(composition, track, type)) {
            session.notify(type == QLatin1String("audio") ? kAudioToAudio : kPictureToVideo);
            return;
        }
    }
    session.editClip(id, [&](QJsonObject& clip) {
        ClipView::setStart(clip, start);
        ClipView::setTrack(clip, track);
    }, true);
}

// Sets a clip's start, length and source in directly, as opposed to the delta edits above, and
// carries the linked clips along by the same differences. No neighbours are moved.
void Timeline::trimClip(const QString& id, int start, int duration, double sourceIn)
{
    if (start < 0 || duration < 1 || !std::isfinite(sourceIn) || sourceIn < 0)
        return;
    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    const qsizetype index = cliplist::indexOf(clips, id);
    if (index < 0)
        return;
    const QJsonObject trimmed = clips.at(index).toObject();
    // The differences are taken from the clip named by the id and later applied to its linked
    // clips, which may have their own start, length and speed. If all three are zero, no edit is
    // made.
    const int ds = start - cliplist::startOf(trimmed);
    const int dd = duration - cliplist::durationOf(trimmed);
    const double dsrc = sourceIn - ClipView(trimmed).sourceIn();
    if (ds == 0 && dd == 0 && dsrc == 0)
        return;

    const QSet<QString> changing = idSet(session.withLinkedClips({id}));
    if (anyLocked(composition, changing)) {
        session.notify(kUnlockLinked);
        return;
    }
    const double trimmedSpeed = ClipView(trimmed).speed();
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject clip = clips.at(i).toObject();
        if (!inSet(changing, clip))
            continue;
        // The offset grows with the start so that the keys hold their place on the timeline. From
        // an offset of 4, a start 10 frames later gives 14. A start 10 frames earlier would give
        // -6, so the keys are delayed by 6 and the offset becomes 0.
        qint64 offset = qint64(ClipView(clip).animationOffset()) + ds;
        if (offset < 0) {
            // The keys stay where they were on the timeline.
            delayClipKeys(clip, int(-offset));
            offset = 0;
        }
        shiftKaraokeWords(clip, ds);
        if (i == index) {
            ClipView::setStart(clip, start);
            ClipView::setDuration(clip, duration);
            ClipView::setSourceIn(clip, sourceIn);
        } else {
            const ClipView view(clip);
            // The source difference is converted by the ratio of the speeds, since both clips were
            // trimmed by the same timeline length. If the trimmed clip at speed 2 advances 1.0 s,
            // a partner at speed 1 advances 0.5 s. The result does not go below the start of the
            // source.
            const double shifted = std::max(0.0, view.sourceIn() + view.speed() * dsrc / trimmedSpeed);
            ClipView::setStart(clip, qint64(cliplist::startOf(clip)) + ds);
            ClipView::setDuration(clip, qint64(cliplist::durationOf(clip)) + dd);
            ClipView::setSourceIn(clip, shifted);
        }
        ClipView::setAnimationOffset(clip, offset);
        clips[i] = clip;
    }
    CompositionView::setClips(composition, clips);
    commitComposition(session, composition);
}

// Cuts the selected clips and their linked ones at the playhead. The new list is built in order,
// with both pieces taking the place of their clip.
void Timeline::splitSelected()
{
    const QSet<QString> splitting = idSet(session.withLinkedClips(session.selectedIds()));
    QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    const int playhead = session.frame();
    const double fps = session.fps();

    QJsonArray result;
    // One map serves all the cuts, so a link renewed for one clip of a pair can be found again for
    // the other.
    QHash<QString, QString> newLinks;
    QString selectedRight;
    bool split = false;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const int into = playhead - cliplist::startOf(clip);
        // A clip that merely touches the playhead is kept whole: a cut at its first or end frame
        // would leave an empty piece.
        if (!inSet(splitting, clip) || !(0 < into && into < cliplist::durationOf(clip))) {
            result.append(clip);
            continue;
        }
        // One locked clip under the playhead ends the whole command. Pieces already cut exist only
        // in the local list, so a linked pair is never stored half split.
        if (trackLocked(composition, cliplist::trackOf(clip))) {
            session.notify(kLinkedClipLocked);
            return;
        }
        const ClipPieces pieces = cutClip(clip, playhead, fps, newLinks);
        result.append(pieces.left);
        result.append(pieces.right);
        // When the primary clip is cut, its right piece becomes the selection.
        if (ClipView(clip).id() == session.selectedId())
            selectedRight = ClipView(pieces.right).id();
        split = true;
    }
    if (!split) {
        session.notify(kPlayheadOutside);
        return;
    }
    CompositionView::setClips(composition, result);
    commitComposition(session, composition, [&] { session.setSelection(selectedRight); });
}

// Copies the selected clips and their linked ones to the time after the group, on the same tracks,
// and selects the copies.
void Timeline::duplicateSelected()
{
    const QSet<QString> copying = idSet(session.withLinkedClips(session.selectedIds()));
    QJsonObject composition = session.composition();
    if (anyLocked(composition, copying)) {
        session.notify(kSelectionLocked);
        return;
    }
    QJsonArray clips = CompositionView(composition).clips();
    QList<QJsonObject> originals;
    for (const QJsonValue& value : std::as_const(clips)) {
        if (inSet(copying, value.toObject()))
            originals.append(value.toObject());
    }
    if (originals.isEmpty() || clips.size() + originals.size() > kMaxClipsPerComposition)
        return;

    // All new ids are made before the first copy is written. A clip may be bound to a parent that
    // comes later in the list, and remapParentBinding needs the complete map to find it.
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 end = 0;
    QHash<QString, QString> newIds;
    for (const QJsonObject& clip : std::as_const(originals)) {
        first = std::min<qint64>(first, cliplist::startOf(clip));
        end = std::max(end, cliplist::endOf(clip));
        newIds.insert(ClipView(clip).id(), newId());
    }
    QHash<QString, QString> newLinks;
    QStringList copies;
    for (QJsonObject copy : std::as_const(originals)) {
        // The new id is looked up by the old one, so the copy must still carry its original id at
        // this point.
        ClipView::setId(copy, newIds.value(ClipView(copy).id()));
        remapParentBinding(copy, newIds);
        // The group keeps its inner spacing and begins where the originals end. Originals over
        // [10, 30) and [40, 50) give first 10 and end 50, so the copies start at 50 and 80.
        ClipView::setStart(copy, end + (cliplist::startOf(copy) - first));
        ClipView::setName(copy, copyName(readText(ClipView(copy).name())));
        const QString link = ClipView(copy).linkId();
        if (!link.isEmpty())
            ClipView::setLinkId(copy, freshLink(newLinks, link));
        copies.append(ClipView(copy).id());
        clips.append(copy);
    }
    CompositionView::setClips(composition, clips);
    // There is at least one original here, so the list of copies has a first entry to be the
    // primary one.
    commitComposition(session, composition, [&] { session.setSelection(copies.first(), copies.mid(1)); });
}

// Removes the selected clips and their linked ones. With ripple, the remaining clips close up on
// the tracks that lost something; other tracks keep their timing, and without ripple the gaps
// stay.
void Timeline::removeSelected(bool ripple)
{
    const QSet<QString> removing = idSet(session.withLinkedClips(session.selectedIds()));
    if (removing.isEmpty())
        return;
    QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    if (anyLocked(composition, removing)) {
        session.notify(kSelectionLocked);
        return;
    }
    // The ranges are collected per track before a clip is shifted, because a clip's new start
    // depends on everything removed before it, wherever that stands in the list.
    QMap<int, Ranges> removed;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        if (inSet(removing, clip))
            removed[cliplist::trackOf(clip)].append({cliplist::startOf(clip), cliplist::endOf(clip)});
    }
    for (Ranges& ranges : removed)
        ranges = merged(ranges);

    QJsonArray kept;
    for (const QJsonValue& value : clips) {
        QJsonObject clip = value.toObject();
        if (inSet(removing, clip))
            continue;
        const auto track = removed.constFind(cliplist::trackOf(clip));
        // The shift is worked out from the original start, the same timeline the ranges were
        // measured on.
        if (ripple && track != removed.cend())
            ClipView::setStart(clip, cliplist::startOf(clip) - closedGap(*track, cliplist::startOf(clip)));
        kept.append(clip);
    }
    CompositionView::setClips(composition, kept);
    commitComposition(session, composition, [&] { session.setSelection({}); });
}

// Takes an asset out of the document only if no clip uses it. All compositions are searched, not
// just the current one, as a clip elsewhere would otherwise be left naming an asset that is gone.
void Timeline::removeAsset(const QString& assetId)
{
    const QJsonValue id(assetId);
    const QJsonObject compositions = DocumentView(session.document()).compositions();
    for (auto it = compositions.constBegin(); it != compositions.constEnd(); ++it) {
        const QJsonObject composition = it.value().toObject();
        const QJsonArray clips = CompositionView(composition).clips();
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = value.toObject();
            // Compared as JSON: a member that is no text never names the asset.
            // The removal's own record names its matte asset by the same key.
            if (clip.value(ClipView::kAssetId) == id
                || ClipView(clip).removal().value(QLatin1String("assetId")) == id) {
                session.notify(kAssetInUse);
                return;
            }
        }
    }
    const QJsonArray assets = DocumentView(session.document()).assets();
    QJsonArray kept;
    for (const QJsonValue& value : assets) {
        if (value.toObject().value(AssetView::kId) != id)
            kept.append(value);
    }
    // Equal sizes mean the id matched no asset, so the undo history is not touched.
    if (kept.size() == assets.size())
        return;
    // The undo step is pushed before the document is written, so that it holds the state with the
    // asset still in it.
    session.change([&] {
        session.pushUndo();
        DocumentView::setAssets(session.editDocument(), kept);
        session.registerMedia(false);
        session.markChanged();
    }, EditSession::Check::Trusted);
    session.notify(kAssetRemoved);
}

} // namespace Studio
