#include "project/readmodels.h"

#include "document/assetview.h"
#include "document/captiontext.h"
#include "document/clipview.h"
#include "document/compositionview.h"
#include "document/documentview.h"
#include "document/trackview.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/matteview.h"
#include "project/editsession.h"
#include "project/layertime.h"

#include <QJsonArray>

#include <algorithm>
#include <map>
#include <vector>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readObject;
using json::readText;

// Nesting depth is capped, but nothing limits how often a composition is placed
// inside another. The whole tree therefore holds at most as many layers as one
// composition may hold clips; beyond that, deeper and later layers are left
// out, so a crafted file cannot make every change explode.
constexpr int kLayerBudget = kMaxClipsPerComposition;

// A clip as its rows hold it: without the members only the sampler and the
// editors read, which they take from the document.
QVariantMap rowOf(QJsonObject clip)
{
    clip.remove(ClipView::kKeyframes);
    clip.remove(ClipView::kMotionTracks);
    return clip.toVariantMap();
}

// One list of layers waiting to be built: a composition at a depth, possibly
// restricted to the clips of one multicam angle.
struct LayerRequest {
    QString compositionId;
    int depth = 0;
    bool multicam = false;
    int angle = 0;
};

struct BuiltLayer {
    const LayerEntry* prepared = nullptr;
    int childRequest = -1;
};

class LayerBuilder
{
public:
    // Reuses the layers of unchanged clips from the cache and leaves in it
    // exactly the layers this build used.
    LayerBuilder(const QJsonObject& document, RowCache& cache)
        : cache(cache)
        , compositions(DocumentView(document).compositions())
    {
        context.mattes = DocumentView(document).mattes();
        context.language = DocumentView(document).captionLanguage();
        context.canvasWidth = canvasWidth(document);
        context.canvasHeight = canvasHeight(document);
        if (context == cache.context)
            previous = std::move(cache.layers);
        cache.layers.clear();
        cache.context = context;

        const QJsonArray assetList = DocumentView(document).assets();
        assetsUnchanged = assetList == cache.assets;
        cache.assets = assetList;
        for (const QJsonValue& value : assetList) {
            const QJsonObject asset = value.toObject();
            assets.insert(AssetView(asset).id(), asset);
        }
    }

    QVariantList build(const QString& compositionId, int depth)
    {
        if (depth > kMaxNestingDepth)
            return {};

        // Breadth first, so that the budget goes to the shallow layers, which
        // show the most, before any deeper ones.
        std::vector<LayerRequest> requests{{compositionId, depth, false, 0}};
        std::vector<std::vector<BuiltLayer>> lists;
        int budget = kLayerBudget;
        for (std::size_t r = 0; r < requests.size(); ++r) {
            const LayerRequest request = requests[r];
            lists.emplace_back();
            if (budget == 0)
                continue;
            const QList<LayerEntry>& candidates = preparedLayers(request);
            for (const LayerEntry& layer : candidates) {
                if (budget == 0)
                    break;
                --budget;
                BuiltLayer built{&layer, -1};
                if (layer.nests && request.depth + 1 <= kMaxNestingDepth) {
                    built.childRequest = int(requests.size());
                    requests.push_back(
                        {layer.childComposition, request.depth + 1, layer.childMulticam, layer.childAngle});
                }
                lists[r].push_back(built);
            }
        }

        // Children always come after their parents, so build from the end.
        std::vector<QVariantList> results(lists.size());
        for (std::size_t r = lists.size(); r-- > 0;) {
            QVariantList out;
            out.reserve(qsizetype(lists[r].size()));
            for (const BuiltLayer& built : lists[r]) {
                if (built.childRequest < 0) {
                    out.append(built.prepared->layer);
                    continue;
                }
                QVariantMap layer = built.prepared->layer;
                layer.insert(QStringLiteral("childLayers"), results[std::size_t(built.childRequest)]);
                out.append(layer);
            }
            results[r] = out;
        }
        return results.front();
    }

private:
    // The drawable clips of a composition in drawing order. The lists live in
    // the builder until it is gone, so callers may keep pointers into them.
    const QList<LayerEntry>& preparedLayers(const LayerRequest& request)
    {
        const QString key = (request.multicam ? QString::number(request.angle) : QStringLiteral("*"))
                            + QLatin1Char(':') + request.compositionId;
        const auto found = preparedByKey.find(key);
        if (found != preparedByKey.end())
            return found->second;

        const QJsonObject composition = readObject(compositions.value(request.compositionId));
        const QJsonArray tracks = CompositionView(composition).tracks();
        const QJsonArray clipArray = CompositionView(composition).clips();

        QList<CachedLayer>& stored = cache.layers[request.compositionId];
        stored.resize(clipArray.size());
        const QList<CachedLayer> earlier = previous.value(request.compositionId);

        // Read each clip's track once, or take it from the clip's earlier layer
        // when the clip is unchanged; the sort compares only numbers.
        struct Placed {
            int track;
            int index;
            QJsonObject clip;
        };
        std::vector<Placed> clips;
        clips.reserve(std::size_t(clipArray.size()));
        for (qsizetype i = 0; i < clipArray.size(); ++i) {
            const QJsonObject clip = clipArray.at(i).toObject();
            const bool unchanged = i < earlier.size() && earlier.at(i).clip == clip;
            clips.push_back({unchanged ? earlier.at(i).track : ClipView(clip).track(), int(i),
                             clip});
        }
        std::stable_sort(clips.begin(), clips.end(),
                         [](const Placed& a, const Placed& b) { return a.track < b.track; });

        std::vector<bool> visible(std::size_t(tracks.size()));
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const QJsonObject track = tracks.at(i).toObject();
            visible[std::size_t(i)] = TrackView(track).visible();
        }

