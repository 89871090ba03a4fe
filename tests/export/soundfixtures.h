#pragma once

// Shared by the sound tests: render documents written as plain JSON, signals
// made with the ffmpeg CLI, and what ffmpeg's own meters (ebur128, astats)
// and ffprobe read back from a file.

#include "common/testfiles.h"
#include "document/params.h"
#include "media/probe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <limits>

namespace soundfixtures {

// Runs the ffmpeg CLI; true when it exits with 0. Its standard error goes to
// *log when given.
inline bool ffmpeg(const QStringList& arguments, QByteArray* log = nullptr, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                  QStringList{"-nostdin", "-hide_banner"} + arguments);
    if (!process.waitForFinished(300000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    if (log)
        *log = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A file of seconds of a lavfi audio source, stereo 32-bit float WAV (or, for
// other endings, the container's default codec). Empty when ffmpeg failed.
inline QString makeSound(const QString& path, const QString& source, double seconds, int rate = 48000)
{
    QStringList arguments{"-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-t", QString::number(seconds),
                          "-ar", QString::number(rate), "-ac", "2"};
    if (path.endsWith(QLatin1String(".wav")))
        arguments << "-c:a" << "pcm_f32le";
    arguments << path;
    return ffmpeg(arguments) ? path : QString();
}

// A stereo sine of 1 kHz with this peak amplitude.
inline QString tone(double amplitude, double hz = 1000)
{
    const QString channel = QStringLiteral("%1*sin(2*PI*%2*t)").arg(amplitude, 0, 'f', 9).arg(hz);
    return QStringLiteral("aevalsrc=%1|%1:s=48000").arg(channel);
}

// An EBU Tech 3341 test signal: stereo 1 kHz sines at these levels (dBFS,
// peak) for these seconds, one after another, as an aevalsrc source.
inline QString sineSteps(const QList<double>& levels, const QList<double>& seconds)
{
    const auto amplitude = [](double dbfs) { return QString::number(std::pow(10.0, dbfs / 20), 'f', 9); };
    QString gain = amplitude(levels.constLast());
    double end = 0;
    for (double s : seconds)
        end += s;
    double at = end;
    for (qsizetype i = levels.size() - 2; i >= 0; --i) {
        at -= seconds.at(i + 1);
        gain = QStringLiteral("if(lt(t,%1),%2,%3)").arg(at, 0, 'f', 3).arg(amplitude(levels.at(i)), gain);
    }
    const QString channel = gain + QStringLiteral("*sin(2*PI*1000*t)");
    return QStringLiteral("aevalsrc='%1|%1':s=48000:d=%2").arg(channel).arg(end);
}

// The last value of one metadata key that a filter chain ending in ebur128 or
// astats prints for file; NaN when there is none.
inline double lastMetadata(const QString& file, const QString& chain, const QString& key)
{
    QByteArray printed;
    if (!ffmpeg({"-loglevel", "error", "-i", file, "-filter_complex",
                 chain + QStringLiteral(",ametadata=mode=print:key=") + key + QStringLiteral(":file=-"), "-f",
                 "null", "-"},
                nullptr, &printed))
        return std::numeric_limits<double>::quiet_NaN();
    const QRegularExpression line(QRegularExpression::escape(key) + QStringLiteral("=(\\S+)"));
    double value = std::numeric_limits<double>::quiet_NaN();
    for (auto it = line.globalMatch(QString::fromUtf8(printed)); it.hasNext();)
        value = it.next().captured(1).toDouble();
    return value;
}

// ebur128's integrated loudness (LUFS) and true peak (dBTP) of a whole file.
inline double ebur128Integrated(const QString& file)
{
    return lastMetadata(file, QStringLiteral("ebur128=metadata=1"), QStringLiteral("lavfi.r128.I"));
}
inline double ebur128TruePeak(const QString& file)
{
    return 20 * std::log10(lastMetadata(file, QStringLiteral("ebur128=metadata=1:peak=true"),
                                        QStringLiteral("lavfi.r128.true_peak")));
}

// astats' overall RMS level (dBFS) of file between two seconds.
inline double rmsLevel(const QString& file, double from, double to)
{
    return lastMetadata(file,
                        QStringLiteral("atrim=start=%1:end=%2,astats=metadata=1:reset=0").arg(from).arg(to),
                        QStringLiteral("lavfi.astats.Overall.RMS_level"));
}

inline QString probe(const QString& file, const QString& entries, const QString& stream = QStringLiteral("a:0"))
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                  {"-v", "error", "-select_streams", stream, "-show_entries", entries, "-of",
                   "default=noprint_wrappers=1:nokey=1", file});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The samples of a file as mono 32-bit floats at rate (channels mixed down).
inline QList<float> monoSamples(const QString& file, int rate)
{
    QByteArray bytes;
    ffmpeg({"-loglevel", "error", "-i", file, "-ac", "1", "-ar", QString::number(rate), "-f", "f32le", "-"},
           nullptr, &bytes);
    QList<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 4);
    return samples;
}

// --- render documents as plain JSON (30 frames a second)

inline QJsonObject asset(const QString& id, const QString& path, bool hasAudio = true, double seconds = 60)
{
    return {{"id", id},           {"type", "audio"},      {"name", id},    {"path", path},
            {"duration", seconds}, {"hasAudio", hasAudio}};
}

inline QJsonObject clip(const QString& type, const QString& id, int track, int start, int duration,
                        const QJsonObject& extra = {})
{
    QJsonObject record{{"id", id},       {"type", type},       {"track", track},  {"start", start},
                       {"duration", duration}, {"sourceIn", 0.0}, {"speed", 1.0}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record[it.key()] = it.value();
    return record;
}

inline QJsonObject soundClip(const QString& id, const QString& asset, int track, int start, int duration,
                             const QJsonObject& extra = {})
{
    QJsonObject members = extra;
    members["assetId"] = asset;
    return clip(QStringLiteral("audio"), id, track, start, duration, members);
}

inline QJsonObject nestClip(const QString& id, const QString& composition, int track, int start, int duration,
                            const QJsonObject& extra = {})
{
    QJsonObject members = extra;
    members["compositionId"] = composition;
    return clip(QStringLiteral("composition"), id, track, start, duration, members);
}

inline QJsonArray tracks(int count, const QJsonObject& shared = {})
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(shared);
    return list;
}

inline QJsonObject composition(int duration, const QJsonArray& clips, const QJsonArray& trackList = tracks(6))
{
    return {{"duration", duration}, {"tracks", trackList}, {"clips", clips}};
}

inline QJsonObject document(const QJsonObject& compositions, const QJsonArray& assets,
                            const QJsonObject& extra = {})
{
    QJsonObject record{{"fpsNumerator", 30}, {"fpsDenominator", 1}, {"compositions", compositions}, {"assets", assets}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record[it.key()] = it.value();
    return record;
}

// A document whose "main" is one composition.
inline QJsonObject mainDocument(const QJsonObject& main, const QJsonArray& assets, const QJsonObject& extra = {})
{
    return document({{"main", main}}, assets, extra);
}

// --- project documents with real media

// Tracks of the sound projects: three picture tracks, then dialogue, music (by
// role) and effects (by bus).
constexpr int kDialogue = 3;
constexpr int kMusic = 4;
constexpr int kEffects = 5;

struct Sound {
    QString file;
    int track = kDialogue;
    int start = 0;
    int frames = 0;
};

// A small valid document whose main composition plays these files.
inline QJsonObject soundDocument(const QList<Sound>& sounds, int frames, const QJsonObject& delivery = {})
{
    QJsonObject document = Studio::defaultDocument();
    document["width"] = 64;
    document["height"] = 64;
    if (!delivery.isEmpty())
        document["audioDelivery"] = delivery;
    QJsonArray assets;
    QJsonArray clips;
    for (qsizetype i = 0; i < sounds.size(); ++i) {
        QString error;
        QJsonObject asset = Studio::probeMedia(sounds.at(i).file, &error);
        asset["id"] = QStringLiteral("asset%1").arg(i);
        assets.append(asset);
        QJsonObject clip{{"id", QStringLiteral("clip%1").arg(i)}, {"type", "audio"}, {"assetId", asset["id"]},
                         {"track", sounds.at(i).track},           {"start", sounds.at(i).start},
                         {"duration", sounds.at(i).frames},       {"sourceIn", 0.0}, {"speed", 1.0},
                         {"params", Studio::defaultParams()}};
        clips.append(clip);
    }
    document["assets"] = assets;
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    QJsonArray tracks = main.value("tracks").toArray();
    const QJsonObject audioTrack{{"name", "音声"}, {"type", "audio"}, {"visible", true}, {"muted", false}, {"locked", false}};
    QJsonObject music = audioTrack;
    music["role"] = "bgm";
    QJsonObject effects = audioTrack;
    effects["bus"] = "effects";
    tracks << music << effects;
    main["tracks"] = tracks;
    main["clips"] = clips;
    main["duration"] = frames;
    compositions["main"] = main;
    document["compositions"] = compositions;
    return document;
}

} // namespace soundfixtures
