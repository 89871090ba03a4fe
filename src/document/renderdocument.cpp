#include "document/renderdocument.h"

#include "document/cliptime.h"
#include "document/jsonread.h"
#include "document/limits.h"
#include "document/lookups.h"
#include "document/params.h"
#include "document/validate.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace Studio {
namespace {

using json::readInt;
using json::readList;
using json::readNumber;
using json::readObject;
using json::readText;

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
    const QString range = options.value(QStringLiteral("range"), QStringLiteral("all")).toString();
    if (range == QLatin1String("all")) {
        *start = 0;
        *end = length;
    } else if (range == QLatin1String("selection")) {
        *start = std::numeric_limits<int>::max();
        *end = 0;
        const QJsonArray clips = readList(composition.value("clips"));
        for (const QJsonValue& value : clips) {
            const QJsonObject clip = readObject(value);
            if (!selectedIds.contains(readText(clip.value("id"))))
                continue;
            const int clipStart = readInt(clip.value("start"), 0);
            *start = std::min(*start, clipStart);
            *end = std::max(*end, clipStart + readInt(clip.value("duration"), 0));
        }
    } else if (range == QLatin1String("custom")) {
        *start = options.value(QStringLiteral("start")).toInt();
        *end = options.value(QStringLiteral("end")).toInt();
    } else {
        return fail(error, QString::fromUtf16(renderRangeWordError));
    }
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
    visited->append(id);
    const QJsonArray clips = readList(readObject(compositions.value(id)).value("clips"));
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = readObject(value);
        if (readText(clip.value("type")) == QLatin1String("composition"))
            collect(compositions, readText(clip.value("compositionId")), visited);
    }
}

// The main composition of a new document, playing compositionId from start
// for end - start frames through one composition clip.
QJsonObject wrapperComposition(const QString& compositionId, int start, int end, double fps)
{
    QJsonObject wrapper = readObject(readObject(defaultDocument().value("compositions")).value("main"));
    wrapper["duration"] = end - start;
    wrapper["clips"] = QJsonArray{QJsonObject{
        {"id", newId()},
        {"type", "composition"},
        {"name", QStringLiteral("書き出し範囲")},
        {"compositionId", exportId(compositionId)},
        {"start", 0},
        {"duration", end - start},
        {"sourceIn", double(start) / fps},
        {"speed", 1.0},
        {"track", 0},
        {"params", defaultParams()},
    }};
    return wrapper;
}

void addUsed(const QJsonObject& document, const QJsonObject& compositions, const QString& id, double from,
             double to, int depth, QSet<QString>* used, QSet<QString>* lutIds)
{
    if (depth > kMaxNestingDepth)
        return;
    const double fps = documentFps(document);
    const QJsonArray clips = readList(readObject(compositions.value(id)).value("clips"));
    for (const QJsonValue& value : clips) {
        const QJsonObject clip = readObject(value);
        const double clipStart = readInt(clip.value("start"), 0) / fps;
        const double clipEnd = std::min(to, clipStart + readInt(clip.value("duration"), 0) / fps);
        const double low = std::max(clipStart, from);
        if (!(low < clipEnd))
            continue;
        const QString lutId = readText(clip.value("lutId"));
        if (lutIds && !lutId.isEmpty())
            lutIds->insert(lutId);

        const double s = clipSourceTime(clip, low * fps, fps);
        double least = s;
        double greatest = s;
        for (const RemapSegment& piece : timeRemapSegments(clip, low * fps, clipEnd * fps, fps)) {
            least = std::min({least, piece.sourceFrom, piece.sourceTo});
            greatest = std::max({greatest, piece.sourceFrom, piece.sourceTo});
        }
        const double a = clampRemappedSourceTime(document, clip, least);
        const double b = clampRemappedSourceTime(document, clip, greatest);

        if (readText(clip.value("type")) == QLatin1String("composition")) {
            addUsed(document, compositions, readText(clip.value("compositionId")), a, b, depth + 1, used, lutIds);
            continue;
        }
        const QString assetId = readText(clip.value("assetId"));
        if (!assetId.isEmpty())
            used->insert(assetId);
        const QJsonObject removal = readObject(clip.value("removal"));
        const QString removalAsset = readText(removal.value("assetId"));
        if (!removal.isEmpty() && !removalAsset.isEmpty() && readNumber(removal.value("end"), 0) > a
            && !(readNumber(removal.value("start"), 0) > b))
            used->insert(removalAsset);
    }
}

} // namespace

QJsonObject renderDocument(const QJsonObject& document, const QString& compositionId,
                           const QStringList& selectedIds, const QVariantMap& options, QString* error)
{
    const QJsonObject projectCompositions = readObject(document.value("compositions"));
    const QJsonObject current = readObject(projectCompositions.value(compositionId));
    const int length = current.value("duration").toInt(360);

    int start = 0;
    int end = 0;
    if (!exportRange(current, length, selectedIds, options, &start, &end, error))
        return {};

    QStringList visited;
    collect(projectCompositions, compositionId, &visited);

    QJsonObject compositions;
    QSet<QString> usedIds;
    for (const QString& id : std::as_const(visited)) {
        QJsonObject copy = readObject(projectCompositions.value(id));
        copy["id"] = exportId(id);
        QJsonArray clips = readList(copy.value("clips"));
        for (qsizetype i = 0; i < clips.size(); ++i) {
            QJsonObject clip = readObject(clips.at(i));
            if (readText(clip.value("type")) == QLatin1String("composition")) {
                clip["compositionId"] = exportId(readText(clip.value("compositionId")));
                clips[i] = clip;
            }
            const QString assetId = readText(clip.value("assetId"));
            if (!assetId.isEmpty())
                usedIds.insert(assetId);
            if (clip.contains(QLatin1String("removal"))) {
                const QString removalAsset = readText(readObject(clip.value("removal")).value("assetId"));
                if (!removalAsset.isEmpty())
                    usedIds.insert(removalAsset);
            }
        }
        if (copy.contains(QLatin1String("clips")))
            copy["clips"] = clips;
        compositions[exportId(id)] = copy;
    }

    if (start == 0 && end == length) {
        QJsonObject root = compositions.take(exportId(compositionId)).toObject();
        root["id"] = QStringLiteral("main");
        compositions["main"] = root;
    } else {
        compositions["main"] = wrapperComposition(compositionId, start, end, documentFps(document));
    }

    QJsonArray assets;
    const QJsonArray projectAssets = readList(document.value("assets"));
    for (const QJsonValue& value : projectAssets) {
        if (usedIds.contains(readText(readObject(value).value("id"))))
            assets.append(value);
    }

    QJsonObject result = document;
    result["compositions"] = compositions;
    result["assets"] = assets;
    if (!validateDocument(result, error))
        return {};
    return result;
}

QSet<QString> usedAssets(const QJsonObject& document, QSet<QString>* lutIds)
{
    const QJsonObject compositions = readObject(document.value("compositions"));
    const double duration = readInt(readObject(compositions.value("main")).value("duration"), 0);
    QSet<QString> used;
    addUsed(document, compositions, QStringLiteral("main"), 0, duration / documentFps(document), 0, &used, lutIds);
    return used;
}

} // namespace Studio
