// The compositor's offscreen render of a 1920x1080 scene with three full-frame
// video layers (a picture-in-picture arrangement), read back to memory each
// frame as the render worker does, side by side with ffmpeg's own three-input
// overlay of the same sources to a null output.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_compositor
//
// Counters: fps (frames per second over the whole run); the compositor adds
// fps_vs_cli, its ratio to the command line's figure.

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

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 120;

QStringList sources;
double cliFps = 0;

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
                   QStringLiteral("%1=size=%2x%3:rate=%4").arg(patterns[i]).arg(kWidth).arg(kHeight).arg(kFps),
                   "-frames:v", QString::number(kFrames), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                   "yuv420p", path});
        sources.append(path);
    }
}

// The same arrangement as the scene: the first source full frame, the second
// at half size at the top right, the third at a quarter at the bottom left.
void overlayCli(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = runFfmpeg(
            {"-i", sources[0], "-i", sources[1], "-i", sources[2], "-filter_complex",
             "[1:v]scale=960:540[half];[2:v]scale=480:270[quarter];"
             "[0:v][half]overlay=x=880:y=40[top];[top][quarter]overlay=x=80:y=770,format=rgba",
             "-an", "-f", "null", "-"});
        state.SetIterationTime(seconds);
        cliFps = kFrames / seconds;
    }
    state.counters["fps"] = cliFps;
}

// The three layers over the three sources; false (with the reason given to
// the benchmark) when the scene cannot be made.
bool arrange(benchmark::State& state, StudioTest::CompositorFixture& f)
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
    for (int i = 0; i < 3; ++i) {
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
    for (auto _ : state) {
        const double seconds = f.renderFrames(kFrames);
        state.SetIterationTime(seconds);
        fps = kFrames / seconds;
    }
    state.counters["fps"] = fps;
    state.counters["fps_vs_cli"] = cliFps > 0 ? fps / cliFps : 0;
}

// One frame drawn again and again: the compositing and read-back alone.
void compositorSameFrame(benchmark::State& state)
{
    StudioTest::CompositorFixture f(kWidth, kHeight, kFps);
    if (!arrange(state, f))
        return;
    f.scene()->setProperty("currentFrame", 5);
    f.harness.render();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.harness.render());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(overlayCli)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(compositor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(compositorSameFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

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
