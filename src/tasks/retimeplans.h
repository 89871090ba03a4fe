#pragma once

// The command lines and filter scripts of the retiming tasks (reverse, speed
// ramp, speed curve), built apart so that tests read them as text without
// running anything. Pure: no QObject header.

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace Studio {

// The audio tempo stages for a speed factor: ",atempo=2" while the factor is
// above 2 (halving it), ",atempo=0.5" while it is below 0.5 (doubling it), then
// ",atempo=" and what remains with decimals places, so that every stage lies
// within 0.5..2. A factor that is not finite or not above 0 gives the empty text.
QString tempoStages(double factor, int decimals);
// The tempo stages with 9 decimals.
QString atempoChain(double factor);

// The part of a source that a retimed copy renders.
struct RetimeSource {
    QString path;        // the asset's file
    double start = 0;    // first source second (the clip's "sourceIn")
    double span = 0;     // source seconds the clip shows
    double fps = 30;     // the project rate
    double speed = 1;    // the clip's speed (reverse only)
    int width = 0;       // the asset's picture (reverse only)
    int height = 0;
    double assetFps = 30;
    bool picture = false;
    bool audio = false;
};

// A multi-pass job: each pass's arguments (without the runner's head) and its
// length in output seconds.
struct RetimeJob {
    QList<QStringList> passes;
    QList<double> durations;
    QByteArray concatList; // the reverse's join list ("concat.txt"), UTF-8
    QByteArray soundList;  // with both picture and sound, the sound's own ("sound.txt")
};

// Frames of output per reverse segment: at most 2 seconds of output and at
// most 128 MiB of decoded RGBA source, at least 1; 10 seconds without a picture.
int reverseSegmentFrames(const RetimeSource& source);
// The reverse of source, cut backwards into segments and rendered in runs of
// segments, one ffmpeg process a run, into workFolder ("/v<i>.mkv" for the
// picture, "/a<i>.mkv" for the sound, i counted from the source start); then
// joined by stream copy from workFolder's "concat.txt" (and "sound.txt") into
// output.
RetimeJob reverseJob(const RetimeSource& source, const QString& workFolder, const QString& output);

// The speed ramp from -> to over the output: its length in seconds, its filter
// script, and its one pass reading the script from scriptPath.
double rampLength(double span, double from, double to);
QString rampScript(const RetimeSource& source, double from, double to);
QStringList rampArguments(const RetimeSource& source, double from, double to, const QString& scriptPath,
                          const QString& output);

// ------------------------------------------------------------ speed curve

using SpeedPoint = QPair<double, double>; // position 0..1, speed 0.1..8

// The points of a curve as QML gives them, sorted by position and then speed;
// false for anything but 2..32 pairs of finite numbers in range.
bool readSpeedCurve(const QVariantList& points, QList<SpeedPoint>* sorted);
QJsonArray speedCurveJson(const QList<SpeedPoint>& points);
// The curve's speed at x (points sorted, at least one).
double speedCurveAt(const QList<SpeedPoint>& points, double x);

// The slices of a source span under a curve and the output times they map to.
struct CurveSlices {
    int count = 0;
    QList<double> speeds; // one per slice
    QList<double> times;  // count + 1 output times, from 0
    double span = 0;
    double length() const { return times.isEmpty() ? 0 : times.last(); }
    double sliceStart(int k) const { return k * span / count; }
    double sliceEnd(int k) const { return (k + 1) * span / count; }
};
// About 0.1 s of source a slice, 2..200 slices.
int curveSliceCount(double span);
CurveSlices curveSlices(const QList<SpeedPoint>& points, double span);
// The filter script; video and audio follow the asset's own streams.
QString curveScript(const CurveSlices& slices, double fps, bool picture, bool audio);
QStringList curveArguments(const RetimeSource& source, const CurveSlices& slices, const QString& scriptPath,
                           const QString& output);

} // namespace Studio
