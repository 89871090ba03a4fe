/*
 * Walks two JSON trees side by side and appends an entry where they part. compare is the hub:
 * equal values end a branch, two objects go to compareObjects, two arrays go to compareArrays, and
 * both call it again one level deeper; whatever is left goes to diffEntry. The whole walk shares
 * one entries list, and its size is what stops the walk at the limit. An undefined QJsonValue
 * stands for a side that has nothing there, which is how additions and removals reach diffEntry.
 */
#include "workspace/jsondiff.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace Vornhelm {
namespace {

// Bounds the recursion, with the root at depth 0. Two containers that still differ at depth 20 are
// not opened; they become one entry that shows just their item counts.
constexpr int kMaxDepth = 20;
constexpr int kMaxNameLength = 80;
// Cuts the displayed text, not the comparison: strings that differ only after character 160 still
// produce an entry.
constexpr int kMaxTextLength = 160;
const QString kSeparator = QStringLiteral(" / ");

const QHash<QString, QString>& labels()
{
    // Built once, on the first call. compareObjects passes the key itself as the fallback, so a
    // key without a label appears in the path as it is.
    static const QHash<QString, QString> table = {
        {"layers", "レイヤー"},   {"clips", "クリップ"},       {"tracks", "トラック"},
        {"compositions", "シーケンス"}, {"assets", "素材"},     {"name", "名前"},
        {"text", "文章"},         {"params", "設定"},           {"image", "画像"},
        {"mask", "マスク"},       {"source", "元画像"},         {"start", "開始"},
        {"duration", "長さ"},     {"opacity", "不透明度"},     {"visible", "表示"},
        {"locked", "ロック"},     {"blend", "描画モード"},     {"width", "幅"},
        {"height", "高さ"},       {"translations", "言語別字幕"}, {"speakers", "話者"},
        {"guides", "ガイド"},     {"artboards", "アートボード"},
    };
    return table;
}

QString childPath(const QString& path, const QString& name)
{
    // The root path is empty, so a top-level name gets no leading separator: "レイヤー" first, then
    // "レイヤー / クリップ" one level down.
    return path.isEmpty() ? name : path + kSeparator + name;
}

QString elementName(const QJsonObject& element, const QString& id)
{
    const QJsonValue name = element.value("name");
    return (name.isString() ? name.toString() : id).left(kMaxNameLength);
}

void compare(QVariantList& entries, const QString& path, const QJsonValue& before, const QJsonValue& after,
             int depth);

void compareObjects(QVariantList& entries, const QString& path, const QJsonObject& before,
                    const QJsonObject& after, int depth)
{
    // The keys of before come first, then those found only in after. value() gives undefined for a
    // missing key, so such a key ends up as added or removed.
    QStringList keys = before.keys();
    const QStringList afterKeys = after.keys();
    for (const QString& key : afterKeys) {
        if (!before.contains(key))
            keys.append(key);
    }
    for (const QString& key : keys) {
        compare(entries, childPath(path, labels().value(key, key)), before.value(key), after.value(key),
                depth + 1);
    }
}

void compareArrays(QVariantList& entries, const QString& path, const QJsonArray& before, const QJsonArray& after,
                   int depth)
{
    // Matching by id works only if ids are unique on both sides; otherwise elements are paired by
    // position, where one insertion at the front can make all later elements look changed. An
    // empty array passes the test, so [] against elements with ids is still matched by id.
    if (!hasUniqueIds(before) || !hasUniqueIds(after)) {
        const qsizetype count = std::max(before.size(), after.size());
        for (qsizetype i = 0; i < count; ++i) {
            // Positions are shown from 1. With two elements before and three after, the last round
            // compares undefined with the third and reports path "3" as added.
            compare(entries, childPath(path, QString::number(i + 1)), i < before.size() ? before.at(i) : QJsonValue(QJsonValue::Undefined),
                    i < after.size() ? after.at(i) : QJsonValue(QJsonValue::Undefined), depth + 1);
        }
        return;
    }

    QStringList beforeIds;
    QStringList afterIds;
    QHash<QString, QJsonObject> beforeById;
    QHash<QString, QJsonObject> afterById;
    for (const QJsonValue& value : before) {
        const QJsonObject element = value.toObject();
        beforeIds.append(element.value("id").toString());
        beforeById.insert(beforeIds.constLast(), element);
    }
    for (const QJsonValue& value : after) {
        const QJsonObject element = value.toObject();
        afterIds.append(element.value("id").toString());
        afterById.insert(afterIds.constLast(), element);
    }
    // Old order first, then new elements: ids a, b before and c, a after are visited as a, b, c.
    QStringList visit = beforeIds;
    for (const QString& id : std::as_const(afterIds)) {
        if (!beforeById.contains(id))
            visit.append(id);
    }
    for (const QString& id : std::as_const(visit)) {
        const auto old = beforeById.constFind(id);
        const auto now = afterById.constFind(id);
        // The newer side names the element, so a renamed one is listed under its new name; a
        // removed one has only its old name.
        const QString name = elementName(now != afterById.constEnd() ? *now : *old, id);
        compare(entries, childPath(path, name),
                old != beforeById.constEnd() ? QJsonValue(*old) : QJsonValue(QJsonValue::Undefined),
                now != afterById.constEnd() ? QJsonValue(*now) : QJsonValue(QJsonValue::Undefined), depth + 1);
    }
    const QSet<QString> beforeSet(beforeIds.cbegin(), beforeIds.cend());
    const QSet<QString> afterSet(afterIds.cbegin(), afterIds.cend());
    // A pure reordering leaves no difference between matched elements, so it needs an entry of its
    // own: a, b against b, a gives one. When an element was added or removed the sets differ, and
    // the shifted order is not reported as well.
    if (beforeIds != afterIds && beforeSet == afterSet && entries.size() < kMaxDiffEntries) {
        entries.append(QVariantMap{
            {"path", path + kSeparator + QStringLiteral("順序")},
            {"before", beforeIds.join(QStringLiteral(", "))},
            {"after", afterIds.join(QStringLiteral(", "))},
            {"kind", QStringLiteral("changed")},
        });
    }
}

void compare(QVariantList& entries, const QString& path, const QJsonValue& before, const QJsonValue& after,
             int depth)
{
    // Leaving here on a full list also ends the loops above quickly, since their remaining calls
    // return at once.
    if (before == after || entries.size() >= kMaxDiffEntries)
        return;
    if (depth < kMaxDepth && before.isObject() && after.isObject()) {
        compareObjects(entries, path, before.toObject(), after.toObject(), depth);
        return;
    }
    if (depth < kMaxDepth && before.isArray() && after.isArray()) {
        compareArrays(entries, path, before.toArray(), after.toArray(), depth);
        return;
    }
    // Reached by plain values, by values of different types, by a side that is undefined and by
    // containers at the depth limit.
    diffEntry(entries, path, before, after);
}

} // namespace

