#include "document/matterules.h"
#include "document/validation.h"

#include "document/jsonread.h"

#include <cmath>

namespace Studio {
namespace {

using json::readNumber;
using json::readObject;
using json::readText;

using validation::fail;

} // namespace

bool validateMattes(const QJsonArray& mattes, QSet<QString>* ids, QString* error)
{
    if (mattes.size() > kMaxMattes)
        return fail(error, "人物マスクが多すぎます");
    for (const QJsonValue& value : mattes) {
        const QJsonObject matte = readObject(value);
        const QString id = readText(matte.value("id"));
        if (id.isEmpty() || ids->contains(id) || readText(matte.value("path")).isEmpty()
            || !(readNumber(matte.value("end"), 0) > readNumber(matte.value("start"), 0)))
            return fail(error, "人物マスクの設定が不正です");
        ids->insert(id);
    }
    return true;
}

bool validateClipMatteId(const QJsonObject& clip, const QSet<QString>& matteIds, QString* error)
{
    if (clip.contains(QLatin1String("matteId")) && !matteIds.contains(readText(clip.value("matteId"))))
        return fail(error, "人物マスクの参照先がありません");
    return true;
}

bool validateClipMatteMode(const QJsonObject& clip, QString* error)
{
    if (!clip.contains(QLatin1String("matteMode")))
        return true;
    const QString mode = readText(clip.value("matteMode"));
    if (mode != QLatin1String("person") && mode != QLatin1String("background"))
        return fail(error, "人物マスクの設定が不正です");
    return true;
}

QSet<QString> videoAssetIds(const QJsonArray& assets)
{
    QSet<QString> ids;
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = readObject(value);
        const QJsonValue id = asset.value("id");
        if (id.isString() && asset.value("type") == QJsonValue(QStringLiteral("video")))
            ids.insert(id.toString());
    }
    return ids;
}

bool validateRemoval(const QJsonObject& clip, const QSet<QString>& videoAssets, QString* error)
{
    if (!clip.contains(QLatin1String("removal")))
        return true;
    const QJsonObject removal = readObject(clip.value("removal"));
    const QJsonValue assetId = removal.value("assetId");
    const double start = readNumber(removal.value("start"), -1);
    const double end = readNumber(removal.value("end"), -1);
    const double fps = readNumber(removal.value("fps"), 0);
    if (!assetId.isString() || !videoAssets.contains(assetId.toString())
        || readText(clip.value("type")) != QLatin1String("video") || !std::isfinite(start) || !std::isfinite(end)
        || !std::isfinite(fps) || start < 0 || !(start < end) || end > 1e8 || !(fps > 0) || fps > 1200)
        return fail(error, "物体消去の設定が不正です");
    return true;
}

} // namespace Studio
