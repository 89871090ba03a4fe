#pragma once

// A readable comparison of two JSON values: a list of differences, each with a
// path of Japanese labels, the value before, the value after and its kind. It
// knows documents only through its label table, so it serves the image
// editor's documents as well as ours. Pure.

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QVariantList>

namespace Vornhelm {

// At most this many differences are listed, then one closing "info" entry.
inline constexpr int kMaxDiffEntries = 400;

// The differences from before to after, in the order of the walk: entries with
// "path", "before", "after" and "kind" ("added", "removed", "changed", "info").
QVariantList jsonDiff(const QJsonValue& before, const QJsonValue& after);

// Appends one entry unless the list is full; an undefined value is absent.
void diffEntry(QVariantList& entries, const QString& path, const QJsonValue& before, const QJsonValue& after);

// The display text of a value: "なし" when absent, a string's first 160
// characters, "項目 N 件" for objects and arrays, "有効"/"無効", numbers with
// six significant digits.
QString diffValueText(const QJsonValue& value);

// Every element is an object with a non-empty string "id", and no two share one.
bool hasUniqueIds(const QJsonArray& array);

} // namespace Vornhelm
