#pragma once

// Document rule for a clip's "timeRemap" points. Pure: no project header.

#include <QJsonObject>
#include <QString>

namespace Studio {

constexpr int kMinRemapPoints = 2;
constexpr int kMaxRemapPoints = 128;

// True when the clip has no "timeRemap" or a well-formed one for a source of
// assetSeconds at the project rate fps; otherwise writes the fault's message
// (when error is not null) and returns false.
bool validateTimeRemap(const QJsonObject& clip, double assetSeconds, double fps, QString* error);

} // namespace Studio
