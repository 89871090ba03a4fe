#pragma once

// Clip time: which source second a clip shows at a timeline frame, the pieces
// of a clip's range between its time-remap points, the clamp that keeps a
// remapped video clip inside its file, and the asset lookup. Pure: no project
// header; all members are read with the document's reading rules.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace Studio {

// One piece of a clip's range: timeline frames from..to (from < to) and the
// source seconds shown at both ends.
struct RemapSegment {
    double fromFrame = 0;
    double toFrame = 0;
    double sourceFrom = 0;
    double sourceTo = 0;
};

// Source seconds at a timeline frame: through "sourceIn" and "speed", or, with a
// non-empty "timeRemap", linearly between the points around the clip-local frame.
double clipSourceTime(const QJsonObject& clip, double frame, double fps);

// The seconds a time curve of {"frame", "seconds"} points, in rising frames,
// gives at a clip-local frame: linear between the points around it, the first
// point's before the first and the last point's after the last; 0 with none.
double remapSeconds(const QJsonArray& points, double local);

// The range from..to cut at every remap point strictly inside it, in stored
// order; pairs that do not rise give nothing.
QList<RemapSegment> timeRemapSegments(const QJsonObject& clip, double fromFrame, double toFrame, double fps);

// For a remapped video clip of an asset with a known length: the seconds
// limited to [0, duration - 1/fps]; every other clip: unchanged.
double clampRemappedSourceTime(const QJsonObject& document, const QJsonObject& clip, double seconds);

// The document's frame rate: "fpsNumerator" (30 when missing) over
// "fpsDenominator" (a value below 2, or none, counts as 1).
double documentFps(const QJsonObject& document);

// The media seconds a clip shows at a timeline frame: its source time through
// speed or time remap at the document's rate, clamped as remapped video is.
double shownSourceTime(const QJsonObject& document, const QJsonObject& clip, double frame);

// A clip's in point after a trim of its left edge: where the edge lands, the
// "sourceIn" that keeps the frames after it showing what they showed, and the
// length and "animationOffset" that keep its right edge and its keys where
// they were on the timeline.
struct TrimmedIn {
    double start = 0;
    double sourceIn = 0;
    double duration = 0;
    double animationOffset = 0;
};

// The left edge of clip moved to wantedStart, held where a trim can take it: no
// further back than the source before the clip reaches ("sourceIn" at "speed"),
// frame 0 for clips that show no source range (titles, shapes, time-remapped
// clips), and at least one frame short of the clip's end. Video, audio and
// composition clips move their "sourceIn" with the edge, never below 0.
TrimmedIn trimmedIn(const QJsonObject& clip, double wantedStart, double fps);

// The first entry of "assets" whose "id" equals id exactly, or an empty object.
QJsonObject assetById(const QJsonObject& document, const QString& id);

} // namespace Studio