bool hasUniqueIds(const QJsonArray& array)
{
    QSet<QString> seen;
    for (const QJsonValue& value : array) {
        const QJsonValue id = value.toObject().value("id");
        if (!value.isObject() || !id.isString() || id.toString().isEmpty() || seen.contains(id.toString()))
            return false;
        seen.insert(id.toString());
    }
    return true;
}

QString diffValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QStringLiteral("なし");
    case QJsonValue::String:
        return value.toString().left(kMaxTextLength);
    case QJsonValue::Object:
        return QStringLiteral("項目 %1 件").arg(value.toObject().size());
    case QJsonValue::Array:
        return QStringLiteral("項目 %1 件").arg(value.toArray().size());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("有効") : QStringLiteral("無効");
    case QJsonValue::Null:
    case QJsonValue::Double:
        break;
    }
    // 'g' switches to exponents for large values: 1234567 becomes "1.23457e+06".
    return QString::number(value.toDouble(), 'g', 6);
}

void diffEntry(QVariantList& entries, const QString& path, const QJsonValue& before, const QJsonValue& after)
{
    // Callable from outside the walk, so the limit is checked here too and does not rest on
    // compare.
    if (entries.size() >= kMaxDiffEntries)
        return;
    const QString kind = before.isUndefined()  ? QStringLiteral("added")
                         : after.isUndefined() ? QStringLiteral("removed")
                                               : QStringLiteral("changed");
    entries.append(QVariantMap{
        {"path", path},
        {"before", diffValueText(before)},
        {"after", diffValueText(after)},
        {"kind", kind},
    });
}

QVariantList jsonDiff(const QJsonValue& before, const QJsonValue& after)
{
    QVariantList entries;
    compare(entries, QString(), before, after, 0);
    // The closing entry goes in directly, because diffEntry refuses a full list; the result then
    // has 401 entries.
    if (entries.size() >= kMaxDiffEntries) {
        entries.append(QVariantMap{
            {"path", QStringLiteral("変更が多いため先頭400件を表示しています")},
            {"before", QString()},
            {"after", QString()},
            {"kind", QStringLiteral("info")},
        });
    }
    return entries;
}

} // namespace Vornhelm
