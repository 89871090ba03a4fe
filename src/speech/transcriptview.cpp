/*
 * Works out which sentences of an asset can still be found on the timeline, and at which frames.
 * The selected clip, or else the first one with a transcript, decides the asset; the clips of that
 * asset and type then compete for each sentence. The winner's timing turns seconds of the media
 * into frames. Rows are numbered after sorting, and those numbers are what the cutting and moving
 * of rows take. Nothing is changed here.
 */
#include "speech/transcriptview.h"

#include "document/assetview.h"
#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/jsonread.h"
#include "document/sourcerange.h"

#include <QJsonArray>
#include <QVariantList>

#include <algorithm>
#include <vector>

namespace Studio {
namespace {

// A candidate must hold more of a sentence than this, and more than the one
// before it by as much, to take it.
constexpr double kOverlapTolerance = 0.000001;
// The part of a sentence a clip must hold for the sentence to stay a row.
constexpr double kKeptShare = 0.3;

bool showsSpeech(const QJsonObject& clip)
{
    const ClipView view(clip);
    const QString type = view.type();
    return !view.hasTimeRemap() && (type == QLatin1String("video") || type == QLatin1String("audio"));
}

// One clip that may hold sentences. The range from in to out is in seconds of the media, and the
// timing is kept so that the clip's JSON is read once, not again for each sentence.
struct Candidate {
    ClipTiming timing;
    QString id;
    double in = 0;
    double out = 0;
    int track = 0;
};

// Where one sentence lies on the timeline, and on which clip.
struct Row {
    // start and end are timeline frames, s and e seconds of the media. clip points into the list
    // of candidates, which must not grow or go away while rows are in use.
    int start = 0;
    int end = 0;
    double s = 0;
    double e = 0;
    qsizetype segment = 0;
    const Candidate* clip = nullptr;
};

int frameOn(const Candidate& candidate, double seconds, double fps)
{
    return int(candidate.timing.frameOf(seconds, fps));
}

// Trims the words to the part of the media the clip holds. With a clip from 2 to 5 seconds, a word
// from 1.8 to 2.3 starts at the frame of 2. A word that ends exactly at 2 is kept, with the same
// frame for start and end.
QVariantList wordsOn(const QJsonArray& words, const Candidate& candidate, double fps)
{
    QVariantList kept;
    for (const QJsonValue& value : words) {
        const QJsonArray word = value.toArray();
        const double a = word.at(0).toDouble(0);
        const double b = word.at(1).toDouble(0);
        if (b < candidate.in || a > candidate.out)
            continue;
        kept.append(QVariantMap{{QStringLiteral("start"), frameOn(candidate, std::max(a, candidate.in), fps)},
                                {QStringLiteral("end"), frameOn(candidate, std::min(b, candidate.out), fps)},
                                {QStringLiteral("text"), word.at(2).toString()}});
    }
    return kept;
}

} // namespace

bool isTranscriptClip(const QJsonObject& document, const QJsonObject& clip)
{
    if (!showsSpeech(clip))
        return false;
    const QJsonObject asset = assetById(document, ClipView(clip).assetId());
    return !AssetView(asset).transcript().isEmpty();
}

// Without any clip to follow, the result holds just empty rows and hasMedia false. Otherwise cut
// plus the number of rows equals total, since each sentence either becomes one row or is counted
// as cut.
QVariantMap transcriptView(const QJsonObject& document, const QJsonObject& composition,
                           const QJsonObject& selectedClip, double fps)
{
    const QJsonArray clips = CompositionView(composition).clips();
    const ClipView selected(selectedClip);
    QJsonObject followed;
    if (isTranscriptClip(document, selectedClip)) {
        followed = selectedClip;
    } else if (const QString type = selected.type();
               type == QLatin1String("video") || type == QLatin1String("audio")) {
        // A media clip without a usable transcript is still the one the user
        // means: it is named, with nothing to list.
        const QJsonObject asset = assetById(document, selected.assetId());
        // A clip with a time remap ends up here too, even when its asset has a transcript.
        return {{"clipId", selected.id()},
                {"assetId", AssetView(asset).id()},
                {"assetName", AssetView(asset).name()},
                {"rows", QVariantList()},
                {"cut", 0},
                {"total", 0},
                {"hasMedia", true}};
    } else {
        // Takes the first in the order of the clips array, which need not be the earliest on the
        // timeline.
        for (const QJsonValue& value : clips) {
            if (isTranscriptClip(document, value.toObject())) {
                followed = value.toObject();
                break;
            }
        }
    }
    if (followed.isEmpty())
        return {{"rows", QVariantList()}, {"hasMedia", false}};

    const ClipView followedView(followed);
    const QString assetId = followedView.assetId();
    const QString type = followedView.type();
    std::vector<Candidate> candidates;
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = value.toObject();
        const ClipView view(clip);
        // The type must match as well, or the video and audio clips of one recording would compete
        // for the same sentences.
        if (view.assetId() != assetId || view.type() != type || view.hasTimeRemap())
            continue;
        const auto [in, out] = clipSourceRange(clip, fps);
        candidates.push_back({ClipTiming(clip), view.id(), in, out, view.track()});
    }

