#pragma once

// Document rules of person mattes and object-removal results. Pure: no project
// header. Each returns false with its fixed message (when error is not null).

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace Studio {

constexpr int kMaxMattes = 500;

// The document's "mattes": at most 500, each with a new non-empty "id", a
// non-empty "path" and an "end" after "start". Valid ids are added to ids.
bool validateMattes(const QJsonArray& mattes, QSet<QString>* ids, QString* error);

// A clip "matteId", when present, names a matte of matteIds.
bool validateClipMatteId(const QJsonObject& clip, const QSet<QString>& matteIds, QString* error);

// A clip "matteMode", when present, is "person" or "background".
bool validateClipMatteMode(const QJsonObject& clip, QString* error);

// The ids of the document's assets whose "type" is "video".
QSet<QString> videoAssetIds(const QJsonArray& assets);

// A clip "removal", when present: only on a video clip, naming a video asset,
// with 0 <= start < end <= 1e8 and 0 < fps <= 1200.
bool validateRemoval(const QJsonObject& clip, const QSet<QString>& videoAssets, QString* error);

} // namespace Studio
