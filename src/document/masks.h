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
// The preset shape of a kind: "ellipse" a circle of radius 0.3 around the
// centre, every other kind the rectangle from 0.2 to 0.8; four points each,
// clockwise on screen.
QJsonArray maskPreset(const QString& kind);

// A mask's shape at a clip-local frame: its "points" without keys; else the
// first key's shape up to it, the last key's from it on, and in between the
// two keys around the frame blended number by number (held at the earlier key
// when their point counts differ).
QJsonArray maskShapeAt(const QJsonObject& mask, double localFrame);

bool validateClipMasks(const QJsonObject& clip, QString* error);

} // namespace Studio
