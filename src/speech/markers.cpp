/*
 * Edits the markers of the session's composition and the music role of its audio tracks. Each edit
 * changes a copy of the composition and hands it back through speech::storeUnchecked, so the
 * limits tested here are the ones that count. Marker edits share one path: markerList unpacks the
 * stored array, the method adds or filters, and storeMarkers sorts and stores. removeMarkers and
 * setTrackRole return before the store when nothing would change.
 */
#include "speech/transcriptediting.h"

#include "document/clipnames.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/markerview.h"
#include "document/refusals.h"
#include "document/sourcerange.h"
#include "document/trackview.h"
#include "media/audioanalyzer.h"
#include "project/editsession.h"
#include "speech/speechclips.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

constexpr int kMaxMarkers = 20000;
constexpr qsizetype kMaxMarkerLabel = 100;

// Stable by frame, so markers on one frame keep the order they were added in;
// a marker without a frame sorts as frame 0.
QJsonArray sortedByFrame(QList<QJsonObject> markers)
{
    std::stable_sort(markers.begin(), markers.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return MarkerView(a).frame() < MarkerView(b).frame();
    });
    QJsonArray sorted;
    for (const QJsonObject& marker : std::as_const(markers))
        sorted.append(marker);
    return sorted;
}

// An entry that is not an object comes out as an empty object, so the list is as long as the
// stored array. removeMarkers relies on comparing such lengths.
QList<QJsonObject> markerList(const QJsonObject& composition)
{
    QList<QJsonObject> list;
    for (const QJsonValue& value : CompositionView(composition).markers())
        list.append(value.toObject());
    return list;
}

// The list keeps the validator's limits itself (frames in range, at most
// 20000, labels cut to 100 characters), so it is stored unchecked.
void storeMarkers(EditSession& session, QJsonObject composition, const QList<QJsonObject>& markers)
{
    CompositionView::setMarkers(composition, sortedByFrame(markers));
    speech::storeUnchecked(session, composition);
}

} // namespace

void TranscriptEditing::addMarker(int frame, const QString& label)
{
    // A frame out of range is ignored without a message; kLastFrame itself is allowed.
    if (frame < 0 || frame > kLastFrame)
        return;
    const QJsonObject composition = session.composition();
    QList<QJsonObject> markers = markerList(composition);
    if (markers.size() >= kMaxMarkers) {
        session.notify(QStringLiteral("マーカーは20000個までです"));
        return;
    }
    QJsonObject marker;
    MarkerView::setFrame(marker, frame);
    MarkerView::setKind(marker, QStringLiteral("marker"));
    MarkerView::setLabel(marker, leftWhole(label, kMaxMarkerLabel));
    markers.append(marker);
    storeMarkers(session, composition, markers);
}

void TranscriptEditing::removeMarkers(const QString& kind)
{
    const QJsonObject composition = session.composition();
    const QList<QJsonObject> markers = markerList(composition);
    QList<QJsonObject> kept;
    // For "all" the loop is skipped and kept stays empty, so every marker goes whatever its kind.
    // The size test below then compares 0 with the old count, which means clearing an already
    // empty list stores nothing.
    if (kind != QLatin1String("all")) {
        for (const QJsonObject& marker : markers) {
            if (MarkerView(marker).kind() != kind)
                kept.append(marker);
        }
    }
    if (kept.size() == markers.size())
        return;
    storeMarkers(session, composition, kept);
}

