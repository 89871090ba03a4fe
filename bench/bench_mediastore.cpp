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
// add their ratio to the command line's result. Sequential decoding also gives,
// for the command line, a plain libav loop (FFmpeg's own threads, one RGBA
// buffer for every frame) and the store, the CPU seconds of a run (cpu_s: user
// and system time of all threads) and the minor page faults per frame (fresh
// memory touched); for the command line both are those of its whole process.
// The loop and the store each run in a fresh process of their own (this
// program started again), so that neither finds memory the other touched
// before it, and both are counted over the whole run, from opening the file to
// the last frame; each figure is the mean over the iterations. The store reads
// as a monitor does (readAhead:0) and as the render worker does (readAhead:1).
// The store's ratios to the command line are to command-line runs made right
// before each of its own. The goals: at least 1.0 of the command line's fps, at
// most 1.2 of the loop's faults per frame.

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
#include <cstdio>
#include <cstring>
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

QString sourcePath;

struct Results {
    double cliMedianMs = 0;
    double cliP95Ms = 0;
    double loopFaultsPerFrame = 0;
} results;

// CPU seconds and minor page faults of this process (all its threads), or of
// its children that ended.
struct Usage {
    double cpu = 0;
    long faults = 0;

    static Usage now(int who = RUSAGE_SELF)
    {
        rusage usage{};
        getrusage(who, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt};
    }
    Usage operator-(const Usage& start) const { return {cpu - start.cpu, faults - start.faults}; }
    Usage& operator+=(const Usage& more)
    {
        cpu += more.cpu;
        faults += more.faults;
        return *this;
    }
};

// Per run, over the runs of a benchmark.
struct Totals {
    Usage usage;
    double seconds = 0;
    int frames = 0;
    int runs = 0;

    void add(const Usage& run, double runSeconds, int runFrames)
    {
        usage += run;
        seconds += runSeconds;
        frames += runFrames;
        ++runs;
    }
    void report(benchmark::State& state) const
    {
        state.counters["fps"] = frames / std::max(1e-9, seconds);
        state.counters["cpu_s"] = usage.cpu / std::max(1, runs);
        state.counters["faults_per_frame"] = faultsPerFrame();
    }
    double faultsPerFrame() const { return double(usage.faults) / std::max(1, frames); }
    double fps() const { return frames / std::max(1e-9, seconds); }
    double cpu() const { return usage.cpu / std::max(1, runs); }
};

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

// Command-line runs, with the time of each as it reports it itself.
struct CliTotals {
    Totals totals;
    double rtime = 0;

    // One run; its seconds.
    double run()
    {
        QByteArray output;
        const Usage start = Usage::now(RUSAGE_CHILDREN);
        const double seconds =
            runCli({"-benchmark", "-i", sourcePath, "-an", "-pix_fmt", "rgba", "-f", "null", "-"}, &output);
        totals.add(Usage::now(RUSAGE_CHILDREN) - start, seconds, frameCount);
        const QRegularExpressionMatch own = QRegularExpression("rtime=([0-9.]+)s").match(QString::fromUtf8(output));
        rtime += own.hasMatch() ? own.captured(1).toDouble() : 0;
        return seconds;
    }
    double decodeFps() const { return rtime > 0 ? totals.frames / rtime : 0; }
};

void sequentialCli(benchmark::State& state)
{
    CliTotals cli;
    for (auto _ : state)
        state.SetIterationTime(cli.run());
    cli.totals.report(state);
    state.counters["fps_rtime"] = cli.decodeFps();
}

// Reads the file frame by frame through a store of its own, reading ahead as
// the render worker's store does or not; the frames read.
int storeRun(bool readAhead)
{
    Studio::MediaStore store;
    store.setReadAhead(readAhead);
    store.setPath("clip", sourcePath);
    for (int n = 0; n < frameCount; ++n)
        benchmark::DoNotOptimize(store.frame("clip", double(n) / fps, 1920));
    if (!store.lastError().isEmpty())
        qFatal("the store cannot read its file: %s", qPrintable(store.lastError()));
    return frameCount;
}

constexpr char runOption[] = "--sequential-run";

// In the process started for one run: the run, then its seconds, CPU seconds,
// faults and frames on one line.
int sequentialRun(const QString& kind)
{
    const Usage start = Usage::now();
    QElapsedTimer timer;
    timer.start();
    const int frames = kind == QLatin1String("libav") ? libavLoop() : storeRun(kind == QLatin1String("ahead"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    const Usage used = Usage::now() - start;
    std::printf("%.6f %.6f %ld %d\n", seconds, used.cpu, used.faults, frames);
    return 0;
}

// One run of that kind in a process of its own.
void runApart(const char* kind, Totals* totals, benchmark::State& state)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {runOption, QString::fromLatin1(kind), sourcePath});
    process.waitForFinished(-1);
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
    if (process.exitCode() != 0 || fields.size() != 4)
        qFatal("the %s run failed: %s", kind, process.readAllStandardError().constData());
    const double seconds = fields[0].toDouble();
    totals->add({fields[1].toDouble(), fields[2].toLong()}, seconds, fields[3].toInt());
    state.SetIterationTime(seconds);
}

void sequentialLibav(benchmark::State& state)
{
    Totals totals;
    for (auto _ : state)
        runApart("libav", &totals, state);
    results.loopFaultsPerFrame = totals.faultsPerFrame();
    totals.report(state);
}

// Each run follows a command-line run of its own, and the ratios are to
// those: a machine whose load changes from minute to minute weighs on both
// alike.
void sequentialStore(benchmark::State& state)
{
    Totals totals;
    CliTotals cli;
    for (auto _ : state) {
        cli.run();
        runApart(state.range(0) ? "ahead" : "store", &totals, state);
    }
    totals.report(state);
    state.counters["fps_vs_cli"] = totals.fps() / cli.totals.fps();
    state.counters["fps_vs_cli_rtime"] = cli.decodeFps() > 0 ? totals.fps() / cli.decodeFps() : 0;
    state.counters["cpu_vs_cli"] = cli.totals.cpu() > 0 ? totals.cpu() / cli.totals.cpu() : 0;
    state.counters["faults_vs_libav"] =
        results.loopFaultsPerFrame > 0 ? totals.faultsPerFrame() / results.loopFaultsPerFrame : 0;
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
BENCHMARK(sequentialStore)->ArgName("readAhead")->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(seekCli)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(seekStore)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], runOption) == 0) {
        QCoreApplication app(argc, argv);
        av_log_set_level(AV_LOG_ERROR);
        Studio::platform::forceHardwareDeviceFailure(true);
        sourcePath = QString::fromLocal8Bit(argv[3]);
        return sequentialRun(QString::fromLatin1(argv[2]));
    }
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