    const QJsonObject asset = assetById(document, assetId);
    const AssetView assetView(asset);
    const QJsonArray transcript = assetView.transcript();
    // The rows' places first, the maps after sorting: built in their final
    // order, 20000 rows stay close together in memory.
    std::vector<Row> rows;
    rows.reserve(size_t(transcript.size()));
    int cut = 0;
    for (qsizetype index = 0; index < transcript.size(); ++index) {
        const QJsonObject segment = transcript.at(index).toObject();
        const double s = segment.value(QLatin1String("s")).toDouble();
        const double e = segment.value(QLatin1String("e")).toDouble();
        const Candidate* best = nullptr;
        double bestOverlap = 0;
        for (const Candidate& candidate : candidates) {
            // Negative when the clip and the sentence do not meet. For a sentence from 4 to 6, a
            // clip holding 0 to 4.5 scores 0.5 and one holding 4.5 to 10 scores 1.5, so the second
            // takes it.
            const double overlap = std::min(e, candidate.out) - std::max(s, candidate.in);
            // On a tie, as when the same stretch of media is used twice, the clip that comes first
            // in the array keeps the sentence.
            if (overlap > bestOverlap + kOverlapTolerance) {
                best = &candidate;
                bestOverlap = overlap;
            }
        }
        // Only the best clip counts; shares held by several clips are not added up. A sentence of
        // 2 seconds needs about 0.6 in one clip: with 0.5 it is counted as cut, with 0.8 it stays.
        if (!best || bestOverlap < kKeptShare * (e - s)) {
            ++cut;
            continue;
        }
        // The row covers just what its clip holds, so cutting the row asks for no material outside
        // the clip.
        const double rs = std::max(s, best->in);
        const double re = std::min(e, best->out);
        const int start = frameOn(*best, rs, fps);
        // A row is at least one frame long, even when both ends fall on the same frame; moving a
        // row relies on an end after the start.
        rows.push_back({start, std::max(start + 1, frameOn(*best, re, fps)), rs, re, index, best});
    }
    // Stable, so rows that start together keep the transcript's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.start < b.start; });
    QVariantList list;
    list.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& place = rows[i];
        // The segment index still leads to the right sentence after sorting, while the row number
        // is the new position.
        const QJsonObject segment = transcript.at(place.segment).toObject();
        // Keys as literals: a view of 20000 rows makes 160000 of them.
        QVariantMap row{{QStringLiteral("row"), int(i)},
                        {QStringLiteral("start"), place.start},
                        {QStringLiteral("end"), place.end},
                        {QStringLiteral("text"), segment.value(QLatin1String("t")).toString()},
                        {QStringLiteral("clipId"), place.clip->id},
                        {QStringLiteral("s"), place.s},
                        {QStringLiteral("e"), place.e},
                        {QStringLiteral("track"), place.clip->track}};
        if (segment.contains(QLatin1String("w"))) {
            const QVariantList words = wordsOn(segment.value(QLatin1String("w")).toArray(), *place.clip, fps);
            if (!words.isEmpty())
                row.insert(QStringLiteral("words"), words);
        }
        list.append(row);
    }
    // This clipId names the followed clip; a row's own clipId may be another clip of the same
    // asset.
    return {{"clipId", followedView.id()},
            {"assetId", assetView.id()},
            {"assetName", assetView.name()},
            {"rows", list},
            {"cut", cut},
            {"total", int(transcript.size())},
            {"hasMedia", true}};
}

} // namespace Studio
