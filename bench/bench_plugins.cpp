// Effect plugins: the registry's scan of the 25 built-in plugins with an empty
// shader cache (every shader baked) beside Qt's `qsb` tool baking the same
// files for the same targets one process each, the scan again with the cache
// filled (nothing baked), and a full-frame 1920 x 1080 clip drawn with four
// plugins and without any in the offscreen harness, read back each frame.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_plugins
//
// Counters: ms (per scan or per bake of all 25), cold_vs_qsb (the cold scan's
// time over the tool's), warm_vs_cold, fps (frames per second) and
// fps_vs_plain (with plugins over without).

#include "common/compositorfixture.h"

#include "media/pluginregistry.h"
#include "studio/project.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QProcess>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 60;

QTemporaryDir* work = nullptr;
QStringList sources;
double qsbMs = 0;
double coldMs = 0;
double plainFps = 0;

QString qsb()
{
    const QString beside = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/qsb");
    return QFileInfo::exists(beside) ? beside : QStandardPaths::findExecutable(QStringLiteral("qsb"));
}

// The built-in shaders as files, for the tool.
void extractSources()
{
    const QString folder = work->filePath(QStringLiteral("sources"));
    QDir().mkpath(folder);
    const QStringList ids = QDir(QStringLiteral(":/plugins")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".frag");
        QFile::copy(QStringLiteral(":/plugins/%1/effect.frag").arg(id), path);
        sources.append(path);
    }
}

void qsbTool(benchmark::State& state)
{
    const QString tool = qsb();
    if (tool.isEmpty()) {
        state.SkipWithError("qsb not found");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const QString& source : sources) {
            QProcess process;
            process.start(tool, {"--glsl", "100 es,120,150", "--hlsl", "50", "--msl", "12", "-o", source + ".qsb", source});
            process.waitForFinished(-1);
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                state.SkipWithError(qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
                return;
            }
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        qsbMs = seconds * 1000;
    }
    state.counters["ms"] = qsbMs;
}

// Every iteration starts from an empty cache folder, as the first run does.
void coldScan(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        const QString cache = work->filePath(QStringLiteral("cold-%1").arg(round++));
        qputenv("XDG_CACHE_HOME", cache.toUtf8());
        QElapsedTimer timer;
        timer.start();
        Studio::PluginRegistry::instance().reload();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        coldMs = seconds * 1000;
    }
    if (Studio::PluginRegistry::instance().plugins().size() != sources.size())
        state.SkipWithError("not every built-in plugin was found");
    state.counters["ms"] = coldMs;
    state.counters["cold_vs_qsb"] = qsbMs > 0 ? coldMs / qsbMs : 0;
}

// The same folder every time: each shader is found in the cache.
void warmScan(benchmark::State& state)
{
    qputenv("XDG_CACHE_HOME", work->filePath(QStringLiteral("warm")).toUtf8());
    Studio::PluginRegistry::instance().reload();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Studio::PluginRegistry::instance().reload();
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double ms = state.iterations() > 0 ? total * 1000 / double(state.iterations()) : 0;
    state.counters["ms"] = ms;
    state.counters["warm_vs_cold"] = coldMs > 0 ? ms / coldMs : 0;
}

// A full-frame shape with the given plugins, drawn again and again.
double drawClip(benchmark::State& state, const QJsonArray& plugins)
{
    StudioTest::CompositorFixture f(kWidth, kHeight);
    if (!f.harness.isValid()) {
        state.SkipWithError(qPrintable(f.harness.errorString()));
        return 0;
    }
    QJsonObject clip = StudioTest::shapeClip("clip", 0, "#4080c0", kWidth, kHeight);
    if (!plugins.isEmpty())
        clip.insert("plugins", plugins);
    QString error;
    if (!f.setClips({clip}, 2, &error) || !f.loadScene({{"exportMode", true}})) {
        state.SkipWithError(qPrintable(error.isEmpty() ? f.harness.warnings().join('\n') : error));
        return 0;
    }
    f.harness.render();
    double fps = 0;
    for (auto _ : state) {
        // a new frame each time: the grain and the glow move
        const double seconds = f.renderFrames(kFrames);
        state.SetIterationTime(seconds);
        fps = kFrames / seconds;
    }
    state.counters["fps"] = fps;
    return fps;
}

void clipWithoutPlugins(benchmark::State& state)
{
    plainFps = drawClip(state, {});
}

void clipWithFourPlugins(benchmark::State& state)
{
    const QJsonArray plugins{
        QJsonObject{{"id", "color-pop"}, {"params", QJsonArray{200, 30, 0.5}}},
        QJsonObject{{"id", "chromatic"}, {"params", QJsonArray{6, 0.6}}},
        QJsonObject{{"id", "light-leak"}, {"params", QJsonArray{0.6, 0.4, 0.4}}},
        QJsonObject{{"id", "film-grain"}, {"params", QJsonArray{0.25, 1.5, 0}}},
    };
    const double fps = drawClip(state, plugins);
    state.counters["fps_vs_plain"] = plainFps > 0 ? fps / plainFps : 0;
}

} // namespace

BENCHMARK(qsbTool)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(coldScan)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(warmScan)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(clipWithoutPlugins)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(clipWithFourPlugins)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    work = &folder;
    qputenv("STUDIO_PLUGIN_DIR", folder.filePath(QStringLiteral("no-user-plugins")).toUtf8());
    extractSources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
