#pragma once

// Document rules of imported LUTs and colour match. Pure: no project header.
// Each returns false with its fixed message (when error is not null).

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace Studio {

constexpr int kMaxLuts = 200;

// The document's "luts": at most 200, each with a new non-empty "id" and a
// non-empty "path". Valid ids are added to ids.
bool validateLuts(const QJsonArray& luts, QSet<QString>* ids, QString* error);

// A clip "lutId", when present, names a LUT of lutIds (the empty text never does).
bool validateClipLutId(const QJsonObject& clip, const QSet<QString>& lutIds, QString* error);

// A clip "colorMatch", when present: six finite numbers, gains 0.2..5 then
// offsets -1..1.
bool validateColorMatch(const QJsonObject& clip, QString* error);

} // namespace Studio
