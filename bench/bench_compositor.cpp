// The compositor's offscreen render of a 1920x1080 scene with three full-frame
// video layers (a picture-in-picture arrangement), read back to memory each
// frame as the render worker does, side by side with ffmpeg's own three-input
// overlay of the same sources to a null output. The sources are noisy, with a
// key frame every two seconds, as camera footage is.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_compositor
//
// Counters: fps (frames per second over the whole run) and cpu_s (processor
// seconds of the run, every thread of the process or of ffmpeg); the compositor
// adds fps_vs_cli and cpu_vs_cli, its ratios to the command line's figures.

#include "common/compositorfixture.h"

#include "studio/project.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 120;

QStringList sources;
double cliFps = 0;
double cliCpuSeconds = 0;

// Processor seconds so far of this process (who) or of its ended children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QString ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

double runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(ffmpeg(), QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + arguments);
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("ffmpeg failed: %s", process.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e9;
}

void makeSources(const QString& folder)
{
    const char* const patterns[] = {"testsrc2", "smptehdbars", "rgbtestsrc"};
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("%1/source%2.mp4").arg(folder).arg(i);
        runFfmpeg({"-f", "lavfi", "-i",
                   QStringLiteral("%1=size=%2x%3:rate=%4,noise=alls=24:allf=t")
                       .arg(patterns[i])
                       .arg(kWidth)
                       .arg(kHeight)
                       .arg(kFps),
                   "-frames:v", QString::number(kFrames), "-c:v", "libx264", "-preset", "ultrafast", "-g",
                   QString::number(2 * kFps), "-pix_fmt", "yuv420p", path});
        sources.append(path);
    }
}

// The same arrangement as the scene: the first source full frame, the second
// at half size at the top right, the third at a quarter at the bottom left.
void overlayCli(benchmark::State& state)
{
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        const double seconds = runFfmpeg(
            {"-i", sources[0], "-i", sources[1], "-i", sources[2], "-filter_complex",
             "[1:v]scale=960:540[half];[2:v]scale=480:270[quarter];"
             "[0:v][half]overlay=x=880:y=40[top];[top][quarter]overlay=x=80:y=770,format=rgba",
             "-an", "-f", "null", "-"});
        state.SetIterationTime(seconds);
        cliFps = kFrames / seconds;
        cliCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    }
    state.counters["fps"] = cliFps;
    state.counters["cpu_s"] = cliCpuSeconds;
}

// The first layerCount of the three layers over the three sources; false
// (with the reason given to the benchmark) when the scene cannot be made.
bool arrange(benchmark::State& state, StudioTest::CompositorFixture& f, int layerCount = 3)
{
    if (!f.harness.isValid()) {
        state.SkipWithError(qPrintable(f.harness.errorString()));
        return false;
    }
    QJsonArray clips;
    const QJsonObject placement[] = {
        QJsonObject{},
        QJsonObject{{"scale", 0.5}, {"x", 400}, {"y", -230}},
        QJsonObject{{"scale", 0.25}, {"x", -640}, {"y", 365}},
    };
    for (int i = 0; i < layerCount; ++i) {
        const QString id = QStringLiteral("source%1").arg(i);
        QString error;
        if (!f.addAsset(QJsonObject{{"id", id}, {"type", "video"}, {"name", id}, {"path", sources[i]},
                                    {"duration", double(kFrames) / kFps}, {"fps", kFps}, {"width", kWidth},
                                    {"height", kHeight}},
                        &error)) {
            state.SkipWithError(qPrintable(error));
            return false;
        }
        clips.append(QJsonObject{{"id", QStringLiteral("clip%1").arg(i)}, {"type", "video"}, {"assetId", id},
                                 {"track", i}, {"start", 0}, {"duration", kFrames}, {"params", placement[i]}});
    }
    QString error;
    if (!f.setClips(clips, 3, &error) || !f.loadScene({{"exportMode", true}})) {
        state.SkipWithError(qPrintable(error.isEmpty() ? f.harness.warnings().join('\n') : error));
        return false;
    }
    return true;
}

// Every frame of the sources in turn: decoding, upload, compositing, read-back.
void compositor(benchmark::State& state)
{
    StudioTest::CompositorFixture f(kWidth, kHeight, kFps);
    if (!arrange(state, f))
        return;
    double fps = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const double seconds = f.renderFrames(kFrames);
        cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        state.SetIterationTime(seconds);
        fps = kFrames / seconds;
    }
    state.counters["fps"] = fps;
    state.counters["fps_vs_cli"] = cliFps > 0 ? fps / cliFps : 0;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_vs_cli"] = cliCpuSeconds > 0 ? cpu / cliCpuSeconds : 0;
}

// The loaded scene drawn again and again, unchanged: compositing and read-back alone.
void drawAgainAndAgain(benchmark::State& state, StudioTest::CompositorFixture& f)
{
    f.harness.render();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.harness.render());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One frame of the three layers.
void compositorSameFrame(benchmark::State& state)
{
    StudioTest::CompositorFixture f(kWidth, kHeight, kFps);
    if (!arrange(state, f))
        return;
    f.scene()->setProperty("currentFrame", 5);
    drawAgainAndAgain(state, f);
}

// One frame of one full-frame video layer whose grade is the identity: against
// pictureAlone, what the layer's pipeline adds.
void oneLayerIdentityGrade(benchmark::State& state)
{
    StudioTest::CompositorFixture f(kWidth, kHeight, kFps);
    if (!arrange(state, f, 1))
        return;
    f.scene()->setProperty("currentFrame", 5);
    drawAgainAndAgain(state, f);
}

// The same frame of the same source as a plain image over the canvas, alone or
// over the background every scene draws below its layers.
void drawPicture(benchmark::State& state, bool background)
{
    StudioTest::CompositorFixture f(kWidth, kHeight, kFps);
    if (!arrange(state, f, 1))
        return;
    const QByteArray qml = "import QtQuick\nItem {\n"
                           + QByteArray(background ? "Rectangle { anchors.fill: parent; color: \"#090c12\" }\n" : "")
                           + "Image { anchors.fill: parent; smooth: true; source: \"image://frames/source0/"
                           + QByteArray::number(5.0 / kFps, 'f', 6) + "/" + QByteArray::number(kWidth) + "/0/0\" }\n}\n";
    if (!f.harness.loadData(qml, QSize(kWidth, kHeight))) {
        state.SkipWithError(qPrintable(f.harness.warnings().join('\n')));
        return;
    }
    drawAgainAndAgain(state, f);
}

void pictureAlone(benchmark::State& state)
{
    drawPicture(state, false);
}

void pictureOverBackground(benchmark::State& state)
{
    drawPicture(state, true);
}

} // namespace

BENCHMARK(overlayCli)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(compositor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(compositorSameFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(oneLayerIdentityGrade)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pictureAlone)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pictureOverBackground)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    makeSources(folder.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
