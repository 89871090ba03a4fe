#pragma once

// A range of an asset's source, marked in seconds, as the timeline places it.
// Pure.

#include <QJsonObject>

#include <cmath>
#include <utility>

namespace Studio {

// Whether [inSeconds, outSeconds] can be placed from asset at fps: the asset
// exists, both ends are finite, the range starts at 0 or later, is at least one
// frame long and, unless the asset is an image, ends no more than 0.001 s past
// the asset's "duration".
bool isPlaceableSourceRange(const QJsonObject& asset, double inSeconds, double outSeconds, double fps);

// The range's length in whole frames: rounded half away from zero, at least 1.
int sourceRangeFrames(double inSeconds, double outSeconds, double fps);

// The source seconds [from, to) a clip shows: from its "sourceIn" (0 when
// absent) for "speed" (1) x "duration" / fps seconds. A time remap is not
// considered.
std::pair<double, double> clipSourceRange(const QJsonObject& clip, double fps);

// The timeline frame at which the clip shows the source second: its "start" +
// round((seconds - "sourceIn") x fps / "speed"), halves away from zero.
double sourceTimeToFrame(const QJsonObject& clip, double seconds, double fps);

// The same rule over a clip's timing already read: for many times of one clip.
struct ClipTiming {
    double start = 0;
    double sourceIn = 0;
    double speed = 1;

    explicit ClipTiming(const QJsonObject& clip);
    double frameOf(double seconds, double fps) const { return start + std::round((seconds - sourceIn) * fps / speed); }
};

} // namespace Studio
