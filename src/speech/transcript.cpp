/*
 * Stores the sentences of an asset and turns rows of the transcript view into edits of the clips
 * that speak them. A subtitle import ends in setTranscript(), which replaces the asset's
 * sentences. The cut and the move take row numbers, which they look up in a view rebuilt on each
 * call from the current document, composition and selection. A row number is therefore good only
 * until the next edit or change of selection. Each edit pushes its undo step before it touches the
 * document.
 */
#include "speech/transcriptediting.h"

#include "document/assetview.h"
#include "document/clipcuts.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/linkedclips.h"
#include "document/lookups.h"
#include "document/refusals.h"
#include "project/editsession.h"
#include "project/paths.h"
#include "speech/speechclips.h"
#include "speech/srtfile.h"
#include "speech/transcriptrecords.h"
#include "speech/transcriptview.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace Studio {

// Replaces the whole transcript of the asset. An empty list removes it, while a list with entries
// of which none is usable is refused, so bad input cannot wipe the sentences already there. When
// only some entries are unusable they are dropped, and the message counts the ones kept.
bool TranscriptEditing::setTranscript(const QString& assetId, const QVariantList& segments)
{
    QJsonArray assets = DocumentView(session.document()).assets();
    qsizetype index = -1;
    for (qsizetype i = 0; i < assets.size() && index < 0; ++i) {
        if (json::readText(assets.at(i).toObject().value(AssetView::kId)) == assetId)
            index = i;
    }
    if (index < 0) {
        session.notify(QStringLiteral("素材が見つかりません"));
        return false;
    }
    // Counts the input before it is filtered, so 20001 entries are refused even if one of them has
    // no text.
    if (segments.size() > kMaxTranscriptSegments) {
        session.notify(QStringLiteral("台本の文が多すぎます（20000件まで）"));
        return false;
    }
    const QJsonArray transcript = transcriptFromSegments(segments);
    if (!segments.isEmpty() && transcript.isEmpty()) {
        session.notify(QStringLiteral("台本の時間または文章が不正です"));
        return false;
    }
    QJsonObject asset = assets.at(index).toObject();
    if (transcript.isEmpty())
        asset.remove(AssetView::kTranscript);
    else
        AssetView::setTranscript(asset, transcript);
    assets.replace(index, asset);
    // Every stored record passes the document's check, so the whole document
    // is not checked again for a transcript of 20000 sentences.
    session.change(
        [&] {
            session.pushUndo();
            DocumentView::setAssets(session.editDocument(), assets);
            session.markChanged();
        },
        EditSession::Check::Trusted);
    session.notify(QStringLiteral("台本を%1文登録しました").arg(transcript.size()));
    return true;
}

QVariantMap TranscriptEditing::transcriptView()
{
    // The qualifier is needed: the plain name would find this method and hide the free function.
    return Studio::transcriptView(session.document(), session.composition(), session.selectedClip(), session.fps());
}

// Cuts the listed rows out of their clips. Numbers that are not valid rows are skipped, and the
// call returns false when none is left. Rows are grouped by clip so that each clip is cut once,
// with all its ranges in seconds of the media.
bool TranscriptEditing::cutTranscriptRows(const QVariantList& rows)
{
    const QVariantList viewRows = transcriptView().value("rows").toList();
    struct ClipCut {
        QList<QPair<double, double>> ranges;
        int sortKey = 0;
    };
    QHash<QString, ClipCut> cuts;
    // A row listed twice adds its range twice but is counted once in the message.
    QSet<int> counted;
    for (const QVariant& element : rows) {
        bool ok = false;
        const int index = element.toInt(&ok);
        if (!ok || index < 0 || index >= viewRows.size())
            continue;
        const QVariantMap row = viewRows.at(index).toMap();
        ClipCut& cut = cuts[row.value("clipId").toString()];
        cut.ranges.append({row.value("s").toDouble(), row.value("e").toDouble()});
        cut.sortKey = row.value("start").toInt();
        counted.insert(index);
    }
    if (cuts.isEmpty())
        return false;
    // Later material first, so that the rows of an earlier clip keep their frames.
    QStringList order = cuts.keys();
    // With sort keys 100 and 900, the clip at 900 is cut first.
    std::sort(order.begin(), order.end(),
              [&](const QString& a, const QString& b) { return cuts.value(a).sortKey > cuts.value(b).sortKey; });

    const bool kept = session.change(
        [&] {
            session.pushUndo();
            for (const QString& clipId : order) {
                QString error;
                // The gaps are closed on all unlocked tracks, and no undo step is made here
                // because the one pushed above covers every clip. The first refusal ends the loop,
                // so the clips after it are not tried.
                if (!cutSourceRanges(clipId, cuts.value(clipId).ranges, true, false, &error)) {
                    // A refusal of the document check leaves its text as the message.
                    session.refuse(error.isEmpty() ? session.message() : error);
                    return;
                }
            }
        },
        EditSession::Check::Trusted);
    if (!kept)
        return false;
    session.notify(QStringLiteral("台本の%1文をカットしました").arg(counted.size()));
    return true;
}