        QList<LayerEntry> layers;
        for (const Placed& placed : clips) {
            // Every clip keeps its place in the cache, drawn or not, so that
            // the next refresh finds it where it was.
            const CachedLayer* before = placed.index < earlier.size() ? &earlier.at(placed.index) : nullptr;
            CachedLayer& made = stored[placed.index];
            made = layerOf(placed.clip, before);
            made.track = placed.track;
            const int track = placed.track;
            if (!made.drawable || track < 0 || track >= tracks.size() || !visible[std::size_t(track)])
                continue;
            if (request.multicam && track != request.angle)
                continue;
            layers.append(made.entry);
        }
        return preparedByKey.emplace(key, std::move(layers)).first->second;
    }

    // The clip's layer without children: taken over from the cache when the
    // clip and its asset's size are what it was made from.
    CachedLayer layerOf(const QJsonObject& clip, const CachedLayer* before)
    {
        if (assetsUnchanged && before && before->clip == clip)
            return *before;

        CachedLayer made;
        made.clip = clip;
        const ClipView view(clip);
        const QString type = view.type();
        made.drawable = type != QLatin1String("audio") && type != QLatin1String("controller");
        if (!made.drawable)
            return made;
        made.assetWidth = context.canvasWidth;
        made.assetHeight = context.canvasHeight;
        const auto asset = assets.constFind(view.assetId());
        if (asset != assets.constEnd()) {
            made.assetWidth = AssetView(*asset).width(context.canvasWidth);
            made.assetHeight = AssetView(*asset).height(context.canvasHeight);
        }
        auto reusable = [&](const CachedLayer* cached) {
            return cached && cached->assetWidth == made.assetWidth && cached->assetHeight == made.assetHeight
                   && cached->clip == clip;
        };
        // Same place first; when another clip was there (clips were added or
        // removed), by id.
        if (!reusable(before)) {
            const QJsonValue id = clip.value(ClipView::kId);
            if (!before || before->clip.value(ClipView::kId) != id)
                before = cachedById(id.toString());
        }
        if (reusable(before))
            return *before;

        QVariantMap& layer = made.entry.layer;
        layer = rowOf(clip);
        if (type == QLatin1String("text"))
            layer.insert(QStringLiteral("text"), captionText(clip, context.language));
        layer.insert(QStringLiteral("assetWidth"), made.assetWidth);
        layer.insert(QStringLiteral("assetHeight"), made.assetHeight);
        if (view.hasMatteId()) {
            const QString matteId = view.matteId();
            for (const QJsonValue& value : std::as_const(context.mattes)) {
                const QJsonObject record = value.toObject();
                const MatteView matte(record);
                if (matte.id() != matteId)
                    continue;
                layer.insert(kLayerMatteStart, matte.start());
                layer.insert(kLayerMatteEnd, matte.end());
                break;
            }
        }
        layer.insert(QStringLiteral("childLayers"), QVariantList{});
        if (type == QLatin1String("composition")) {
            made.entry.nests = true;
            made.entry.childComposition = view.compositionId();
            const QJsonValue multicam = view.multicam();
            if (multicam.isObject()) {
                made.entry.childMulticam = true;
                made.entry.childAngle = readInt(multicam.toObject().value("angle"), 0);
            }
        }
        return made;
    }

    const CachedLayer* cachedById(const QString& id)
    {
        if (!indexed) {
            indexed = true;
            for (const QList<CachedLayer>& list : std::as_const(previous)) {
                for (const CachedLayer& cached : list) {
                    if (!cached.clip.isEmpty())
                        byId.insert(ClipView(cached.clip).id(), &cached);
                }
            }
        }
        return byId.value(id, nullptr);
    }

    RowCache& cache;
    const QJsonObject compositions;
    LayerContext context;
    QHash<QString, QJsonObject> assets;
    bool assetsUnchanged = false;
    QHash<QString, QList<CachedLayer>> previous;
    bool indexed = false;
    QHash<QString, const CachedLayer*> byId; // into previous, which stays untouched
    std::map<QString, QList<LayerEntry>> preparedByKey; // node-based: entries never move
};

} // namespace

