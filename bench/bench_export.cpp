// A 60 s 1080p30 export of one video clip through the render worker, against
// its floor measured in the same run: the ffmpeg command line decoding the same
// file into a raw RGBA pipe that feeds a second ffmpeg with the worker's own
// encoder arguments.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_export
//
// Counters: seconds and CPU seconds (user and system, children included) of
// each side; the worker's ratios to the floor, the largest backlog left for
// the encoder after a frame (MiB, bounded at 16), the longest single wait
// for the encoder to take frames (ms, limited to 5000) and how many frames
// were drawn rather than sent as their decoded picture. The goals: at most 1.1
// of the floor's wall time and 1.2 of its CPU time.
//
// STUDIO_BENCH_SECONDS shortens the media (60 s by default) for quick rounds;
// STUDIO_BENCH_DRAW_ALL=1 draws every frame, as the worker did before it
// sent whole-canvas pictures as decoded.

#include "app/renderworker.h"
#include "export/encoderarguments.h"
#include "export/jobfolder.h"
#include "export/renderjob.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/resource.h>

namespace {

constexpr int fps = 30;
const int frameCount = fps * (qEnvironmentVariableIntValue("STUDIO_BENCH_SECONDS") > 0
                                  ? qEnvironmentVariableIntValue("STUDIO_BENCH_SECONDS")
                                  : 60);

QTemporaryDir* work = nullptr;
QString sourcePath;
double floorSeconds = 0;
double floorCpuSeconds = 0;

// User and system seconds of this process and of its children waited for.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuWithChildren()
{
    return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
}

QString ffmpeg()
{
    return QStandardPaths::findExecutable("ffmpeg");
}

void runOrDie(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(ffmpeg(), QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + arguments);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        qFatal("ffmpeg failed: %s", qPrintable(arguments.join(' ')));
}

Studio::VideoEncoderInputs encoderInputs(const QString& output)
{
    Studio::VideoEncoderInputs in;
    in.format = "mp4";
    in.frameSize = QSize(1920, 1080);
    in.fpsNumerator = fps;
    in.fpsDenominator = 1;
    in.quality = "standard";
    in.encoder = "libx264";
    in.version = "bench";
    in.durationFrames = frameCount;
    in.fps = fps;
    in.partialPath = output;
    in.outputName = QFileInfo(output).fileName();
    return in;
}

void rawPipeFloor(benchmark::State& state)
{
    for (auto _ : state) {
        const QString output = work->filePath("floor.mp4");
        QFile::remove(output);
        QProcess decoder;
        QProcess encoder;
        decoder.setStandardOutputProcess(&encoder);
        const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        decoder.start(ffmpeg(), {"-hide_banner", "-nostdin", "-v", "error", "-i", sourcePath, "-f", "rawvideo",
                                 "-pix_fmt", "rgba", "-"});
        encoder.start(ffmpeg(), Studio::videoEncoderArguments(encoderInputs(output)));
        decoder.waitForFinished(-1);
        encoder.waitForFinished(-1);
        floorSeconds = timer.nsecsElapsed() / 1e9;
        floorCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
        if (encoder.exitCode() != 0 || decoder.exitCode() != 0)
            state.SkipWithError("the command line pipe failed");
        state.SetIterationTime(floorSeconds);
    }
    state.counters["seconds"] = floorSeconds;
    state.counters["cpu_seconds"] = floorCpuSeconds;
}

QJsonObject singleClipDocument()
{
    const QJsonObject asset{{"id", "source"}, {"type", "video"}, {"name", "source.mp4"}, {"path", sourcePath},
                            {"duration", frameCount / fps}, {"fps", fps},     {"width", 1920},       {"height", 1080},
                            {"hasAudio", false}};
    const QJsonObject clip{{"id", "clip"}, {"type", "video"}, {"assetId", "source"}, {"start", 0},
                           {"duration", frameCount}, {"sourceIn", 0.0}, {"speed", 1.0}, {"track", 0}};
    const QJsonObject track{{"name", "v"}, {"type", "video"}};
    return QJsonObject{
        {"schemaVersion", 1}, {"name", "bench"}, {"width", 1920}, {"height", 1080}, {"fpsNumerator", fps},
        {"fpsDenominator", 1}, {"background", "#000000"}, {"assets", QJsonArray{asset}},
        {"compositions", QJsonObject{{"main", QJsonObject{{"id", "main"}, {"name", "main"}, {"duration", frameCount},
                                                          {"tracks", QJsonArray{track}}, {"clips", QJsonArray{clip}}}}}}};
}

void renderWorker(benchmark::State& state)
{
    double seconds = 0;
    double cpu = 0;
    qint64 largestBacklog = 0;
    qint64 longestWait = 0;
    int drawnFrames = 0;
    for (auto _ : state) {
        const QString folder = work->filePath("job");
        const QString output = work->filePath("worker.mp4");
        QDir(folder).removeRecursively();
        QFile::remove(output);
        QDir().mkpath(folder);
        QFile request(folder + "/request.json");
        request.open(QIODevice::WriteOnly);
        request.write(QJsonDocument(QJsonObject{{"format", "mp4"}, {"encoder", "libx264"},
                                                {"project", singleClipDocument()}, {"output", output}})
                          .toJson());
        request.close();

        Studio::RenderWorkerServices services = Studio::renderWorkerServices(true);
        services.frameSent = [&](int, qint64 backlog, qint64 waitMs) {
            largestBacklog = std::max(largestBacklog, backlog);
            longestWait = std::max(longestWait, waitMs);
        };
        services.passPictures = qEnvironmentVariableIntValue("STUDIO_BENCH_DRAW_ALL") == 0;
        drawnFrames = 0;
        services.sampleRendered = [&](int, double, int renders) { drawnFrames += renders; };
        const double cpuBefore = cpuWithChildren();
        QElapsedTimer timer;
        timer.start();
        const int result = Studio::renderJob(folder, services);
        seconds = timer.nsecsElapsed() / 1e9;
        cpu = cpuWithChildren() - cpuBefore;
        if (result != 0) {
            Studio::RenderJobStatus status;
            Studio::readJobStatus(folder, &status);
            state.SkipWithError(qPrintable(status.message));
        }
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["vs_floor"] = floorSeconds > 0 ? seconds / floorSeconds : 0;
    state.counters["cpu_seconds"] = cpu;
    state.counters["cpu_vs_floor"] = floorCpuSeconds > 0 ? cpu / floorCpuSeconds : 0;
    state.counters["backlog_MiB"] = double(largestBacklog) / (1024 * 1024);
    state.counters["longest_wait_ms"] = double(longestWait);
    state.counters["drawn_frames"] = drawnFrames;
}

} // namespace

BENCHMARK(rawPipeFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(renderWorker)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vornhelm");
    QCoreApplication::setApplicationName("VornhelmStudio");
    QTemporaryDir dir;
    work = &dir;
    if (qEnvironmentVariableIsEmpty("VORNHELM_DEVELOPMENT_ROOT"))
        qputenv("VORNHELM_DEVELOPMENT_ROOT", QFile::encodeName(dir.filePath("dev")));
    // Camera-like frames: temporal noise keeps the encoder honest.
    sourcePath = dir.filePath("source1080.mp4");
    runOrDie({"-f", "lavfi", "-i",
              QStringLiteral("testsrc2=size=1920x1080:rate=%1,noise=alls=12:allf=t+u,trim=end_frame=%2")
                  .arg(fps)
                  .arg(frameCount),
              "-c:v", "libx264", "-preset", "veryfast", "-g", QString::number(2 * fps), "-pix_fmt", "yuv420p",
              sourcePath});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
