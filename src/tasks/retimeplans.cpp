/*
 * Turns a retiming request into ffmpeg arguments and filter text, without touching a file or
 * starting a process. A reverse is cut into short segments, grouped into runs, and joined from
 * list files whose text is returned with the job. A ramp and a curve are one pass each: the
 * picture gets a formula that maps source time to output time, and the sound is cut into short
 * pieces of constant tempo. Script and argument builders derive the output length from the same
 * function, so picture, sound and the final "-t" agree.
 */
#include "tasks/retimeplans.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

// Plain notation matters: a small value such as 0.0000001 would otherwise come out with an
// exponent. QString::number also writes a decimal point in every locale, while a comma would
// separate filters.
QString fixed9(double value)
{
    return QString::number(value, 'f', 9);
}

QString fixed6(double value)
{
    return QString::number(value, 'f', 6);
}

// Keeps counts usable as divisors and trim ends: 0.3 frames becomes 1, not 0.
int roundedCount(double value)
{
    return std::max(1, int(std::round(value)));
}

// The time of the trimmed input's frame in seconds.
const QString kFrameTime = QStringLiteral("((PTS-STARTPTS)*TB)");
// Rounds an odd size up by one pixel, as in 853 to 854, and leaves even sizes alone. It starts
// with a comma and ends with the label [v] that streamMaps selects, so it must be the last part of
// a picture chain.
const QString kEvenPad = QStringLiteral(",pad=ceil(iw/2)*2:ceil(ih/2)*2[v]");

// The stream maps and codecs of a retimed copy.
QStringList streamMaps(bool picture, bool audio)
{
    QStringList maps;
    if (picture)
        maps << "-map" << "[v]" << "-c:v" << "mpeg4" << "-q:v" << "2";
    if (audio)
        maps << "-map" << "[a]" << "-c:a" << "pcm_s16le";
    return maps;
}

// The audio split into labelled pieces and their join.
QString splitChain(int count)
{
    QString chain = QStringLiteral("[0:a]asplit=%1").arg(count);
    for (int i = 0; i < count; ++i)
        chain += QStringLiteral("[s%1]").arg(i);
    return chain;
}

// The labels are listed in source order, which is the order concat plays them in. They must match
// the [a0], [a1] and so on that end the piece chains.
QString joinChain(int count)
{
    QString chain;
    for (int i = 0; i < count; ++i)
        chain += QStringLiteral("[a%1]").arg(i);
    return chain + QStringLiteral("concat=n=%1:v=0:a=1[a]").arg(count);
}

} // namespace

QString tempoStages(double factor, int decimals)
{
    // Without this the loops below would never end: infinity stays above 2 when halved, and 0
    // stays below 0.5 when doubled.
    if (!std::isfinite(factor) || factor <= 0)
        return {};
    QString stages;
    // A factor of 5 goes to 2.5 and then 1.25, giving two stages of 2 and one of 1.25. A factor of
    // 0.1 gives three stages of 0.5 and one of 0.8.
    while (factor > 2) {
        stages += QStringLiteral(",atempo=2");
        factor /= 2;
    }
    while (factor < 0.5) {
        stages += QStringLiteral(",atempo=0.5");
        factor *= 2;
    }
    return stages + QStringLiteral(",atempo=") + QString::number(factor, 'f', decimals);
}

QString atempoChain(double factor)
{
    return tempoStages(factor, 9);
}

// ---------------------------------------------------------------- reverse

int reverseSegmentFrames(const RetimeSource& source)
{
    if (!source.picture)
        return roundedCount(source.fps * 10);
    // Decoded source bytes behind one output frame. At speed 2 two source frames are held for each
    // output frame when the rates are equal. The product is formed in double, so large pictures
    // can't overflow an int, and the minimum of 1 avoids a division by zero when the size is
    // unknown.
    const double bytes = std::max(1.0, double(source.height) * source.width * 4 * std::max(source.assetFps, 1.0)
                                           * source.speed / source.fps);
    // For 1920x1080 at equal rates and speed 1 a frame takes 8294400 bytes, so 16 frames fit and
    // this limit wins over the 60 frames of 2 s at 30 fps. A huge picture gives 0 here, which the
    // next line raises to 1.
    const double byMemory = std::floor(134217728.0 / bytes);
    return std::max(1, int(std::min(double(roundedCount(source.fps * 2)), byMemory)));
}

