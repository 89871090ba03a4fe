// How closely the preview mix follows the playhead: a silent programme of one
// minute plays with a one-minute mix file (made here) on the PulseAudio null
// sink, handed to the transport as the finished preview mix is. Once the player
// sounds, |player position - playhead time| is sampled every 10 ms for 20 s of
// wall time, at rates 1 and 2.
//
//   ./test starts a null sink for the tests; for this program start one the
//   same way (see ./test), then run build/bench/bench_playbacksync.
//
// Counters: median_ms, p95_ms and max_ms of the distance, and warmup_ms from
// the start until the player first reported a position. The goal: p95 within
// the 80 ms at which the transport re-seeks the player. Qt's FFmpeg back end
// reports the position in steps of about 100 ms, so part of the distance is
// the age of the report; seeks_per_s counts how often the transport moved the
// playing player because it was off; carried_median_ms and carried_p95_ms
// measure from the report carried forward by its age at the player's rate, as
// the transport does.

#include "media/playback.h"
#include "studio/project.h"
#include "media/mediastore.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QString mixPath;

void waitFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void sync(benchmark::State& state)
{
    const double rate = double(state.range(0)) / 10.0;
    std::vector<double> distances; // from the reported position
    std::vector<double> estimated; // from the report carried forward by its age
    double warmup = 0;
    for (auto _ : state) {
        Studio::Project project(std::make_shared<Studio::MediaStore>());
        Studio::EditSession& session = project.editSession();
        QJsonObject title = session.newClip("text");
        title["start"] = 0;
        title["duration"] = 1800;
        QJsonObject composition = session.composition();
        composition["clips"] = QJsonArray{title};
        session.change([&] { session.storeComposition(composition); }, Studio::EditSession::Check::Trusted);

        Studio::Playback& playback = project.transport();
        playback.setRate(rate);
        QElapsedTimer clock;
        clock.start();
        project.togglePlayback();
        playback.mixReady(mixPath);
        QMediaPlayer* player = playback.previewPlayers().value("__mix").player;
        if (!player) {
            state.SkipWithError("no preview player (no output device?)");
            return;
        }
        while (clock.elapsed() < 10000
               && (player->playbackState() != QMediaPlayer::PlayingState || player->position() <= 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        warmup = double(clock.elapsed());

        qint64 reported = player->position();
        QElapsedTimer reportAge;
        reportAge.start();
        QObject::connect(player, &QMediaPlayer::positionChanged, [&](qint64 position) {
            reported = position;
            reportAge.restart();
        });
        const int seeksBefore = playback.playerSeeks();
        QTimer sampler;
        sampler.setTimerType(Qt::PreciseTimer);
        sampler.setInterval(10);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const double playhead = project.playheadFrame() / project.fps() * 1000.0;
            distances.push_back(std::abs(double(player->position()) - playhead));
            const double carried = double(reported) + double(std::min<qint64>(reportAge.elapsed(), 150)) * rate;
            estimated.push_back(std::abs(carried - playhead));
        });
        sampler.start();
        QElapsedTimer measured;
        measured.start();
        waitFor(20000);
        sampler.stop();
        state.SetIterationTime(measured.nsecsElapsed() / 1e9);
        state.counters["seeks_per_s"] = (playback.playerSeeks() - seeksBefore) / (measured.elapsed() / 1000.0);
        project.stop();
    }
    std::sort(distances.begin(), distances.end());
    std::sort(estimated.begin(), estimated.end());
    const auto pick = [](const std::vector<double>& sorted, double q) {
        return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, size_t(q * (sorted.size() - 1) + 0.5))];
    };
    state.counters["median_ms"] = pick(distances, 0.5);
    state.counters["p95_ms"] = pick(distances, 0.95);
    state.counters["max_ms"] = distances.empty() ? 0.0 : distances.back();
    state.counters["carried_median_ms"] = pick(estimated, 0.5);
    state.counters["carried_p95_ms"] = pick(estimated, 0.95);
    state.counters["samples"] = double(distances.size());
    state.counters["warmup_ms"] = warmup;
}

} // namespace

// The argument is the rate times ten.
BENCHMARK(sync)->Arg(10)->Arg(20)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QGuiApplication app(argc, argv);
    if (QMediaDevices::audioOutputs().isEmpty())
        qWarning("no audio output: start a PulseAudio null sink first (see ./test)");
    QTemporaryDir dir;
    mixPath = dir.filePath("mix.wav");
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)':s=48000:d=60", mixPath});
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitCode() != 0)
        qFatal("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
