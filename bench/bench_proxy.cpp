// A proxy of a 10 s 1080p30 H.264 file with AAC sound made through the
// project's createProxy (the media-task runner reading ffmpeg's progress, the
// result applied to the asset), against the same proxy pass run directly as
// an ffmpeg command line in the same program.
//
//   build/bench/bench_proxy
//
// Counters: seconds of each side and the task's ratio to the command line.
// The goal: at most 1.05.

#include "benchmain.h"
#include "ffmpegrun.h"
#include "media/mediastore.h"
#include "studio/project.h"
#include "tasks/mediaarguments.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

QTemporaryDir* folder = nullptr;
QString sourcePath;
double cliSeconds = 0;

void proxyCli(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const QString output = folder->filePath("cli-proxy.mkv");
        QFile::remove(output);
        total += bench::runCli(QStringList{"-loglevel", "error", "-n"} + Studio::proxyArguments(sourcePath, output));
    }
    cliSeconds = total / double(state.iterations());
    state.counters["seconds"] = cliSeconds;
}

void proxyTask(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Studio::Project project(std::make_shared<Studio::MediaStore>());
        project.importFiles({sourcePath});
        const QString id = project.assets().value(0).toMap().value("id").toString();
        state.ResumeTiming();

        // Asleep until the task ends, as the editor's event loop is.
        QEventLoop loop;
        QObject::connect(&project, &Studio::Project::workflowChanged, &loop, [&] {
            if (!project.mediaBusy())
                loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        if (!project.createProxy(id))
            qFatal("the proxy task did not start: %s", qPrintable(project.messageText()));
        loop.exec();
        total += timer.nsecsElapsed() / 1e9;
        if (project.assets().value(0).toMap().value("proxyPath").toString().isEmpty())
            qFatal("the proxy task failed: %s", qPrintable(project.messageText()));
    }
    const double seconds = total / double(state.iterations());
    state.counters["seconds"] = seconds;
    if (cliSeconds > 0)
        state.counters["ratio_to_cli"] = seconds / cliSeconds;
}

} // namespace

BENCHMARK(proxyCli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(proxyTask)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    return runProjectBenchmarks(argc, argv, [](QTemporaryDir& work) {
        folder = &work;
        sourcePath = work.filePath("source.mp4");
        bench::runCli({"-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10",
                       "-f", "lavfi", "-i", "sine=frequency=440:duration=10", "-c:v", "libx264", "-pix_fmt",
                       "yuv420p", "-c:a", "aac", "-shortest", sourcePath});
    });
}
