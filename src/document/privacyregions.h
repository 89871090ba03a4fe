#pragma once

// Privacy regions (mosaic, blur, fill) of a clip. Pure: no project header.

#include <QJsonObject>
#include <QString>

namespace Studio {

constexpr int kMaxPrivacyRegions = 8;

// Checks a clip's "privacy" list: at most 8 regions, only on video, image and
// composition clips, each region's keys within their ranges and a "trackId"
// that is empty or names one of the clip's motion tracks.
bool validatePrivacy(const QJsonObject& clip, QString* error);

} // namespace Studio