bool TranscriptEditing::moveTranscriptRow(int row, int direction)
{
    const QVariantList rows = transcriptView().value("rows").toList();
    // A negative direction means the row before; anything else, zero included, means the row
    // after.
    const int neighbour = direction < 0 ? row - 1 : row + 1;
    if (row < 0 || row >= rows.size() || neighbour < 0 || neighbour >= rows.size())
        return false;
    // From here on a is the earlier row and b the later, so moving row 3 down and moving row 4 up
    // are the same swap.
    const QVariantMap a = rows.at(std::min(row, neighbour)).toMap();
    const QVariantMap b = rows.at(std::max(row, neighbour)).toMap();

    QJsonObject composition = session.composition();
    const QJsonObject clip = clipIn(composition, a.value("clipId").toString());
    if (clip.isEmpty() || a.value("track").toInt() != b.value("track").toInt()) {
        session.notify(QStringLiteral("同じトラックの文どうしで並べ替えてください"));
        return false;
    }
    // The linked partner's track moves along, so that picture and sound stay together; a lock on
    // either track refuses the move.
    QSet<int> tracks{ClipView(clip).track()};
    const QJsonObject partner = linkedPartner(composition, clip);
    if (!partner.isEmpty())
        tracks.insert(ClipView(partner).track());
    for (int track : std::as_const(tracks)) {
        if (trackLocked(composition, track)) {
            session.notify(QString::fromUtf8(refusals::kTrackLocked));
            return false;
        }
    }
    // Two blocks change places: m to u, and u to c. The first runs to the start of b, not to the
    // end of a, so a pause between the sentences travels with a. Rows that start on the same frame
    // leave no first block and cannot be swapped.
    const int m = a.value("start").toInt();
    const int u = b.value("start").toInt();
    const int c = b.value("end").toInt();
    if (!(m < u && u < c))
        return false;

    const double fps = session.fps();
    QJsonArray clips = CompositionView(composition).clips();
    // After splitting at all three frames no clip crosses a block's edge, so the start of a clip
    // alone tells which block it belongs to.
    for (int frame : {m, u, c})
        splitClipsAt(clips, tracks, frame, fps);
    for (qsizetype i = 0; i < clips.size(); ++i) {
        QJsonObject moved = clips.at(i).toObject();
        if (!tracks.contains(ClipView(moved).track()))
            continue;
        // With m 100, u 160 and c 200, a clip at 170 goes to 110 and one at 120 goes to 160. The
        // two blocks still fill 100 to 200, so clips outside them stay where they are.
        const int d = ClipView(moved).start();
        if (u <= d && d < c)
            ClipView::setStart(moved, m + (d - u));
        else if (m <= d && d < u)
            ClipView::setStart(moved, d + (c - u));
        else
            continue;
        clips.replace(i, moved);
    }
    CompositionView::setClips(composition, clips);
    // Up to here only copies were changed, so the early returns above leave the project as it was.
    return session.commitEdit([&] {
        session.pushUndo();
        session.storeComposition(composition);
        session.markChanged();
    });
}

// The sentences go to the asset of the selected clip, so other clips of that asset share them. Cue
// times are taken as times in the media, not on the timeline.
void TranscriptEditing::importTranscriptSrt(const QString& file)
{
    const QJsonObject clip = session.selectedClip();
    const QString type = ClipView(clip).type();
    if (type != QLatin1String("video") && type != QLatin1String("audio")) {
        session.notify(QStringLiteral("台本を付ける動画・音声のクリップを選択してください"));
        return;
    }
    QString error;
    const QList<SrtCue> cues = parseSrt(localFilePath(file), &error);
    // A parse error is shown only when no cue was read.
    if (cues.isEmpty()) {
        session.notify(error.isEmpty() ? QStringLiteral("字幕が見つかりませんでした") : error);
        return;
    }
    QVariantList segments;
    segments.reserve(cues.size());
    for (const SrtCue& cue : cues)
        segments.append(QVariantMap{{"start", cue.start}, {"end", cue.end}, {"text", cue.text}});
    setTranscript(ClipView(clip).assetId(), segments);
}

} // namespace Studio
