/*
 * Cuts a project down to the document an export needs. renderDocument resolves the requested frame
 * range, gathers the compositions reachable from the chosen one, copies them under prefixed ids,
 * puts a root at "main", keeps the assets the copies name and validates the result. usedAssets is
 * stricter: it walks from "main" into nested compositions with a time window in seconds and
 * reports only what falls inside that window. The source document is left unchanged, and a refusal
 * yields an empty object.
 */
#include "document/renderdocument.h"

#include "document/cliptime.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/assetview.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/matteview.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/validate.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace Studio {
namespace {

using json::readObject;
using json::readText;

// Keys, "id" members and clip references must all go through this one function, or a nested clip
// would point at a composition that is not in the result.
QString exportId(const QString& id)
{
    return QString::fromUtf16(exportCompositionPrefix) + id;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Start and end frame of the exported range; false with the refusal.
bool exportRange(const QJsonObject& composition, int length, const QStringList& selectedIds,
                 const QVariantMap& options, int* start, int* end, QString* error)
{
    // An absent range means the whole composition, but an unknown word is refused rather than
    // treated as "all".
    const QString range = options.value(QStringLiteral("range"), QStringLiteral("all")).toString();
    if (range == QLatin1String("all")) {
        *start = 0;
        *end = length;
    } else if (range == QLatin1String("selection")) {
        *start = std::numeric_limits<int>::max();
        *end = 0;
        // The span runs from the earliest start to the latest end of the selected clips, gaps
        // included: clips at 30-60 and 90-120 give 30-120. When no id matches, start stays at the
        // largest int and end at 0, which the check below refuses.
        const QJsonArray clips = CompositionView(composition).clips();
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = readObject(value);
            const ClipView view(clip);
            if (!selectedIds.contains(view.id()))
                continue;
            const int clipStart = view.start();
            *start = std::min(*start, clipStart);
            *end = std::max(*end, clipStart + view.duration());
        }
    } else if (range == QLatin1String("custom")) {
        *start = options.value(QStringLiteral("start")).toInt();
        *end = options.value(QStringLiteral("end")).toInt();
    } else {
        return fail(error, QString::fromUtf16(renderRangeWordError));
    }
    // The end is exclusive, so end == length is allowed and an empty range is not. Custom options
    // that are missing or no numbers read as 0 and are refused here too.
    if (*start < 0 || *end <= *start || *end > length)
        return fail(error, QString::fromUtf16(renderRangeFramesError));
    return true;
}

// Every composition reachable from root through composition clips, each once;
// a cycle ends at its first repeat.
void collect(const QJsonObject& compositions, const QString& id, QStringList* visited)
{
    if (visited->contains(id))
        return;
    // The id is recorded before the recursion, which is what stops a composition that reaches
    // itself.
    visited->append(id);
    const QJsonObject composition = readObject(compositions.value(id));
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = readObject(value);
        const ClipView view(clip);
        if (view.type() == QLatin1String("composition"))
            collect(compositions, view.compositionId(), visited);
    }
}

// The main composition of a new document, playing compositionId from start
// for end - start frames through one composition clip.
QJsonObject wrapperComposition(const QString& compositionId, int start, int end, double fps)
{
    // The wrapper starts from the default main composition, so members not set here keep their
    // defaults. Frames 90 to 150 at 30 fps give a 60-frame wrapper whose clip starts at 0 with a
    // source position of 3.0 seconds.
    const QJsonObject defaults = defaultDocument();
    QJsonObject wrapper = readObject(DocumentView(defaults).compositions().value(CompositionView::kMainId));
    CompositionView::setDuration(wrapper, end - start);
    CompositionView::setClips(wrapper, QJsonArray{QJsonObject{
        {ClipView::kId, newId()},
        {ClipView::kType, "composition"},
        {ClipView::kName, QStringLiteral("書き出し範囲")},
        {ClipView::kCompositionId, exportId(compositionId)},
        {ClipView::kStart, 0},
        {ClipView::kDuration, end - start},
        {ClipView::kSourceIn, double(start) / fps},
        {ClipView::kSpeed, 1.0},
        {ClipView::kTrack, 0},
        {ClipView::kParams, defaultParams()},
    }});
    return wrapper;
}

