/*
 * Cuts time ranges out of a video or audio clip and closes the gaps on the timeline. cutRanges
 * turns a variant list into pairs for cutSourceRanges, which works on a copy of the composition:
 * it refuses what cannot be cut, derives the frame spans and the pieces kept between them,
 * rebuilds the clips and markers, and only then commits the copy as one edit. A linked partner is
 * split into the same pieces, and rippled clips move left by the frames cut before them.
 */
#include "speech/transcriptediting.h"

#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/linkedclips.h"
#include "document/markerview.h"
#include "document/lookups.h"
#include "document/motiontrim.h"
#include "document/refusals.h"
#include "project/editsession.h"
#include "speech/cutspans.h"
#include "speech/speechclips.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>

namespace Studio {
namespace {

// Piece i of n of parent, cut from the clip that starts at cutStart with speed.
QJsonObject piece(const QJsonObject& parent, const FrameSpan& span, int i, qsizetype n, const QStringList& linkIds,
                  const QList<FrameSpan>& spans, int cutStart, double speed, double fps)
{
    const ClipView view(parent);
    QJsonObject made = parent;
    // The first piece keeps the parent's id, so the selection set after the cut still finds a
    // clip; the others need ids of their own.
    if (i > 0)
        ClipView::setId(made, newId());
    if (parent.contains(ClipView::kLinkId))
        ClipView::setLinkId(made, linkIds.at(i));
    // With cuts at frames 120 to 130 and 150 to 160 in a clip from 100 to 200, the pieces begin at
    // 100, 130 and 160 and land at 100, 120 and 140, so they touch.
    ClipView::setStart(made, int(span.from - framesCutBefore(spans, span.from)));
    ClipView::setDuration(made, span.to - span.from);
    // Timeline frames become source seconds: a piece 30 frames into the clip at 30 fps and speed 2
    // starts 2 seconds further into the source.
    ClipView::setSourceIn(made, view.sourceIn() + (span.from - cutStart) / fps * speed);
    ClipView::setAnimationOffset(made, view.animationOffset() + (span.from - cutStart));
    // Only the outer edges of the old clip keep their transitions; an edge made by a cut has none.
    if (i > 0)
        made.remove(ClipView::kTransitionIn);
    if (i < n - 1)
        made.remove(ClipView::kTransitionOut);
    trimMotionTracks(made, fps);
    return made;
}

} // namespace

bool TranscriptEditing::cutSourceRanges(const QString& clipId, const QList<QPair<double, double>>& ranges,
                                        bool rippleAll, bool withUndo, QString* error)
{
    const auto refuse = [&](const QString& text) {
        if (error)
            *error = text;
        session.notify(text);
        return false;
    };
    QJsonObject composition = session.composition();
    const QJsonArray clips = CompositionView(composition).clips();
    const QJsonObject clip = clipIn(composition, clipId);
    if (clip.isEmpty())
        return refuse(QStringLiteral("クリップが見つかりません"));
    const QJsonObject partner = linkedPartner(composition, clip);
    const ClipView view(clip);
    const ClipView partnerView(partner);
    if (view.hasTimeRemap() || partnerView.hasTimeRemap())
        return refuse(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
    const QString type = view.type();
    if (type != QLatin1String("video") && type != QLatin1String("audio"))
        return refuse(QStringLiteral("カットできるのは動画・音声のクリップです"));
    const int track = view.track();
    const bool hasPartner = !partner.isEmpty();
    const int partnerTrack = partnerView.track();
    // The partner is cut too, so its track's lock counts as the clip's own.
    if (trackLocked(composition, track) || (hasPartner && trackLocked(composition, partnerTrack)))
        return refuse(QString::fromUtf8(refusals::kTrackLocked));

    const double fps = session.fps();
    const QList<FrameSpan> spans = cutSpans(clip, ranges, fps);
    if (spans.isEmpty())
        return refuse(QStringLiteral("カットする範囲がありません"));
    const int start = view.start();
    const int duration = view.duration();
    const qint64 cutTotal = framesCut(spans);
    // Past this check at least one frame remains, so there is a piece to carry the clip's id.
    if (cutTotal >= duration)
        return refuse(QStringLiteral("クリップ全体がカット範囲です。クリップを削除してください"));

    const QList<FrameSpan> pieces = keptPieces(spans, start, duration);
    // One link id per piece, shared by piece i of the clip and piece i of the partner, so that
    // each pair is linked apart from the others.
    QStringList linkIds;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        linkIds << newId();
    const double speed = view.speed();
    const auto piecesOf = [&](const QJsonObject& parent, QJsonArray& into) {
        for (qsizetype i = 0; i < pieces.size(); ++i)
            into.append(piece(parent, pieces.at(i), int(i), pieces.size(), linkIds, spans, start, speed, fps));
    };
    const QString partnerId = partnerView.id();

    QJsonArray rebuilt;
    for (const QJsonValue& value : clips) {
        QJsonObject other = value.toObject();
        const ClipView otherView(other);
        const QString id = otherView.id();
        if (id == clipId) {
            piecesOf(clip, rebuilt);
            continue;
        }
        if (hasPartner && id == partnerId) {
            piecesOf(other, rebuilt);
            continue;
        }
        const int otherTrack = otherView.track();
        const bool rippled = rippleAll || otherTrack == track || (hasPartner && otherTrack == partnerTrack);
        // A locked track stays as it is even when everything ripples.
        if (trackLocked(composition, otherTrack) || !rippled) {
            rebuilt.append(other);
            continue;
        }
        const qint64 st = otherView.start();
        const qint64 du = otherView.duration();
        // With cuts at 120 to 130 and 150 to 160, a clip from 140 to 170 has 10 frames cut before
        // it and 10 within it: it keeps 20 and moves to 130. A clip wholly inside a cut keeps none
        // and is dropped.
        const qint64 kept = du - (framesCutBefore(spans, st + du) - framesCutBefore(spans, st));
        if (kept < 1)
            continue;
        ClipView::setStart(other, int(st - framesCutBefore(spans, st)));
        ClipView::setDuration(other, int(kept));
        rebuilt.append(other);
    }
    CompositionView::setClips(composition, rebuilt);

    if (composition.contains(CompositionView::kMarkers)) {
        QJsonArray markers;
        for (const QJsonValue& value : CompositionView(composition).markers()) {
            if (!value.isObject()) {
                markers.append(value);
                continue;
            }
            QJsonObject marker = value.toObject();
            const int frame = MarkerView(marker).wholeFrame(-1);
            // The end is exclusive: with a cut from 120 to 130 and rippleAll, markers at 120 and
            // 129 go, while one at 130 stays and moves to 120. Without rippleAll every marker is
            // kept where it is.
            const bool inside = std::any_of(spans.begin(), spans.end(), [&](const FrameSpan& span) {
                return span.from <= frame && frame < span.to;
            });
            if (rippleAll && inside)
                continue;
            if (rippleAll && !inside && framesCutBefore(spans, frame) > 0)
                MarkerView::setFrame(marker, int(frame - framesCutBefore(spans, frame)));
            markers.append(marker);
        }
        CompositionView::setMarkers(composition, markers);
    }

    const bool committed = session.commitEdit([&] {
        // The undo step comes before the store, so that it holds the composition from before the
        // cut.
        if (withUndo)
            session.pushUndo();
        session.storeComposition(composition);
        session.setSelection(clipId);
        session.markChanged();
    });
    if (!committed)
        return false;
    session.notify(QStringLiteral("%1か所・%2秒をカットしました")
                       .arg(spans.size())
                       .arg(QString::number(double(cutTotal) / fps, 'f', 1)));
    return true;
}

bool TranscriptEditing::cutRanges(const QString& id, const QVariantList& ranges, bool rippleAll)
{
    QList<QPair<double, double>> pairs;
    // An element that is not a pair is skipped without a message.
    for (const QVariant& element : ranges) {
        const QVariantList pair = element.toList();
        if (pair.size() == 2)
            pairs.append({pair.at(0).toDouble(), pair.at(1).toDouble()});
    }
    return cutSourceRanges(id, pairs, rippleAll, true, nullptr);
}

} // namespace Studio