namespace {

// One reverse segment: its place in the source (seconds) and its frames.
struct ReverseSegment {
    double start = 0;
    double span = 0;
    int frames = 0;
};

// Segments run together in one ffmpeg process: one decoder start and one
// forward read of their source for the run. Kept small enough that the
// graph's filter count and the sound held back for the run's separate sound
// files stay modest.
constexpr int kRunSegments = 32;
// Counted in output seconds. Sound segments of 10 s reach this limit after six, while picture
// segments of 16 frames at 30 fps reach 32 segments first, at about 17 s.
constexpr double kRunSeconds = 60;

// Within the quotes of a concat list a quote can't be escaped, so the text is closed, an escaped
// quote added and the text opened again: it's becomes 'it'\''s'.
QString joinLine(const QString& file)
{
    QString quoted = file;
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("file '") + quoted + QStringLiteral("'\n");
}

QString labels(const QString& stem, int count)
{
    QString text;
    for (int j = 0; j < count; ++j)
        text += QLatin1Char('[') + stem + QString::number(j) + QLatin1Char(']');
    return text;
}

// The pass of one run: the segments in source order (earliest first), the
// first of them numbered first from the source start. The picture goes
// through every segment's reverse in source order into one encoder, so that
// only one segment's frames wait in a reverse filter at a time, and the
// segment muxer cuts it into one file per segment at forced key frames. The
// sound, read by a second demuxer of its own, becomes one file per segment,
// each exactly as long as its pictures.
QStringList reverseRun(const RetimeSource& source, const QList<ReverseSegment>& run, int first,
                       const QString& workFolder)
{
    const double fps = source.fps;
    const double speed = source.speed;
    // Seeking before "-i" makes the timestamps start near 0 at this point, which is why the
    // windows below subtract it from each segment's start.
    const double from = run.first().start;
    double to = from;
    for (const ReverseSegment& segment : run)
        to = std::max(to, segment.start + segment.span);
    const int count = int(run.size());
    QStringList arguments{"-ss", fixed9(from), "-t", fixed9(to - from), "-i", source.path};
    const bool secondInput = source.picture && source.audio;
    if (secondInput)
        arguments << "-ss" << fixed9(from) << "-t" << fixed9(to - from) << "-i" << source.path;

    QStringList filters;
    if (source.picture)
        filters << QStringLiteral("[0:v]split=%1").arg(count) + labels(QStringLiteral("p"), count);
    if (source.audio)
        filters << QStringLiteral("[%1:a]asplit=%2").arg(secondInput ? 1 : 0).arg(count)
                       + labels(QStringLiteral("q"), count);
    QStringList keyTimes;
    QStringList cutFrames;
    int frames = 0;
    for (int j = 0; j < count; ++j) {
        const ReverseSegment& segment = run.at(j);
        // The window is in source seconds relative to the seek. Filters before the speed change
        // work in these seconds, those after it in output seconds.
        const QString window = QStringLiteral("start=") + fixed9(segment.start - from) + QStringLiteral(":end=")
                               + fixed9(segment.start - from + segment.span);
        const QString seconds = fixed9(segment.frames / fps);
        // Rounding can leave a segment a frame short. The last picture is therefore repeated for
        // up to a second and the result cut at the exact frame count, which the cut positions
        // below rely on.
        if (source.picture)
            filters << QStringLiteral("[p%1]trim=").arg(j) + window + QStringLiteral(",reverse,setpts=(PTS-STARTPTS)/")
                           + fixed9(speed) + QStringLiteral(",fps=") + fixed9(fps)
                           + QStringLiteral(",tpad=stop_mode=clone:stop_duration=1,trim=end_frame=")
                           + QString::number(segment.frames)
                           + QStringLiteral(",pad=ceil(iw/2)*2:ceil(ih/2)*2[v%1]").arg(j);
        // The same idea for sound: silence is added without end and then cut to the length of the
        // segment's frames.
        if (source.audio)
            filters << QStringLiteral("[q%1]atrim=").arg(j) + window
                           + QStringLiteral(",areverse,asetpts=PTS-STARTPTS") + atempoChain(speed)
                           + QStringLiteral(",apad,atrim=duration=") + seconds + QStringLiteral("[a%1]").arg(j);
        frames += segment.frames;
        // Only the borders between segments are listed. Three segments of 16 frames at 30 fps give
        // cuts at frames 16 and 32 and key frames at 0.533333333 and 1.066666667 s. The two lists
        // must name the same borders, as the muxer can start a file only at a key frame. A run of
        // one segment needs neither.
        if (j + 1 < count) {
            keyTimes << fixed9(frames / fps);
            cutFrames << QString::number(frames);
        }
    }
    if (source.picture) {
        filters << labels(QStringLiteral("v"), count) + QStringLiteral("concat=n=%1:v=1:a=0[v]").arg(count);
        arguments << "-filter_complex" << filters.join(QLatin1Char(';')) << "-map" << "[v]" << "-c:v" << "mpeg4"
                  << "-q:v" << "2";
        if (!keyTimes.isEmpty())
            arguments << "-force_key_frames" << keyTimes.join(QLatin1Char(','));
        arguments << "-t" << fixed9(frames / fps) << "-f" << "segment" << "-segment_format" << "matroska";
        if (!cutFrames.isEmpty())
            arguments << "-segment_frames" << cutFrames.join(QLatin1Char(','));
        // The muxer reads the name as a pattern: a "%" of the folder stays a "%".
        QString pattern = workFolder;
        pattern.replace(QStringLiteral("%"), QStringLiteral("%%"));
        // Numbering continues from the earlier runs, and each file's timestamps start again near 0
        // so that the files can be joined in another order.
        arguments << "-segment_start_number" << QString::number(first) << "-reset_timestamps" << "1"
                  << pattern + QStringLiteral("/v%d.mkv");
    } else {
        arguments << "-filter_complex" << filters.join(QLatin1Char(';'));
    }
    // Each segment is an output of its own, numbered like the picture file beside it. The number
    // goes into the literal before the folder is added, so a "%1" in the folder name is left
    // alone.
    if (source.audio) {
        for (int j = 0; j < count; ++j)
            arguments << "-map" << QStringLiteral("[a%1]").arg(j) << "-c:a" << "pcm_s16le" << "-t"
                      << fixed9(run.at(j).frames / fps) << workFolder + QStringLiteral("/a%1.mkv").arg(first + j);
    }
    return arguments;
}

} // namespace

