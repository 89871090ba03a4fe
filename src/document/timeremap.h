#pragma once

// Document rule for a clip's "timeRemap" points. Pure: no project header.

#include <QJsonObject>
#include <QString>
#include <QVariantList>

namespace Studio {

constexpr int kMinRemapPoints = 2;
constexpr int kMaxRemapPoints = 128;

// True when the clip has no "timeRemap" or a well-formed one for a source of
// assetSeconds at the project rate fps; otherwise writes the fault's message
// (when error is not null) and returns false.
bool validateTimeRemap(const QJsonObject& clip, double assetSeconds, double fps, QString* error);

// Writes clip-relative points ({frame, seconds}, frame 0..the clip's duration)
// into the clip's "timeRemap" on its animation time base, and checks the curve
// as the document does. False with the fault's message in error when refused;
// the clip's curve is then unspecified.
bool normalizeTimeRemap(QJsonObject& clip, const QVariantList& points, double assetSeconds, double fps,
                        QString* error);

} // namespace Studio
