/*
 * Answers small questions about a document held as JSON: ids, lengths, tracks, assets, canvas size
 * and timecode. The functions keep no state and go through the view classes, so a missing record
 * comes back as an empty object or false instead of an error. The exception is CompositionLength,
 * which remembers the clips and ends of its last call. The track tests build on trackAt, and the
 * timecode text builds on the drop-frame tests.
 */
#include "document/lookups.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/jsonread.h"
#include "document/trackview.h"
#include "document/limits.h"
#include "document/timecodetext.h"

#include <QJsonArray>
#include <QUuid>

#include <algorithm>

namespace Studio {

using json::readInt;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

// The start is widened before the addition, so a start and duration of 2000000000 each give
// 4000000000 instead of overflowing an int.
qint64 clipEnd(const QJsonObject& clip)
{
    // Latin-1 keys: this runs over every clip on every edit.
    const ClipView view(clip);
    return qint64(view.start()) + view.duration();
}

} // namespace

int compositionDuration(const QJsonObject& composition)
{
    // Starting at 1 gives a composition without clips, or with clips ending at 0 or earlier, a
    // length of one frame.
    qint64 end = 1;
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips)
        end = std::max(end, clipEnd(value.toObject()));
    // The cap is applied in 64 bits before the cast, so a huge end becomes kMaxFrames and not a
    // wrapped int.
    return int(std::min<qint64>(end, kMaxFrames));
}

// Clips are matched by position, not by id. Inserting one at the front shifts the rest, so their
// ends are mostly read afresh, while editing one clip in place rereads just that one.
int CompositionLength::of(const QJsonObject& composition)
{
    qint64 end = 1;
    const QJsonArray list = CompositionView(composition).clips();
    QList<QJsonObject> nowClips;
    QList<qint64> nowEnds;
    nowClips.reserve(list.size());
    nowEnds.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        nowClips.append(list.at(i).toObject());
        const QJsonObject& clip = nowClips.constLast();
        // The index test comes first because the remembered list may be shorter, and is empty on
        // the first call. A match at i makes ends.at(i) valid, since both lists grow together.
        nowEnds.append(i < clips.size() && clips.at(i) == clip ? ends.at(i) : clipEnd(clip));
        end = std::max(end, nowEnds.constLast());
    }
    // Both lists are replaced together, which keeps their indexes paired and drops the ends of
    // removed clips.
    clips = std::move(nowClips);
    ends = std::move(nowEnds);
    return int(std::min<qint64>(end, kMaxFrames));
}

QJsonObject compositionIn(const QJsonObject& document, const QString& id)
{
    return DocumentView(document).compositions().value(id).toObject();
}

QJsonObject clipIn(const QJsonObject& composition, const QString& id)
{
    for (const QJsonValue& value : CompositionView(composition).clips()) {
        if (json::readText(value.toObject().value(ClipView::kId)) == id)
            return value.toObject();
    }
    return {};
}

QJsonObject trackAt(const QJsonObject& composition, int index)
{
    const QJsonArray tracks = CompositionView(composition).tracks();
    // Negative and too large indexes give an empty object, which trackAccepts reads as no track.
    if (index < 0 || index >= tracks.size())
        return {};
    return tracks.at(index).toObject();
}

bool trackLocked(const QJsonObject& composition, int index)
{
    const QJsonObject track = trackAt(composition, index);
    return TrackView(track).locked();
}

bool trackAccepts(const QJsonObject& composition, int index, const QString& clipType)
{
    const QJsonObject track = trackAt(composition, index);
    if (track.isEmpty())
        return false;
    if (clipType == QLatin1String("composition"))
        return true;
    // Both sides must agree: "audio" needs an audio track, and every other remaining type needs a
    // track that is not audio. A "video" clip on an audio track compares false with true and is
    // refused.
    return (clipType == QLatin1String("audio")) == TrackView(track).isAudio();
}

bool assetHasAudio(const QJsonObject& document, const QString& assetId)
{
    const QJsonArray assets = DocumentView(document).assets();
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        if (AssetView(asset).id() == assetId)
            return AssetView(asset).hasAudio();
    }
    return false;
}

int canvasWidth(const QJsonObject& document)
{
    return DocumentView(document).width(1920);
}

int canvasHeight(const QJsonObject& document)
{
    return DocumentView(document).height(1080);
}

bool hasDropFrameRate(const QJsonObject& document)
{
    const DocumentView root(document);
    return isDropFrameRate(root.fpsNumerator(), root.fpsDenominator());
}

bool usesDropFrame(const QJsonObject& document)
{
    return DocumentView(document).dropFrameTimecode() && hasDropFrameRate(document);
}

QString documentTimecode(const QJsonObject& document, qint64 frame)
{
    const DocumentView root(document);
    return formatTimecode(frame, root.fpsNumerator(), root.fpsDenominator(), usesDropFrame(document));
}

} // namespace Studio