void addUsed(const QJsonObject& document, const QJsonObject& compositions, const QString& id, double from,
             double to, int depth, QSet<QString>* used, QSet<QString>* lutIds)
{
    // This walk keeps no visited list, because one composition may be shown over different windows
    // by different clips. The depth limit is therefore what ends a cycle.
    if (depth > kMaxNestingDepth)
        return;
    const double fps = documentFps(document);
    const QJsonObject composition = readObject(compositions.value(id));
    const QJsonArray clips = CompositionView(composition).clips();
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = readObject(value);
        const ClipView view(clip);
        // The window and clip times are in seconds. At 30 fps a clip at frame 60 lasting 90 frames
        // spans 2 to 5; with a window of 0 to 4 it is visible from 2 to 4.
        const double clipStart = view.start() / fps;
        const double clipEnd = std::min(to, clipStart + view.duration() / fps);
        const double low = std::max(clipStart, from);
        if (!(low < clipEnd))
            continue;
        // Taken before the type is looked at, so a composition clip's own LUT is counted as well.
        const QString lutId = view.lutId();
        if (lutIds && !lutId.isEmpty())
            lutIds->insert(lutId);

        // A time remap can run backwards or turn around inside the visible part, so the source
        // times at its two ends are not enough. The lowest and highest over all segments bound
        // what is really shown.
        const double s = clipSourceTime(clip, low * fps, fps);
        double least = s;
        double greatest = s;
        for (const RemapSegment& piece : timeRemapSegments(clip, low * fps, clipEnd * fps, fps)) {
            least = std::min({least, piece.sourceFrom, piece.sourceTo});
            greatest = std::max({greatest, piece.sourceFrom, piece.sourceTo});
        }
        const double a = clampRemappedSourceTime(document, clip, least);
        const double b = clampRemappedSourceTime(document, clip, greatest);

        if (view.type() == QLatin1String("composition")) {
            // The source seconds of a composition clip are timeline seconds of the nested
            // composition, so they become the window for the next level.
            addUsed(document, compositions, view.compositionId(), a, b, depth + 1, used, lutIds);
            continue;
        }
        const QString assetId = view.assetId();
        if (!assetId.isEmpty())
            used->insert(assetId);
        // The clean asset counts when the removal interval meets the visible source range. With a
        // range of 2 to 5, an interval of 5 to 8 still counts, while one of 0 to 2 does not.
        const QJsonObject record = view.removal();
        const RemovalView removal(record);
        const QString removalAsset = readText(removal.assetId());
        if (!record.isEmpty() && !removalAsset.isEmpty() && removal.end(0) > a && !(removal.start(0) > b))
            used->insert(removalAsset);
    }
}

} // namespace

QJsonObject renderDocument(const QJsonObject& document, const QString& compositionId,
                           const QStringList& selectedIds, const QVariantMap& options, QString* error)
{
    const QJsonObject projectCompositions = DocumentView(document).compositions();
    const QJsonObject current = readObject(projectCompositions.value(compositionId));
    // A duration that is missing or not a whole number is taken as 360 frames.
    const int length = CompositionView(current).durationValue().toInt(360);

    int start = 0;
    int end = 0;
    if (!exportRange(current, length, selectedIds, options, &start, &end, error))
        return {};

    QStringList visited;
    collect(projectCompositions, compositionId, &visited);

    QJsonObject compositions;
    QSet<QString> usedIds;
    // Each copy gets its new id, and its composition clips are pointed at the new ids. Assets are
    // gathered here by reference alone, whether or not their clip lies in the range; usedAssets
    // does the finer test.
    for (const QString& id : std::as_const(visited)) {
        QJsonObject copy = readObject(projectCompositions.value(id));
        copy.insert(CompositionView::kId, exportId(id));
        QJsonArray clips = CompositionView(copy).clips();
        for (qsizetype i = 0; i < clips.size(); ++i) {
            QJsonObject clip = readObject(clips.at(i));
            if (ClipView(clip).type() == QLatin1String("composition")) {
                ClipView::setCompositionId(clip, exportId(ClipView(clip).compositionId()));
                clips[i] = clip;
            }
            const QString assetId = ClipView(clip).assetId();
            if (!assetId.isEmpty())
                usedIds.insert(assetId);
            if (ClipView(clip).hasRemoval()) {
                const QJsonObject removal = ClipView(clip).removal();
                const QString removalAsset = readText(RemovalView(removal).assetId());
                if (!removalAsset.isEmpty())
                    usedIds.insert(removalAsset);
            }
        }
        // A composition without a clip list stays without one, so the validator judges it as it
        // was stored.
        if (copy.contains(CompositionView::kClips))
            CompositionView::setClips(copy, clips);
        compositions[exportId(id)] = copy;
    }

    // With the full range the exported composition itself moves to "main" and needs no wrapper.
    // Otherwise it stays under its prefixed id for the wrapper's clip to play. A project's own
    // "main" travels as "export-main", so the key is free in both cases.
    if (start == 0 && end == length) {
        QJsonObject root = compositions.take(exportId(compositionId)).toObject();
        root.insert(CompositionView::kId, QString(CompositionView::kMainId));
        compositions.insert(CompositionView::kMainId, root);
    } else {
        compositions.insert(CompositionView::kMainId, wrapperComposition(compositionId, start, end, documentFps(document)));
    }

    QJsonArray assets;
    const QJsonArray projectAssets = DocumentView(document).assets();
    // Filtering the project's list keeps its order and the asset records unchanged.
    for (const QJsonValue& value : projectAssets) {
        const QJsonObject asset = readObject(value);
        if (usedIds.contains(AssetView(asset).id()))
            assets.append(value);
    }

    QJsonObject result = document;
    DocumentView::setCompositions(result, compositions);
    DocumentView::setAssets(result, assets);
    // Validation comes last, when the ids, references and asset list have to agree with each
    // other.
    if (!validateDocument(result, error))
        return {};
    return result;
}

QSet<QString> usedAssets(const QJsonObject& document, QSet<QString>* lutIds)
{
    const QJsonObject compositions = DocumentView(document).compositions();
    const QJsonObject main = readObject(compositions.value(CompositionView::kMainId));
    const double duration = CompositionView(main).duration();
    QSet<QString> used;
    // The window is the whole of "main" in seconds, and "main" itself is depth 0.
    addUsed(document, compositions, QString(CompositionView::kMainId), 0, duration / documentFps(document), 0, &used, lutIds);
    return used;
}

} // namespace Studio
