#include "project/project.h"

#include "project/captiontext.h"
#include "project/jsonread.h"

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

constexpr int kMaxLayerDepth = 8;

// Nesting is capped at eight levels, but nothing limits how often a composition
// is placed inside another. The whole tree therefore holds at most as many
// layers as one composition may hold clips; beyond that, deeper and later
// layers are left out, so a crafted file cannot make every change explode.
constexpr int kLayerBudget = 10000;

// One clip of a composition as it will be drawn, built once per composition
// and angle however often that composition is nested.
struct PreparedLayer {
    QVariantMap layer; // "childLayers" is an empty list until children are known
    QString childComposition;
    bool childMulticam = false; // only the children on track childAngle
    int childAngle = 0;
    bool nests = false;
};

// One list of layers waiting to be built: a composition at a depth, possibly
// restricted to the clips of one multicam angle.
struct LayerRequest {
    QString compositionId;
    int depth = 0;
    bool multicam = false;
    int angle = 0;
};

struct BuiltLayer {
    const PreparedLayer* prepared = nullptr;
    int childRequest = -1;
};

class LayerBuilder
{
public:
    explicit LayerBuilder(const Project& project)
        : compositions(readObject(project.document.value("compositions")))
        , mattes(readList(project.document.value("mattes")))
        , language(readText(project.document.value("captionLanguage")))
        , canvasWidth(project.canvasWidth())
        , canvasHeight(project.canvasHeight())
    {
        const QJsonArray assetList = readList(project.document.value("assets"));
        for (const QJsonValue& value : assetList) {
            const QJsonObject asset = value.toObject();
            assets.insert(readText(asset.value("id")), asset);
        }
    }

    QVariantList build(const QString& compositionId, int depth)
    {
        if (depth > kMaxLayerDepth)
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
            const QList<PreparedLayer>& candidates = preparedLayers(request);
            for (const PreparedLayer& layer : candidates) {
                if (budget == 0)
                    break;
                --budget;
                BuiltLayer built{&layer, -1};
                if (layer.nests && request.depth + 1 <= kMaxLayerDepth) {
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
    const QList<PreparedLayer>& preparedLayers(const LayerRequest& request)
    {
        const QString key = (request.multicam ? QString::number(request.angle) : QStringLiteral("*"))
                            + QLatin1Char(':') + request.compositionId;
        const auto found = preparedByKey.find(key);
        if (found != preparedByKey.end())
            return found->second;

        const QJsonObject composition = readObject(compositions.value(request.compositionId));
        const QJsonArray tracks = readList(composition.value("tracks"));
        const QJsonArray clipArray = readList(composition.value("clips"));
        QList<QJsonObject> clips;
        clips.reserve(clipArray.size());
        for (const QJsonValue& value : clipArray)
            clips.append(value.toObject());
        std::stable_sort(clips.begin(), clips.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return readInt(a.value("track"), 0) < readInt(b.value("track"), 0);
        });

        QList<PreparedLayer> layers;
        for (const QJsonObject& clip : std::as_const(clips)) {
            const int track = readInt(clip.value("track"), 0);
            if (track < 0 || track >= tracks.size())
                continue;
            if (!tracks.at(track).toObject().value("visible").toBool(true))
                continue;
            const QString type = readText(clip.value("type"));
            if (type == QLatin1String("audio") || type == QLatin1String("controller"))
                continue;
            if (request.multicam && track != request.angle)
                continue;
            layers.append(prepare(clip, type));
        }
        return preparedByKey.emplace(key, std::move(layers)).first->second;
    }

    PreparedLayer prepare(const QJsonObject& clip, const QString& type) const
    {
        PreparedLayer prepared;
        QVariantMap& layer = prepared.layer;
        layer = clip.toVariantMap();
        layer.remove(QStringLiteral("motionTracks"));
        if (type == QLatin1String("text"))
            layer.insert(QStringLiteral("text"), captionText(clip, language));

        int width = canvasWidth;
        int height = canvasHeight;
        const auto asset = assets.constFind(readText(clip.value("assetId")));
        if (asset != assets.constEnd()) {
            width = readInt(asset->value("width"), canvasWidth);
            height = readInt(asset->value("height"), canvasHeight);
        }
        layer.insert(QStringLiteral("assetWidth"), width);
        layer.insert(QStringLiteral("assetHeight"), height);

        if (clip.contains(QLatin1String("matteId"))) {
            const QString matteId = readText(clip.value("matteId"));
            for (const QJsonValue& value : mattes) {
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
            prepared.nests = true;
            prepared.childComposition = readText(clip.value("compositionId"));
            const QJsonValue multicam = clip.value("multicam");
            if (multicam.isObject()) {
                prepared.childMulticam = true;
                prepared.childAngle = readInt(multicam.toObject().value("angle"), 0);
            }
        }
        return prepared;
    }

    const QJsonObject compositions;
    const QJsonArray mattes;
    const QString language;
    const int canvasWidth;
    const int canvasHeight;
    QHash<QString, QJsonObject> assets;
    std::map<QString, QList<PreparedLayer>> preparedByKey; // node-based: entries never move
};

} // namespace

QVariantList Project::layers(const QString& compositionId, int depth) const
{
    return LayerBuilder(*this).build(compositionId, depth);
}

void Project::syncModels()
{
    layerModel.setRows(layers(currentComposition, 0));
    clipModel.setRows(readList(composition().value("clips")).toVariantList());
}

QVariantList Project::assets() const
{
    return readList(document.value("assets")).toVariantList();
}

QVariantList Project::clips() const
{
    return readList(composition().value("clips")).toVariantList();
}

QVariantList Project::tracks() const
{
    return readList(composition().value("tracks")).toVariantList();
}

QVariantList Project::compositions() const
{
    QVariantList entries;
    const QJsonObject all = readObject(document.value("compositions"));
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        entries.append(QVariantMap{
            {QStringLiteral("id"), it.key()},
            {QStringLiteral("name"), readText(it.value().toObject().value("name"))},
        });
    }
    return entries;
}

QVariantList Project::renderLayers() const
{
    return layers(currentComposition, 0);
}

} // namespace Studio
