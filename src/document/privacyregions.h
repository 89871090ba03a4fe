#pragma once

// Privacy regions (mosaic, blur, fill) of a clip. Pure: no project header.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace Studio {

constexpr int kMaxPrivacyRegions = 8;

// Checks a clip's "privacy" list: at most 8 regions, only on video, image and
// composition clips, each region's keys within their ranges and a "trackId"
// that is empty or names one of the clip's motion tracks.
bool validatePrivacy(const QJsonObject& clip, QString* error);

// One region as the grade effect draws it: the box (x, y, w, h) with the
// region's style (1 mosaic, 2 blur, 3 fill), shape (1 ellipse, 0 rectangle),
// strength, feather and colour ("#000000" when it has none).
QJsonObject privacyRegion(const QJsonObject& region, double x, double y, double w, double h);

// The regions of clip drawn at a timeline frame, in stored order: fixed ones
// at their box, tracked ones at the box of the stored clip's track (grown by
// their padding) at the source second the clip shows. Disabled regions and
// tracked ones without a box at this frame are left out.
QJsonArray evaluatePrivacy(const QJsonObject& document, const QJsonObject& clip, double frame);

} // namespace Studio
