#pragma once

// The ffmpeg command lines of the media tasks, built apart so that tests read
// them without running anything. Pure: no QObject header.

#include <QString>
#include <QStringList>

namespace Studio {

// The head every pass of a multi-pass job starts with (quiet, machine-readable
// progress on standard output, never overwrite), then the pass's own arguments.
QStringList mediaJobArguments(const QStringList& pass);

// The proxy pass (without the head): the first video stream at most 960 pixels
// wide, every frame a key frame, every audio stream as 16-bit PCM.
QStringList proxyArguments(const QString& source, const QString& output);

// The tone-mapping filter chain from a PQ or HLG stream to 8-bit BT.709.
QString hdrFilterChain();
// The whole HDR to SDR run: 22 arguments.
QStringList hdrArguments(const QString& source, const QString& output);

// The scene-change threshold as the filter takes it: at most 60, at least 1.
double clampSceneThreshold(double threshold);
// The scene detection run over the source range [start, start + span): 19
// arguments, no output file; the cut times are printed to standard error.
QStringList sceneArguments(double start, double span, const QString& source, double threshold);

} // namespace Studio