int TranscriptEditing::detectBeats(const QString& id)
{
    const QJsonObject composition = session.composition();
    const QJsonObject clip = clipIn(composition, id);
    const ClipView view(clip);
    if (view.hasTimeRemap()) {
        session.notify(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
        return 0;
    }
    const QString type = view.type();
    if (type != QLatin1String("audio") && type != QLatin1String("video")) {
        session.notify(QStringLiteral("音楽の音声・動画クリップを選択してください"));
        return 0;
    }
    // Passing true waits for the sound analysis, where silencePreview passes false. A missing
    // envelope and an empty one are both reported as a clip without sound.
    const std::shared_ptr<const Envelope> envelope =
        assetEnvelope(session.document(), view.assetId(), true);
    if (!envelope || envelope->rms.isEmpty()) {
        session.notify(QStringLiteral("このクリップには音声がありません"));
        return 0;
    }
    const double fps = session.fps();
    // The range is in seconds of the media, and so are the beats found in it. Each beat has to go
    // back through sourceTimeToFrame before it can become a marker on the timeline.
    const auto [from, to] = clipSourceRange(clip, fps);
    double bpm = 0;
    const QList<double> beats = estimateBeats(*envelope, from, to, &bpm);
    if (beats.isEmpty()) {
        session.notify(QStringLiteral("拍を見つけられませんでした（4秒以上の音楽で試してください）"));
        return 0;
    }

    // Markers that name this clip as their source are left out, so a second run replaces its beats
    // instead of doubling them. Markers from other clips or without a source stay. Doing this
    // first also frees room under the limit.
    QList<QJsonObject> markers;
    for (const QJsonObject& marker : markerList(composition)) {
        const MarkerView found(marker);
        if (!found.hasSource() || found.source() != id)
            markers.append(marker);
    }
    const int start = view.start();
    const int duration = view.duration();
    int placed = 0;
    for (const double beat : beats) {
        const double frame = sourceTimeToFrame(clip, beat, fps);
        // The test is made on the fraction, before the cast. With start 100 and duration 50, a
        // beat at 149.7 passes and is stored at 149, while one at 150.0 belongs to the frame after
        // the clip and is skipped.
        if (frame < start || frame >= start + duration)
            continue;
        // The limit counts the kept markers too. Beats past it are dropped, and placed reports
        // only those that were added.
        if (markers.size() >= kMaxMarkers)
            break;
        QJsonObject marker;
        MarkerView::setFrame(marker, int(frame));
        MarkerView::setKind(marker, QStringLiteral("beat"));
        MarkerView::setSource(marker, id);
        markers.append(marker);
        ++placed;
    }
    // Stored even when no beat fell inside: the clip's old beats are gone then.
    storeMarkers(session, composition, markers);
    session.notify(QStringLiteral("テンポ約%1 BPM・%2拍にマーカーを付けました（タイムラインのスナップに使えます）")
                       .arg(std::lround(bpm))
                       .arg(placed));
    return placed;
}

void TranscriptEditing::setTrackRole(int track, const QString& role)
{
    QJsonObject composition = session.composition();
    QJsonArray tracks = CompositionView(composition).tracks();
    // An empty role is valid and means that the role is taken away; the only other role accepted
    // is the music one.
    if (track < 0 || track >= tracks.size() || (!role.isEmpty() && role != TrackView::kMusicRole))
        return;
    QJsonObject record = tracks.at(track).toObject();
    if (!TrackView(record).isAudio()) {
        session.notify(QStringLiteral("BGMに設定できるのは音声トラックです"));
        return;
    }
    if (json::readText(TrackView(record).role()) == role)
        return;
    // Clearing removes the key rather than storing an empty text.
    if (role.isEmpty())
        record.remove(TrackView::kRole);
    else
        TrackView::setRole(record, role);
    // record and tracks are copies, so each must be written back into its parent before the
    // composition is stored. Without either step the change would be lost.
    tracks[track] = record;
    CompositionView::setTracks(composition, tracks);
    speech::storeUnchecked(session, composition);
    if (!role.isEmpty())
        session.notify(QStringLiteral("このトラックをBGMにしました。声が出ている間は自動で音量を下げます"));
}

QVariantList TranscriptEditing::markers() const
{
    const QJsonObject composition = session.composition();
    return CompositionView(composition).markers().toVariantList();
}

} // namespace Studio
