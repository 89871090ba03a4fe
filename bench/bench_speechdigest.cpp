// The speech runtime's file check side by side with sha256sum on the same
// 512 MiB file made here (random bytes, read from the page cache after the
// first pass, as a present model file is on a second preparation).
//
//   build/bench/bench_speechdigest
//
// Counters: MB/s (decimal) for both; the check adds its ratio to sha256sum
// (the goal is at least 0.9).

#include "speech/speechruntime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr qint64 kSize = qint64(512) << 20;

QString filePath;
QString digest;
double cliSpeed = 0;

void digestCli(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess sha256sum;
        sha256sum.start(QStringLiteral("sha256sum"), {filePath});
        if (!sha256sum.waitForFinished(600000) || sha256sum.exitCode() != 0)
            qFatal("sha256sum failed");
        const double seconds = timer.nsecsElapsed() / 1e9;
        digest = QString::fromLatin1(sha256sum.readAllStandardOutput().left(64));
        state.SetIterationTime(seconds);
        total += seconds;
    }
    cliSpeed = double(kSize) * double(state.iterations()) / total / 1e6;
    state.counters["MB_per_s"] = cliSpeed;
}

void digestFileCheck(benchmark::State& state)
{
    Studio::SpeechRuntimeFile file;
    file.size = kSize;
    file.sha256 = digest;
    const std::atomic_bool cancel{false};
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool matches = Studio::fileSha256(filePath, file, cancel);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!matches)
            qFatal("the digest differs from sha256sum's");
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double speed = double(kSize) * double(state.iterations()) / total / 1e6;
    state.counters["MB_per_s"] = speed;
    state.counters["speed_vs_sha256sum"] = cliSpeed > 0 ? speed / cliSpeed : 0;
}

} // namespace

BENCHMARK(digestCli)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(digestFileCheck)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    filePath = dir.filePath("model.bin");
    QFile out(filePath);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(filePath));
    QByteArray block(8 << 20, Qt::Uninitialized);
    QRandomGenerator random(512);
    for (qint64 written = 0; written < kSize; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        out.write(block);
    }
    out.close();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