// Gives passes and durations in step, one entry per run and a last one for the join. The caller
// must write the lists into workFolder before the join pass runs.
RetimeJob reverseJob(const RetimeSource& source, const QString& workFolder, const QString& output)
{
    RetimeJob job;
    const double fps = source.fps;
    const double speed = source.speed;
    const double length = source.span / speed;
    const int frames = roundedCount(fps * length);
    const int segmentFrames = reverseSegmentFrames(source);
    // Cut from the end of the range backwards, as the output plays.
    QList<ReverseSegment> segments;
    for (int done = 0; done < frames;) {
        const int n = std::min(segmentFrames, frames - done);
        // Range 10 to 14 s at speed 2 and 30 fps is 60 output frames. In segments of 16 the starts
        // are 12.933, 11.867, 10.8 and, for the last 12 frames, 10. The clamp is for a rounded-up
        // frame count, which would otherwise reach before the range.
        const double start = std::max(source.start, source.start + source.span - (done + n) / fps * speed);
        segments << ReverseSegment{start, speed * n / fps, n};
        done += n;
    }
    // Numbered from the source start, the order each run writes them in.
    std::reverse(segments.begin(), segments.end());
    for (qsizetype first = 0; first < segments.size();) {
        QList<ReverseSegment> run;
        double seconds = 0;
        while (first + run.size() < segments.size() && run.size() < kRunSegments) {
            const ReverseSegment& next = segments.at(first + run.size());
            // The first segment of a run is taken whatever its length, so the outer loop moves on
            // each time.
            if (!run.isEmpty() && seconds + next.frames / fps > kRunSeconds)
                break;
            run << next;
            seconds += next.frames / fps;
        }
        job.passes << reverseRun(source, run, int(first), workFolder);
        job.durations << seconds;
        first += run.size();
    }
    // Listed from the last source segment to the first. Each file is already reversed within
    // itself, so this order completes the reversal.
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        if (source.picture)
            job.concatList += joinLine(workFolder + QStringLiteral("/v%1.mkv").arg(i)).toUtf8();
        if (source.audio)
            (source.picture ? job.soundList : job.concatList) +=
                joinLine(workFolder + QStringLiteral("/a%1.mkv").arg(i)).toUtf8();
    }
    // "-safe 0" is needed because the lists hold full paths, which the concat demuxer refuses by
    // default.
    QStringList join{"-f", "concat", "-safe", "0", "-i", workFolder + QStringLiteral("/concat.txt")};
    if (source.picture && source.audio)
        join << "-f" << "concat" << "-safe" << "0" << "-i" << workFolder + QStringLiteral("/sound.txt") << "-map"
             << "0:v" << "-map" << "1:a";
    // The segments were encoded with the same settings, so copying the streams is enough and costs
    // no quality.
    job.passes << (join << "-c" << "copy" << "-t" << fixed9(length) << output);
    job.durations << length;
    return job;
}

