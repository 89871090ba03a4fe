#include "speech/transcriptediting.h"

#include "document/jsonread.h"
#include "document/linkedclips.h"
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
    QJsonObject made = parent;
    if (i > 0)
        made["id"] = newId();
    if (parent.contains("linkId"))
        made["linkId"] = linkIds.at(i);
    made["start"] = int(span.from - framesCutBefore(spans, span.from));
    made["duration"] = span.to - span.from;
    made["sourceIn"] = json::readNumber(parent.value("sourceIn"), 0) + (span.from - cutStart) / fps * speed;
    made["animationOffset"] = json::readInt(parent.value("animationOffset"), 0) + (span.from - cutStart);
    if (i > 0)
        made.remove("transitionIn");
    if (i < n - 1)
        made.remove("transitionOut");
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
    const QJsonArray clips = composition.value("clips").toArray();
    const QJsonObject clip = clipIn(composition, clipId);
    if (clip.isEmpty())
        return refuse(QStringLiteral("クリップが見つかりません"));
    const QJsonObject partner = linkedPartner(composition, clip);
    if (clip.contains("timeRemap") || partner.contains("timeRemap"))
        return refuse(QString::fromUtf8(refusals::kRemoveTimeRemapFirst));
    const QString type = json::readText(clip.value("type"));
    if (type != QLatin1String("video") && type != QLatin1String("audio"))
        return refuse(QStringLiteral("カットできるのは動画・音声のクリップです"));
    const int track = json::readInt(clip.value("track"), 0);
    const bool hasPartner = !partner.isEmpty();
    const int partnerTrack = json::readInt(partner.value("track"), 0);
    // The partner is cut too, so its track's lock counts as the clip's own.
    if (trackLocked(composition, track) || (hasPartner && trackLocked(composition, partnerTrack)))
        return refuse(QString::fromUtf8(refusals::kTrackLocked));

    const double fps = session.fps();
    const QList<FrameSpan> spans = cutSpans(clip, ranges, fps);
    if (spans.isEmpty())
        return refuse(QStringLiteral("カットする範囲がありません"));
    const int start = json::readInt(clip.value("start"), 0);
    const int duration = json::readInt(clip.value("duration"), 0);
    const qint64 cutTotal = framesCut(spans);
    if (cutTotal >= duration)
        return refuse(QStringLiteral("クリップ全体がカット範囲です。クリップを削除してください"));

    const QList<FrameSpan> pieces = keptPieces(spans, start, duration);
    QStringList linkIds;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        linkIds << newId();
    const double speed = json::readNumber(clip.value("speed"), 1);
    const auto piecesOf = [&](const QJsonObject& parent, QJsonArray& into) {
        for (qsizetype i = 0; i < pieces.size(); ++i)
            into.append(piece(parent, pieces.at(i), int(i), pieces.size(), linkIds, spans, start, speed, fps));
    };
    const QString partnerId = partner.value("id").toString();

    QJsonArray rebuilt;
    for (const QJsonValue& value : clips) {
        QJsonObject other = value.toObject();
        const QString id = other.value("id").toString();
        if (id == clipId) {
            piecesOf(clip, rebuilt);
            continue;
        }
        if (hasPartner && id == partnerId) {
            piecesOf(other, rebuilt);
            continue;
        }
        const int otherTrack = json::readInt(other.value("track"), 0);
        const bool rippled = rippleAll || otherTrack == track || (hasPartner && otherTrack == partnerTrack);
        if (trackLocked(composition, otherTrack) || !rippled) {
            rebuilt.append(other);
            continue;
        }
        const qint64 st = json::readInt(other.value("start"), 0);
        const qint64 du = json::readInt(other.value("duration"), 0);
        const qint64 kept = du - (framesCutBefore(spans, st + du) - framesCutBefore(spans, st));
        if (kept < 1)
            continue;
        other["start"] = int(st - framesCutBefore(spans, st));
        other["duration"] = int(kept);
        rebuilt.append(other);
    }
    composition["clips"] = rebuilt;

    if (composition.contains("markers")) {
        QJsonArray markers;
        for (const QJsonValue& value : composition.value("markers").toArray()) {
            if (!value.isObject()) {
                markers.append(value);
                continue;
            }
            QJsonObject marker = value.toObject();
            const int frame = json::readInt(marker.value("frame"), -1);
            const bool inside = std::any_of(spans.begin(), spans.end(), [&](const FrameSpan& span) {
                return span.from <= frame && frame < span.to;
            });
            if (rippleAll && inside)
                continue;
            if (rippleAll && !inside && framesCutBefore(spans, frame) > 0)
                marker["frame"] = int(frame - framesCutBefore(spans, frame));
            markers.append(marker);
        }
        composition["markers"] = markers;
    }

    const bool committed = session.commitEdit([&] {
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
    for (const QVariant& element : ranges) {
        const QVariantList pair = element.toList();
        if (pair.size() == 2)
            pairs.append({pair.at(0).toDouble(), pair.at(1).toDouble()});
    }
    return cutSourceRanges(id, pairs, rippleAll, true, nullptr);
}

} // namespace Studio
