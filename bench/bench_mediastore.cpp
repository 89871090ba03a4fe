// The media store side by side with the ffmpeg command line on the same 1080p30
// H.264 file (made here: testsrc2 with temporal noise, so that frames cost what
// camera footage costs, and a keyframe every 2 s): sequential decoding to RGBA,
// and 100 random seeks.
//
//   build/bench/bench_mediastore
//
// Counters: fps for sequential decoding (for the command line also fps_rtime, over
// its own "rtime" that leaves out its start-up); median_ms and p95_ms for the
// seeks, each a whole ffmpeg run on the command line side; the store benchmarks
// add their ratio to the command line's result.

#include "ffmpegrun.h"
#include "media/mediastore.h"
#include "platform/hwdecode.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using bench::runCli;

constexpr int fps = 30;
constexpr int frameCount = 300;
constexpr int seekCount = 100;

QString sourcePath;

struct Results {
    double cliFps = 0;       // frames over the whole run of the process
    double cliDecodeFps = 0; // frames over its own "rtime" (start-up excluded)
    double cliMedianMs = 0;
    double cliP95Ms = 0;
} results;

std::vector<double> seekTimes()
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> uniform(0.0, double(frameCount - 1) / fps);
    std::vector<double> times(seekCount);
    for (double& t : times)
        t = uniform(random);
    return times;
}

std::pair<double, double> medianAndP95(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto pick = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * (ms.size() - 1) + 0.5))]; };
    return {pick(0.5), pick(0.95)};
}

void sequentialCli(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray output;
        const double seconds =
            runCli({"-benchmark", "-i", sourcePath, "-an", "-pix_fmt", "rgba", "-f", "null", "-"}, &output);
        state.SetIterationTime(seconds);
        results.cliFps = frameCount / seconds;
        const QRegularExpressionMatch rtime = QRegularExpression("rtime=([0-9.]+)s").match(QString::fromUtf8(output));
        results.cliDecodeFps = rtime.hasMatch() ? frameCount / rtime.captured(1).toDouble() : 0;
    }
    state.counters["fps"] = results.cliFps;
    state.counters["fps_rtime"] = results.cliDecodeFps;
}

void sequentialStore(benchmark::State& state)
{
    double storeFps = 0;
    for (auto _ : state) {
        Studio::MediaStore store;
        store.setPath("clip", sourcePath);
        QElapsedTimer timer;
        timer.start();
        for (int n = 0; n < frameCount; ++n)
            benchmark::DoNotOptimize(store.frame("clip", double(n) / fps, 1920));
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        storeFps = frameCount / seconds;
        if (!store.lastError().isEmpty())
            state.SkipWithError(qPrintable(store.lastError()));
    }
    state.counters["fps"] = storeFps;
    state.counters["fps_vs_cli"] = results.cliFps > 0 ? storeFps / results.cliFps : 0;
    state.counters["fps_vs_cli_rtime"] = results.cliDecodeFps > 0 ? storeFps / results.cliDecodeFps : 0;
}

void seekCli(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> ms;
        double total = 0;
        for (double t : seekTimes()) {
            const double seconds = runCli({"-v", "error", "-ss", QString::number(t, 'f', 6), "-i", sourcePath,
                                           "-frames:v", "1", "-f", "null", "-"});
            ms.push_back(seconds * 1000);
            total += seconds;
        }
        state.SetIterationTime(total);
        std::tie(results.cliMedianMs, results.cliP95Ms) = medianAndP95(ms);
    }
    state.counters["median_ms"] = results.cliMedianMs;
    state.counters["p95_ms"] = results.cliP95Ms;
}

void seekStore(benchmark::State& state)
{
    double median = 0;
    double p95 = 0;
    for (auto _ : state) {
        Studio::MediaStore store;
        store.setPath("clip", sourcePath);
        store.frame("clip", 0.0, 1920); // opened, as in an editor that already shows the clip
        std::vector<double> ms;
        double total = 0;
        for (double t : seekTimes()) {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(store.frame("clip", t, 1920));
            const double seconds = timer.nsecsElapsed() / 1e9;
            ms.push_back(seconds * 1000);
            total += seconds;
        }
        state.SetIterationTime(total);
        std::tie(median, p95) = medianAndP95(ms);
    }
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["median_vs_cli"] = results.cliMedianMs > 0 ? median / results.cliMedianMs : 0;
    state.counters["p95_vs_cli"] = results.cliP95Ms > 0 ? p95 / results.cliP95Ms : 0;
}

} // namespace

BENCHMARK(sequentialCli)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(sequentialStore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(seekCli)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(seekStore)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    Studio::platform::forceHardwareDeviceFailure(true); // no device here; keep its failing attempts out of the timing

    QTemporaryDir dir;
    sourcePath = dir.filePath("bench1080.mp4");
    runCli({"-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=size=1920x1080:rate=%1,noise=alls=24:allf=t+u,trim=end_frame=%2")
                .arg(fps)
                .arg(frameCount),
            "-c:v",
            "libx264", "-preset", "veryfast", "-g", QString::number(2 * fps), "-pix_fmt", "yuv420p", sourcePath});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