// ------------------------------------------------------------------- ramp

double rampLength(double span, double from, double to)
{
    return 2 * span / (from + to);
}

QString rampScript(const RetimeSource& source, double from, double to)
{
    const double length = rampLength(source.span, from, to);
    // The change of speed per output second. After t output seconds the source has moved by from *
    // t + a * t * t / 2, and the formulas below solve this for t. With a near 0 they would divide
    // by almost nothing, so a constant speed is handled apart.
    const double a = (to - from) / length;
    const bool constant = std::abs(a) < 1e-8;
    QStringList chains;
    if (source.picture) {
        // For 6 s from 1 to 2, a is 0.25 and the last frame lands at (sqrt(1 + 0.5 * 6) - 1) /
        // 0.25 = 4 s. The max keeps the root valid for a frame slightly past the range when the
        // speed falls.
        const QString expression =
            constant ? kFrameTime + QLatin1Char('/') + fixed9(from)
                     : QStringLiteral("(sqrt(max(0,") + fixed9(from * from) + QLatin1Char('+') + fixed9(2 * a)
                           + QLatin1Char('*') + kFrameTime + QStringLiteral("))-") + fixed9(from) + QStringLiteral(")/")
                           + fixed9(a);
        // The single quotes keep the commas of the formula from being read as filter separators,
        // and "/TB" turns seconds back into timestamp units.
        chains << QStringLiteral("[0:v]setpts='(") + expression + QStringLiteral(")/TB',fps=") + fixed9(source.fps)
                      + kEvenPad;
    }
    if (source.audio) {
        // One piece per 0.1 s of output, so 4 s give 40. Past 25.6 s the limit of 256 applies and
        // the pieces grow longer instead.
        const int pieces = std::clamp(int(std::ceil(length / 0.1)), 1, 256);
        // Takes a source time. It equals the picture's formula, rewritten so that nothing is
        // divided by a and no two close numbers are subtracted: 6 s gives 12 / (2 + 1) = 4.
        const auto outputTime = [&](double t) {
            return constant ? t / from : 2 * t / (std::sqrt(2 * a * t + from * from) + from);
        };
        chains << splitChain(pieces);
        for (int i = 0; i < pieces; ++i) {
            const double s = i * source.span / pieces;
            const double e = (i + 1) * source.span / pieces;
            // The tempo is the piece's average speed, and the pieces' lengths add up to the ramp's
            // length, so sound and picture stay together at every border.
            const double out = outputTime(e) - outputTime(s);
            chains << QStringLiteral("[s%1]atrim=start=").arg(i) + fixed9(s) + QStringLiteral(":end=") + fixed9(e)
                          + QStringLiteral(",asetpts=PTS-STARTPTS") + atempoChain((e - s) / out)
                          + QStringLiteral(",apad,atrim=duration=") + fixed9(out) + QStringLiteral("[a%1]").arg(i);
        }
        chains << joinChain(pieces);
    }
    return chains.join(QLatin1Char(';'));
}

QStringList rampArguments(const RetimeSource& source, double from, double to, const QString& scriptPath,
                          const QString& output)
{
    QStringList arguments{"-ss", fixed9(source.start), "-t", fixed9(source.span), "-i", source.path,
                          "-filter_complex_script", scriptPath};
    return arguments << streamMaps(source.picture, source.audio) << "-t"
                     << fixed9(rampLength(source.span, from, to)) << output;
}

// ------------------------------------------------------------ speed curve

bool readSpeedCurve(const QVariantList& points, QList<SpeedPoint>* sorted)
{
    QList<SpeedPoint> read;
    for (const QVariant& element : points) {
        const QVariantList pair = element.toList();
        if (pair.size() != 2)
            return false;
        const double position = pair.at(0).toDouble();
        const double speed = pair.at(1).toDouble();
        if (!std::isfinite(position) || !std::isfinite(speed) || position < 0 || position > 1 || speed < 0.1
            || speed > 8)
            return false;
        read << SpeedPoint(position, speed);
    }
    if (read.size() < 2 || read.size() > 32)
        return false;
    std::sort(read.begin(), read.end());
    *sorted = read;
    return true;
}