QVariantList ReadModels::layers(const QJsonObject& document, const QString& compositionId, int depth) const
{
    return LayerBuilder(document, rowCache).build(compositionId, depth);
}

void ReadModels::sync(const EditSession& session)
{
    layerListModel.setRows(layers(session.document(), session.currentComposition(), 0));

    // The clip rows of unchanged clips are taken over, by place or else by id.
    const QJsonArray clipArray = readList(session.composition().value(CompositionView::kClips));
    QHash<QString, qsizetype> earlierById;
    bool indexed = false;
    QVariantList rows;
    rows.reserve(clipArray.size());
    QList<QJsonObject> clips;
    clips.reserve(clipArray.size());
    for (qsizetype i = 0; i < clipArray.size(); ++i) {
        const QJsonObject clip = clipArray.at(i).toObject();
        clips.append(clip);
        qsizetype earlier = i < rowCache.clips.size() && rowCache.clips.at(i) == clip ? i : -1;
        if (earlier < 0) {
            // When another clip was at this place (clips were added or
            // removed), look for this one by id.
            const QJsonValue id = clip.value(ClipView::kId);
            if (i >= rowCache.clips.size() || rowCache.clips.at(i).value(ClipView::kId) != id) {
                if (!indexed) {
                    indexed = true;
                    for (qsizetype k = 0; k < rowCache.clips.size(); ++k)
                        earlierById.insert(ClipView(rowCache.clips.at(k)).id(), k);
                }
                const qsizetype k = earlierById.value(readText(id), -1);
                if (k >= 0 && rowCache.clips.at(k) == clip)
                    earlier = k;
            }
        }
        rows.append(earlier >= 0 ? rowCache.clipRows.at(earlier) : QVariant(rowOf(clip)));
    }
    clipListModel.setRows(rows);
    rowCache.clips = clips;
    rowCache.clipRows = rows;
}

QVariantList ReadModels::assets(const EditSession& session)
{
    return readList(session.document().value(DocumentView::kAssets)).toVariantList();
}

QVariantList ReadModels::clips(const EditSession& session)
{
    return readList(session.composition().value(CompositionView::kClips)).toVariantList();
}

QVariantList ReadModels::tracks(const EditSession& session)
{
    return readList(session.composition().value(CompositionView::kTracks)).toVariantList();
}

QVariantList ReadModels::compositions(const EditSession& session)
{
    QVariantList entries;
    const QJsonObject all = readObject(session.document().value(DocumentView::kCompositions));
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        entries.append(QVariantMap{
            {QStringLiteral("id"), it.key()},
            {QStringLiteral("name"), readText(it.value().toObject().value(CompositionView::kName))},
        });
    }
    return entries;
}

} // namespace Studio
