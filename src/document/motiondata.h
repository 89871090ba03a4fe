#pragma once

// Motion tracks stored in clips, and the document check over every track,
// follow binding and privacy region. Pure: no project header.

#include <QJsonObject>
#include <QString>

namespace Studio {

constexpr int kMaxMotionTracksPerClip = 16;
constexpr int kMaxSamplesPerTrack = 36000;
constexpr int kMaxSamplesPerProject = 120000;

// Checks every clip's "motionTracks" (limits per clip, per track and for the
// whole project), "follow" and "privacy". On the first fault writes its
// message (when error is not null) and returns false.
bool validateMotionData(const QJsonObject& document, QString* error);
// The same check of one clip, with the samples of the clips before it in total.
// A clip without "motionTracks", "follow" and "privacy" always passes it.
bool validateClipMotionData(const QJsonObject& clip, qint64* total, QString* error);

} // namespace Studio