QJsonArray speedCurveJson(const QList<SpeedPoint>& points)
{
    QJsonArray array;
    for (const SpeedPoint& point : points)
        array.append(QJsonArray{point.first, point.second});
    return array;
}

double speedCurveAt(const QList<SpeedPoint>& points, double x)
{
    if (x <= points.first().first)
        return points.first().second;
    if (x >= points.last().first)
        return points.last().second;
    // The first point at or after x ends the interval. Between (0, 1) and (1, 3), x = 0.25 gives
    // 1.5. Two points at one position make a jump: the lower speed, sorted first, holds at that
    // position, and the higher one applies from just after it.
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (points.at(i).first >= x) {
            const SpeedPoint& before = points.at(i - 1);
            const SpeedPoint& after = points.at(i);
            return before.second
                   + (x - before.first) / std::max(after.first - before.first, 1e-9) * (after.second - before.second);
        }
    }
    return points.last().second;
}

int curveSliceCount(double span)
{
    // Beyond 20 s of source the count stays at 200 and slices get longer: 40 s gives slices of 0.2
    // s.
    return std::clamp(int(std::ceil(span / 0.1)), 2, 200);
}

CurveSlices curveSlices(const QList<SpeedPoint>& points, double span)
{
    CurveSlices slices;
    slices.span = span;
    slices.count = curveSliceCount(span);
    slices.times << 0;
    // Each slice runs at the curve's speed at its middle. For points (0, 1) and (1, 3) and a span
    // of 0.2 s there are two slices, with speeds 1.5 and 2.5 and output times 0, 0.0667 and
    // 0.1067. Speeds are at least 0.1, so the division holds.
    for (int k = 0; k < slices.count; ++k) {
        const double speed = speedCurveAt(points, (k + 0.5) / slices.count);
        slices.speeds << speed;
        slices.times << slices.times.last() + (span / slices.count) / speed;
    }
    return slices;
}

QString curveScript(const CurveSlices& slices, double fps, bool picture, bool audio)
{
    QStringList chains;
    const int n = slices.count;
    if (picture) {
        // Built from the inside out, so the first slice is tested first and the first "lt" that
        // holds picks the slice. In the two-slice example a frame at 0.15 s goes to 0.0667 + 0.05
        // / 2.5 = 0.0867 s. The innermost value, the full length, catches frames at or after the
        // end of the last slice.
        QString expression = fixed6(slices.length());
        for (int k = n - 1; k >= 0; --k)
            expression = QStringLiteral("if(lt(") + kFrameTime + QLatin1Char(',') + fixed6(slices.sliceEnd(k))
                         + QStringLiteral("),") + fixed6(slices.times.at(k)) + QStringLiteral("+(") + kFrameTime
                         + QLatin1Char('-') + fixed6(slices.sliceStart(k)) + QStringLiteral(")/")
                         + fixed6(slices.speeds.at(k)) + QLatin1Char(',') + expression + QLatin1Char(')');
        chains << QStringLiteral("[0:v]setpts='(") + expression + QStringLiteral(")/TB',fps=") + fixed6(fps) + kEvenPad;
    }
    if (audio) {
        chains << splitChain(n);
        for (int k = 0; k < n; ++k) {
            // Taken from the same output times as the picture's formula, so both streams meet at
            // each slice border.
            const double out = slices.times.at(k + 1) - slices.times.at(k);
            chains << QStringLiteral("[s%1]atrim=start=").arg(k) + fixed6(slices.sliceStart(k))
                          + QStringLiteral(":end=") + fixed6(slices.sliceEnd(k))
                          + QStringLiteral(",asetpts=PTS-STARTPTS")
                          + tempoStages((slices.sliceEnd(k) - slices.sliceStart(k)) / out, 6)
                          + QStringLiteral(",apad,atrim=duration=") + fixed6(out) + QStringLiteral("[a%1]").arg(k);
        }
        chains << joinChain(n);
    }
    return chains.join(QLatin1Char(';'));
}

QStringList curveArguments(const RetimeSource& source, const CurveSlices& slices, const QString& scriptPath,
                           const QString& output)
{
    // This list is the full command line, with the options for quiet output, progress on standard
    // output and overwriting, because it goes to startProcess. rampArguments begins at the input
    // instead.
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1", "-y",
                          "-ss", fixed6(source.start), "-t", fixed6(slices.span), "-i", source.path,
                          "-filter_complex_script", scriptPath};
    return arguments << streamMaps(source.picture, source.audio) << "-t" << fixed6(slices.length()) << output;
}

} // namespace Studio
