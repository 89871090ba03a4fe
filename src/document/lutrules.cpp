/*
 * Checks the LUT list, a clip's reference into it and a clip's colour match, stopping at the first
 * fault. validateLuts has to run first, because the id set it fills is what validateClipLutId
 * looks in.
 */
#include "document/lutrules.h"
#include "document/validation.h"

#include "document/clipview.h"
#include "document/jsonread.h"

#include <cmath>

namespace Studio {
namespace {

using json::readObject;
using json::readText;

using validation::fail;

} // namespace

bool validateLuts(const QJsonArray& luts, QSet<QString>* ids, QString* error)
{
    if (luts.size() > kMaxLuts)
        return fail(error, "LUTが多すぎます");
    for (const QJsonValue& value : luts) {
        const QJsonObject lut = readObject(value);
        const QString id = readText(lut.value("id"));
        // Testing ids before inserting catches duplicates, including ids the caller had already
        // put in the set. After a failure the set still holds the entries accepted earlier.
        if (id.isEmpty() || ids->contains(id) || readText(lut.value("path")).isEmpty())
            return fail(error, "LUTの設定が不正です");
        ids->insert(id);
    }
    return true;
}

bool validateClipLutId(const QJsonObject& clip, const QSet<QString>& lutIds, QString* error)
{
    if (clip.contains(ClipView::kLutId) && !lutIds.contains(ClipView(clip).lutId()))
        return fail(error, "LUTの参照先がありません");
    return true;
}

bool validateColorMatch(const QJsonObject& clip, QString* error)
{
    if (!clip.contains(ClipView::kColorMatch))
        return true;
    const QJsonArray values = json::readList(clip.value(ClipView::kColorMatch));
    if (values.size() != 6)
        return fail(error, "色合わせの設定が不正です");
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QJsonValue value = values.at(i);
        const double v = value.toDouble();
        const bool inRange = i < 3 ? (v >= 0.2 && v <= 5) : (v >= -1 && v <= 1);
        if (!value.isDouble() || !std::isfinite(v) || !inRange)
            return fail(error, "色合わせの設定が不正です");
    }
    return true;
}

} // namespace Studio
