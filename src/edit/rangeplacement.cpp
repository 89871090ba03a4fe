/*
 * Places a chosen stretch of an asset at the playhead, by inserting, by overwriting or through the
 * ordinary asset placement. placeAssetRange handles the first two on a copy of the clip list: it
 * makes room, builds the clip, adds linked sound when that setting is on, and commits everything
 * at once. For another mode it hands over to addAssetRange, which lets addAsset place the asset
 * and then narrows the new clip and its partner to the range inside the same transaction.
 */
#include "edit/timeline.h"

#include "document/assetview.h"
#include "document/clipcuts.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/limits.h"
#include "document/linkedclips.h"
#include "document/lookups.h"
#include "document/sourcerange.h"
#include "document/trackchoice.h"
#include "edit/cliplist.h"
#include "edit/compositionstep.h"
#include "edit/timelinemessages.h"
#include "project/editsession.h"

#include <QJsonArray>
#include <QSet>

namespace Studio {
namespace {

using namespace timelinemessages;

// Cuts the track's clips at both ends of [from, to) and takes out what lies
// inside.
void clearSpan(QJsonArray& clips, int track, int from, int to, double fps)
{
    // After both cuts no clip of the track straddles an end of the span, so the test below need
    // only find clips wholly inside. With the span [30, 60), a clip over [0, 100) becomes [0, 30),
    // [30, 60) and [60, 100), and the middle piece goes.
    splitClipsAt(clips, {track}, from, fps);
    splitClipsAt(clips, {track}, to, fps);
    QJsonArray kept;
    for (const QJsonValue& value : std::as_const(clips)) {
        const QJsonObject clip = value.toObject();
        if (cliplist::trackOf(clip) == track && cliplist::startOf(clip) >= from && cliplist::endOf(clip) <= to)
            continue;
        kept.append(clip);
    }
    clips = kept;
}

// Cuts the clips of tracks at the frame and moves everything from it on later.
void openGap(QJsonArray& clips, const QSet<int>& tracks, int frame, int length, double fps)
{
    // The cut comes first so that a clip running across the frame parts there: with frame 40 and
    // length 25, [0, 100) ends up as [0, 40) and [65, 125).
    splitClipsAt(clips, tracks, frame, fps);
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        QJsonObject clip = it->toObject();
        if (!tracks.contains(cliplist::trackOf(clip)) || cliplist::startOf(clip) < frame)
            continue;
        ClipView::setStart(clip, qint64(cliplist::startOf(clip)) + length);
        *it = clip;
    }
}

QSet<int> unlockedTracks(const QJsonObject& composition)
{
    QSet<int> tracks;
    const int count = int(CompositionView(composition).tracks().size());
    for (int i = 0; i < count; ++i) {
        if (!trackLocked(composition, i))
            tracks.insert(i);
    }
    return tracks;
}

} // namespace

