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
// add their ratio to the command line's result. Sequential decoding also counts
// minor page faults per frame (fresh memory touched), for the store against a
// plain libav loop (FFmpeg's own threads, one RGBA buffer for every frame), and
// for the store also once its cache is full (faults_per_frame_cache_full). The
// goals: at least 1.0 of the command line's fps, at most 1.2 of the loop's faults.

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

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

using bench::runCli;

constexpr int fps = 30;
constexpr int frameCount = 300;
constexpr int seekCount = 100;
// The store's cache holds 16 1080p pictures: from this frame on it is full,
// and every new picture reuses the buffer of one it dropped.
constexpr int cacheFilled = 20;

QString sourcePath;

struct Results {
    double cliFps = 0;       // frames over the whole run of the process
    double cliDecodeFps = 0; // frames over its own "rtime" (start-up excluded)
    double cliMedianMs = 0;
    double cliP95Ms = 0;
    double loopFaultsPerFrame = 0;
} results;

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Decodes the whole file to RGBA the plain way; the frames decoded.
int libavLoop()
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, sourcePath.toUtf8().constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(format, nullptr) < 0)
        qFatal("the libav loop cannot open its file");
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    context->thread_count = 0;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> rgba(size_t(context->width) * context->height * 4 + 256);
    int frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                          nullptr, nullptr);
            uint8_t* const planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {frame->width * 4, 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            benchmark::DoNotOptimize(rgba.data());
            ++frames;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream)
            avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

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

void sequentialLibav(benchmark::State& state)
{
    double loopFps = 0;
    for (auto _ : state) {
        const long faults = minorFaults();
        QElapsedTimer timer;
        timer.start();
        const int frames = libavLoop();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        loopFps = frames / seconds;
        results.loopFaultsPerFrame = double(minorFaults() - faults) / std::max(1, frames);
    }
    state.counters["fps"] = loopFps;
    state.counters["faults_per_frame"] = results.loopFaultsPerFrame;
}

void sequentialStore(benchmark::State& state)
{
    double storeFps = 0;
    double faultsPerFrame = 0;
    double filledFaultsPerFrame = 0;
    for (auto _ : state) {
        Studio::MediaStore store;
        store.setPath("clip", sourcePath);
        const long faults = minorFaults();
        QElapsedTimer timer;
        timer.start();
        long filled = faults;
        for (int n = 0; n < frameCount; ++n) {
            benchmark::DoNotOptimize(store.frame("clip", double(n) / fps, 1920));
            if (n + 1 == cacheFilled)
                filled = minorFaults();
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        const long end = minorFaults();
        faultsPerFrame = double(end - faults) / frameCount;
        filledFaultsPerFrame = double(end - filled) / (frameCount - cacheFilled);
        state.SetIterationTime(seconds);
        storeFps = frameCount / seconds;
        if (!store.lastError().isEmpty())
            state.SkipWithError(qPrintable(store.lastError()));
    }
    state.counters["fps"] = storeFps;
    state.counters["fps_vs_cli"] = results.cliFps > 0 ? storeFps / results.cliFps : 0;
    state.counters["fps_vs_cli_rtime"] = results.cliDecodeFps > 0 ? storeFps / results.cliDecodeFps : 0;
    state.counters["faults_per_frame"] = faultsPerFrame;
    state.counters["faults_vs_libav"] = results.loopFaultsPerFrame > 0 ? faultsPerFrame / results.loopFaultsPerFrame : 0;
    state.counters["faults_per_frame_cache_full"] = filledFaultsPerFrame;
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
BENCHMARK(sequentialLibav)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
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
