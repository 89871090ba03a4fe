#include "tasks/retimeplans.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace Studio {
namespace {

QString fixed9(double value)
{
    return QString::number(value, 'f', 9);
}

QString fixed6(double value)
{
    return QString::number(value, 'f', 6);
}

int roundedCount(double value)
{
    return std::max(1, int(std::round(value)));
}

// The time of the trimmed input's frame in seconds.
const QString kFrameTime = QStringLiteral("((PTS-STARTPTS)*TB)");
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
    if (!std::isfinite(factor) || factor <= 0)
        return {};
    QString stages;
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
    const double bytes = std::max(1.0, double(source.height) * source.width * 4 * std::max(source.assetFps, 1.0)
                                           * source.speed / source.fps);
    const double byMemory = std::floor(134217728.0 / bytes);
    return std::max(1, int(std::min(double(roundedCount(source.fps * 2)), byMemory)));
}

RetimeJob reverseJob(const RetimeSource& source, const QString& workFolder, const QString& output)
{
    RetimeJob job;
    const double fps = source.fps;
    const double speed = source.speed;
    const double length = source.span / speed;
    const int frames = roundedCount(fps * length);
    const int segment = reverseSegmentFrames(source);
    int done = 0;
    for (int k = 0; done < frames; ++k) {
        const int n = std::min(segment, frames - done);
        const double start = std::max(source.start, source.start + source.span - (done + n) / fps * speed);
        const QString file = workFolder + QStringLiteral("/%1.mkv").arg(k);
        QStringList filters;
        if (source.picture)
            filters << QStringLiteral("[0:v]reverse,setpts=(PTS-STARTPTS)/") + fixed9(speed) + QStringLiteral(",fps=")
                           + fixed9(fps) + QStringLiteral(",tpad=stop_mode=clone:stop_duration=1,trim=end_frame=")
                           + QString::number(n) + kEvenPad;
        if (source.audio)
            filters << QStringLiteral("[0:a]areverse,asetpts=PTS-STARTPTS") + atempoChain(speed)
                           + QStringLiteral(",apad,atrim=duration=") + fixed9(n / fps) + QStringLiteral("[a]");
        QStringList pass{"-ss", fixed9(start), "-t", fixed9(speed * n / fps), "-i", source.path, "-filter_complex",
                         filters.join(QLatin1Char(';'))};
        pass << streamMaps(source.picture, source.audio) << "-t" << fixed9(n / fps) << file;
        job.passes << pass;
        job.durations << n / fps;
        QString quoted = file;
        quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
        job.concatList += (QStringLiteral("file '") + quoted + QStringLiteral("'\n")).toUtf8();
        done += n;
    }
    job.passes << QStringList{"-f", "concat", "-safe", "0", "-i", workFolder + QStringLiteral("/concat.txt"),
                              "-c", "copy", "-t", fixed9(length), output};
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
    const double a = (to - from) / length;
    const bool constant = std::abs(a) < 1e-8;
    QStringList chains;
    if (source.picture) {
        const QString expression =
            constant ? kFrameTime + QLatin1Char('/') + fixed9(from)
                     : QStringLiteral("(sqrt(max(0,") + fixed9(from * from) + QLatin1Char('+') + fixed9(2 * a)
                           + QLatin1Char('*') + kFrameTime + QStringLiteral("))-") + fixed9(from) + QStringLiteral(")/")
                           + fixed9(a);
        chains << QStringLiteral("[0:v]setpts='(") + expression + QStringLiteral(")/TB',fps=") + fixed9(source.fps)
                      + kEvenPad;
    }
    if (source.audio) {
        const int pieces = std::clamp(int(std::ceil(length / 0.1)), 1, 256);
        const auto outputTime = [&](double t) {
            return constant ? t / from : 2 * t / (std::sqrt(2 * a * t + from * from) + from);
        };
        chains << splitChain(pieces);
        for (int i = 0; i < pieces; ++i) {
            const double s = i * source.span / pieces;
            const double e = (i + 1) * source.span / pieces;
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
    return std::clamp(int(std::ceil(span / 0.1)), 2, 200);
}

CurveSlices curveSlices(const QList<SpeedPoint>& points, double span)
{
    CurveSlices slices;
    slices.span = span;
    slices.count = curveSliceCount(span);
    slices.times << 0;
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
    QStringList arguments{"-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:1", "-y",
                          "-ss", fixed6(source.start), "-t", fixed6(slices.span), "-i", source.path,
                          "-filter_complex_script", scriptPath};
    return arguments << streamMaps(source.picture, source.audio) << "-t" << fixed6(slices.length()) << output;
}

} // namespace Studio