bool Timeline::placeAssetRange(const QString& id, double inSeconds, double outSeconds, const QString& mode)
{
    const bool insert = mode == QLatin1String("insert");
    if (!insert && mode != QLatin1String("overwrite"))
        return addAssetRange(id, inSeconds, outSeconds, -1);
    const double fps = session.fps();
    const QJsonObject asset = assetById(session.document(), id);
    if (!isPlaceableSourceRange(asset, inSeconds, outSeconds, fps)) {
        session.notify(kBadSourceRange);
        return false;
    }
    const QString type = AssetView(asset).type();
    const int length = sourceRangeFrames(inSeconds, outSeconds, fps);
    const int at = session.frame();

    QJsonObject composition = session.composition();
    QJsonArray clips = CompositionView(composition).clips();
    // The selected clip's track is preferred, if it is open for this type of asset; otherwise the
    // first open track is taken. -1 stands for no selected clip.
    const qsizetype selected = cliplist::indexOf(clips, session.selectedId());
    int track = selected >= 0 ? cliplist::trackOf(clips.at(selected).toObject()) : -1;
    if (!isOpenTrack(composition, track, type))
        track = firstOpenTrack(composition, type);
    if (track < 0) {
        session.notify(kNoTrack);
        return false;
    }

    if (insert)
        openGap(clips, unlockedTracks(composition), at, length, fps);
    else
        clearSpan(clips, track, at, at + length, fps);
    // withLinkedAudio looks for a free audio track in composition, so the room just made has to be
    // stored there first. It may also append a track, which is why composition is passed on and
    // not read afresh from the session.
    CompositionView::setClips(composition, clips);

    QJsonObject clip = session.newClip(type);
    ClipView::setAssetId(clip, id);
    // The asset's name goes over as it is stored.
    clip.insert(ClipView::kName, asset.value(AssetView::kName));
    ClipView::setTrack(clip, track);
    ClipView::setStart(clip, at);
    ClipView::setDuration(clip, length);
    ClipView::setSourceIn(clip, type == QLatin1String("image") ? 0.0 : inSeconds);
    const QList<QJsonObject> placed = separateAudioOn ? withLinkedAudio(composition, clip) : QList<QJsonObject>{clip};
    // Overwriting has so far cleared only the main clip's track; the linked sound needs the same
    // span cleared on its own. An insert has already opened the gap on every unlocked track.
    if (!insert) {
        for (const QJsonObject& other : placed) {
            if (cliplist::trackOf(other) != track)
                clearSpan(clips, cliplist::trackOf(other), at, at + length, fps);
        }
    }
    // Counted only now because the cuts above may have added clips of their own.
    if (clips.size() + placed.size() > kMaxClipsPerComposition) {
        session.notify(kClipLimit);
        return false;
    }
    for (const QJsonObject& other : placed)
        clips.append(other);
    CompositionView::setClips(composition, clips);

    // The playhead lands on the frame after the new clip, so a repeated placement follows on: at
    // 100 with length 48 it moves to 148.
    const bool kept = commitComposition(session, composition, [&] {
        session.setSelection(ClipView(placed.first()).id());
        session.setPlayhead(at + length);
    });
    if (!kept)
        return false;
    session.notify(insert ? kInserted : kOverwritten);
    return true;
}

bool Timeline::addAssetRange(const QString& id, double inSeconds, double outSeconds, int track)
{
    const double fps = session.fps();
    if (!isPlaceableSourceRange(assetById(session.document(), id), inSeconds, outSeconds, fps)) {
        session.notify(kBadSourceRange);
        return false;
    }
    const int length = sourceRangeFrames(inSeconds, outSeconds, fps);
    // A still's range may be any length; one that would end past the longest
    // composition is a range to check, not a document to refuse.
    if (qint64(session.frame()) + length > kMaxFrames) {
        session.notify(kBadSourceRange);
        return false;
    }
    bool placed = false;
    // One transaction: the placement's undo step covers the range too, and a
    // range the document cannot hold takes the placement back with it.
    const bool kept = session.commitEdit([&] {
        // addAsset returns nothing, so a comparison of the document before and after tells whether
        // it placed the clip. If not, placed stays false and so does the result.
        const QJsonObject before = session.document();
        addAsset(id, track, session.frame());
        if (session.document() == before)
            return;
        placed = true;
        QJsonObject composition = session.composition();
        // This relies on addAsset leaving its new clip selected. Its linked partner, if there is
        // one, gets the same source in and length, so picture and sound cover the same range.
        const QJsonObject first = session.selectedClip();
        const QJsonObject partnerClip = linkedPartner(composition, first);
        const QString partner = ClipView(partnerClip).id();
        QJsonArray clips = CompositionView(composition).clips();
        for (auto it = clips.begin(); it != clips.end(); ++it) {
            QJsonObject clip = it->toObject();
            const QString clipId = ClipView(clip).id();
            if (clipId != ClipView(first).id() && (partner.isEmpty() || clipId != partner))
                continue;
            ClipView::setSourceIn(clip, inSeconds);
            ClipView::setDuration(clip, length);
            *it = clip;
        }
        CompositionView::setClips(composition, clips);
        session.storeComposition(composition);
        session.markChanged();
    });
    return kept && placed;
}

} // namespace Studio
