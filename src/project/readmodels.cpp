#include "project/readmodels.h"

#include "document/captiontext.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "project/editsession.h"

#include <QJsonArray>

#include <algorithm>
#include <map>
#include <vector>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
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
    clip.remove(QLatin1String("keyframes"));
    clip.remove(QLatin1String("motionTracks"));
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
        , compositions(readObject(document.value("compositions")))
    {
        context.mattes = readList(document.value("mattes"));
        context.language = readText(document.value("captionLanguage"));
        context.canvasWidth = canvasWidth(document);
        context.canvasHeight = canvasHeight(document);
        if (context == cache.context)
            previous = std::move(cache.layers);
        cache.layers.clear();
        cache.context = context;

        const QJsonArray assetList = readList(document.value("assets"));
        assetsUnchanged = assetList == cache.assets;
        cache.assets = assetList;
        for (const QJsonValue& value : assetList) {
            const QJsonObject asset = value.toObject();
            assets.insert(readText(asset.value("id")), asset);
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
        const QJsonArray tracks = readList(composition.value("tracks"));
        const QJsonArray clipArray = readList(composition.value("clips"));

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
            clips.push_back({unchanged ? earlier.at(i).track : readInt(clip.value(QLatin1String("track")), 0), int(i),
                             clip});
        }
        std::stable_sort(clips.begin(), clips.end(),
                         [](const Placed& a, const Placed& b) { return a.track < b.track; });

        std::vector<bool> visible(std::size_t(tracks.size()));
        for (qsizetype i = 0; i < tracks.size(); ++i)
            visible[std::size_t(i)] = tracks.at(i).toObject().value("visible").toBool(true);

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
        const QString type = readText(clip.value("type"));
        made.drawable = type != QLatin1String("audio") && type != QLatin1String("controller");
        if (!made.drawable)
            return made;
        made.assetWidth = context.canvasWidth;
        made.assetHeight = context.canvasHeight;
        const auto asset = assets.constFind(readText(clip.value("assetId")));
        if (asset != assets.constEnd()) {
            made.assetWidth = readInt(asset->value("width"), context.canvasWidth);
            made.assetHeight = readInt(asset->value("height"), context.canvasHeight);
        }
        auto reusable = [&](const CachedLayer* cached) {
            return cached && cached->assetWidth == made.assetWidth && cached->assetHeight == made.assetHeight
                   && cached->clip == clip;
        };
        // Same place first; when another clip was there (clips were added or
        // removed), by id.
        if (!reusable(before)) {
            const QJsonValue id = clip.value("id");
            if (!before || before->clip.value("id") != id)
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
        if (clip.contains(QLatin1String("matteId"))) {
            const QString matteId = readText(clip.value("matteId"));
            for (const QJsonValue& value : std::as_const(context.mattes)) {
                const QJsonObject matte = value.toObject();
                if (readText(matte.value("id")) != matteId)
                    continue;
                layer.insert(QStringLiteral("matteStart"), readNumber(matte.value("start"), 0));
                layer.insert(QStringLiteral("matteEnd"), readNumber(matte.value("end"), 0));
                break;
            }
        }
        layer.insert(QStringLiteral("childLayers"), QVariantList{});
        if (type == QLatin1String("composition")) {
            made.entry.nests = true;
            made.entry.childComposition = readText(clip.value("compositionId"));
            const QJsonValue multicam = clip.value("multicam");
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
                        byId.insert(readText(cached.clip.value("id")), &cached);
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
    const QJsonArray clipArray = readList(session.composition().value("clips"));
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
            const QJsonValue id = clip.value(QLatin1String("id"));
            if (i >= rowCache.clips.size() || rowCache.clips.at(i).value(QLatin1String("id")) != id) {
                if (!indexed) {
                    indexed = true;
                    for (qsizetype k = 0; k < rowCache.clips.size(); ++k)
                        earlierById.insert(readText(rowCache.clips.at(k).value(QLatin1String("id"))), k);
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
    return readList(session.document().value("assets")).toVariantList();
}

QVariantList ReadModels::clips(const EditSession& session)
{
    return readList(session.composition().value("clips")).toVariantList();
}

QVariantList ReadModels::tracks(const EditSession& session)
{
    return readList(session.composition().value("tracks")).toVariantList();
}

QVariantList ReadModels::compositions(const EditSession& session)
{
    QVariantList entries;
    const QJsonObject all = readObject(session.document().value("compositions"));
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        entries.append(QVariantMap{
            {QStringLiteral("id"), it.key()},
            {QStringLiteral("name"), readText(it.value().toObject().value("name"))},
        });
    }
    return entries;
}

} // namespace Studio
