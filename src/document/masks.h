#pragma once

// Document rules of a clip's Bézier masks and their track link. Pure: no
// project header.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace Studio {

constexpr int kMaxMasksPerClip = 4;
constexpr int kMaxMaskKeys = 500;

// A point list: 3 to 64 points, each [x, y, inDx, inDy, outDx, outDy] of six
// finite numbers within [-4, 5].
bool isValidMaskPoints(const QJsonArray& points);

// Tests a clip's "maskTrack" and "masks" in their fixed order; on the first
// fault writes its message (when error is not null) and returns false.
bool validateClipMasks(const QJsonObject& clip, QString* error);

} // namespace Studio
