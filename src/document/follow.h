#pragma once

// Reading a motion track at a source time, and follow: a clip that rides a
// tracked object. Pure: no project header; only reads what it is given.

#include <QJsonObject>
#include <QVariantMap>

#include <optional>

namespace Studio {

// A tracked box in fractions of the source picture: centre, width, height.
struct TrackBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A track's "samples" (rising times) read at source time v, or nothing: before
// the first sample (beyond 1e-7 s), at or after "sourceEnd", or on a lost
// sample (with hold, the nearest valid sample before it counts instead, never
// blended). Each sample's box is the mean over a window of up to `smoothing`
// valid neighbours on each side, stopping at the first lost one; between two
// valid samples the two windows are blended linearly by time.
std::optional<TrackBox> sampleTrack(const QJsonObject& track, double v, bool hold, int smoothing);

// For a clip with a non-empty "follow": moves the sample's "x" and "y" to the
// followed point as the source clip shows it on the canvas (its fit, its own
// keyframed x, y, scale and rotation) plus the binding's offset minus its
// reference. When the source clip, its track, its asset or a tracked point at
// this frame is missing, sets "opacity" to 0 and changes nothing else.
void applyFollow(const QJsonObject& document, const QJsonObject& clip, double frame, QVariantMap& sample);

} // namespace Studio
