// Audio envelope decoding side by side with the ffmpeg command line decoding
// the same sound to nowhere, on a 10-minute file made here (stereo 48 kHz AAC
// in MP4, pink noise so that the codec works as it does on real sound).
//
//   build/bench/bench_envelope
//
// Counters: seconds of sound decoded per second of wall time; for the command
// line also over its own "rtime" (start-up left out). The envelope benchmark
// adds its ratio to both (the goal is at least 0.9).

#include "ffmpegrun.h"
#include "media/audioanalyzer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using bench::runCli;

constexpr double kSeconds = 600;

QString sourcePath;

struct Results {
    double cliSpeed = 0;      // seconds of sound per second, whole process
    double cliDecodeSpeed = 0; // over its own "rtime"
} results;

void decodeCli(benchmark::State& state)
{
    double total = 0;
    double rtimeTotal = 0;
    for (auto _ : state) {
        QByteArray output;
        const double seconds = runCli({"-benchmark", "-i", sourcePath, "-map", "0:a", "-f", "null", "-"}, &output);
        state.SetIterationTime(seconds);
        total += seconds;
        const QRegularExpressionMatch rtime = QRegularExpression("rtime=([0-9.]+)s").match(QString::fromUtf8(output));
        rtimeTotal += rtime.hasMatch() ? rtime.captured(1).toDouble() : seconds;
    }
    results.cliSpeed = kSeconds * double(state.iterations()) / total;
    results.cliDecodeSpeed = kSeconds * double(state.iterations()) / rtimeTotal;
    state.counters["audio_s_per_s"] = results.cliSpeed;
    state.counters["audio_s_per_s_rtime"] = results.cliDecodeSpeed;
}

void decodeEnvelope(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const Studio::Envelope envelope = Studio::decodeEnvelope(sourcePath);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (envelope.peak.size() < 59990)
            qFatal("the envelope is too short: %lld buckets", qlonglong(envelope.peak.size()));
        benchmark::DoNotOptimize(envelope.peak.constData());
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double speed = kSeconds * double(state.iterations()) / total;
    state.counters["audio_s_per_s"] = speed;
    state.counters["speed_vs_cli"] = results.cliSpeed > 0 ? speed / results.cliSpeed : 0;
    state.counters["speed_vs_cli_rtime"] = results.cliDecodeSpeed > 0 ? speed / results.cliDecodeSpeed : 0;
}

} // namespace

BENCHMARK(decodeCli)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeEnvelope)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    sourcePath = dir.filePath("ten-minutes.mp4");
    runCli({"-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("anoisesrc=color=pink:amplitude=0.3:sample_rate=48000:duration=%1").arg(kSeconds),
            "-ac", "2", "-c:a", "aac", "-b:a", "192k", sourcePath});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
