/*
 * Checks the matte list and the matte and removal settings of a clip. The clip checks depend on
 * sets gathered beforehand: validateMattes fills the matte ids for validateClipMatteId, and
 * videoAssetIds collects the assets validateRemoval may name. Settings absent from a clip pass,
 * and the first fault ends a check.
 */
#include "document/matterules.h"
#include "document/validation.h"

#include "document/assetview.h"
#include "document/clipview.h"
#include "document/jsonread.h"
#include "document/matteview.h"

#include <cmath>

namespace Studio {
namespace {

using json::readObject;

using validation::fail;

} // namespace

bool validateMattes(const QJsonArray& mattes, QSet<QString>* ids, QString* error)
{
    if (mattes.size() > kMaxMattes)
        return fail(error, "人物マスクが多すぎます");
    for (const QJsonValue& value : mattes) {
        const QJsonObject record = readObject(value);
        const MatteView matte(record);
        const QString id = matte.id();
        // The negated comparison also refuses an empty span: a matte lacking both times reads as 0
        // to 0 and fails. Ids are compared with those already collected, so a repeated id fails at
        // its second entry.
        if (id.isEmpty() || ids->contains(id) || matte.path().isEmpty() || !(matte.end() > matte.start()))
            return fail(error, "人物マスクの設定が不正です");
        ids->insert(id);
    }
    return true;
}

bool validateClipMatteId(const QJsonObject& clip, const QSet<QString>& matteIds, QString* error)
{
    // Presence is tested apart from the value, so a clip without the member passes while a stored
    // id missing from the set is refused.
    if (ClipView(clip).hasMatteId() && !matteIds.contains(ClipView(clip).matteId()))
        return fail(error, "人物マスクの参照先がありません");
    return true;
}

bool validateClipMatteMode(const QJsonObject& clip, QString* error)
{
    if (!ClipView(clip).hasMatteMode())
        return true;
    const QString mode = ClipView(clip).matteMode();
    if (mode != QLatin1String("person") && mode != QLatin1String("background"))
        return fail(error, "人物マスクの設定が不正です");
    return true;
}

QSet<QString> videoAssetIds(const QJsonArray& assets)
{
    QSet<QString> ids;
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = readObject(value);
        // The raw value is kept so that an id which is not a string is skipped instead of being
        // read as empty text.
        const QJsonValue id = asset.value(AssetView::kId);
        if (id.isString() && asset.value(AssetView::kType) == QJsonValue(QStringLiteral("video")))
            ids.insert(id.toString());
    }
    return ids;
}

bool validateRemoval(const QJsonObject& clip, const QSet<QString>& videoAssets, QString* error)
{
    const ClipView view(clip);
    if (!view.hasRemoval())
        return true;
    const QJsonObject record = view.removal();
    const RemovalView removal(record);
    const QJsonValue assetId = removal.assetId();
    // The fallbacks lie outside the accepted ranges, so a missing start, end or fps fails the test
    // below without a separate presence check.
    const double start = removal.start(-1);
    const double end = removal.end(-1);
    const double fps = removal.fps(0);
    // The strict comparison refuses a span of no length: start 2 with end 2 fails, while start 0
    // with end 2 passes. The clip must itself be a video, even when the named asset is one.
    if (!assetId.isString() || !videoAssets.contains(assetId.toString())
        || view.type() != QLatin1String("video") || !std::isfinite(start) || !std::isfinite(end)
        || !std::isfinite(fps) || start < 0 || !(start < end) || end > 1e8 || !(fps > 0) || fps > 1200)
        return fail(error, "物体消去の設定が不正です");
    return true;
}

} // namespace Studio
