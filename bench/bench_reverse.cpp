// Reversing a 10 s 1080p30 H.264 clip with AAC sound through the project's
// retimeMedia (segments of bounded decoded size rendered in one ffmpeg
// process per run of segments, joined by stream copy) against the ffmpeg
// command line's one pass "-vf reverse -af areverse" on the same file in the
// same program.
//
//   build/bench/bench_reverse
//
// Counters: seconds of each side, the task's ratio to the command line, and
// the largest peak resident size (VmHWM) of one ffmpeg process of each side
// in MiB, sampled from /proc every 5 ms while the side runs. A plain forward
// pass of the same clip through the same encoders gives the resident size of
// the decoder, encoders and muxers alone; the task's peak above it
// (held_MiB) is what its reverse filters hold, against the 128 MiB budget of
// decoded source per segment (RGBA; the filters hold YUV 4:2:0, 3/8 of it).
// The goal: at most 1.5 times the command line's time, held_MiB within the
// budget.

#include "benchmain.h"
#include "ffmpegrun.h"
#include "media/mediastore.h"
#include "project/editsession.h"
#include "studio/project.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <QDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

QTemporaryDir* folder = nullptr;
QString sourcePath;
double taskSeconds = 0;
double forwardPeak = 0;

// The largest VmHWM of this program's child processes while it lives.
class PeakWatch
{
public:
    PeakWatch()
        : sampler([this] {
            while (!stop) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~PeakWatch() { finish(); }
    double finish()
    {
        stop = true;
        if (sampler.joinable())
            sampler.join();
        return peakKiB / 1024.0;
    }

private:
    void sample()
    {
        const QByteArray parent = QByteArray::number(qint64(getpid()));
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!entry.front().isDigit())
                continue;
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2 || fields.at(1) != parent)
                continue;
            QFile status("/proc/" + entry + "/status");
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& row : status.readAll().split('\n')) {
                if (row.startsWith("VmHWM:"))
                    peakKiB = std::max(peakKiB, row.mid(6).trimmed().split(' ').first().toDouble());
            }
        }
    }

    std::atomic<bool> stop{false};
    double peakKiB = 0;
    std::thread sampler;
};

void forwardCli(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const QString output = folder->filePath("cli-forward.mkv");
        QFile::remove(output);
        PeakWatch watch;
        total += bench::runCli({"-loglevel", "error", "-n", "-i", sourcePath, "-c:v", "mpeg4", "-q:v", "2", "-c:a",
                                "pcm_s16le", output});
        forwardPeak = std::max(forwardPeak, watch.finish());
    }
    state.counters["seconds"] = total / double(state.iterations());
    state.counters["peak_MiB"] = forwardPeak;
}

void reverseTask(benchmark::State& state)
{
    double total = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Studio::Project project(std::make_shared<Studio::MediaStore>());
        project.importFiles({sourcePath});
        Studio::EditSession& session = project.editSession();
        const QString id = project.assets().value(0).toMap().value("id").toString();
        QJsonObject clip = session.newClip("video");
        clip["id"] = "v";
        clip["assetId"] = id;
        clip["start"] = 0;
        clip["duration"] = 300;
        clip["track"] = 0;
        QJsonObject composition = session.composition();
        composition["clips"] = QJsonArray{clip};
        session.change([&] { session.storeComposition(composition); }, Studio::EditSession::Check::Trusted);
        state.ResumeTiming();

        // Asleep until the task ends, as the editor's event loop is.
        QEventLoop loop;
        QObject::connect(&project, &Studio::Project::workflowChanged, &loop, [&] {
            if (!project.mediaBusy())
                loop.quit();
        });
        PeakWatch watch;
        QElapsedTimer timer;
        timer.start();
        if (!project.retimeMedia("v", "reverse"))
            qFatal("the reverse did not start: %s", qPrintable(project.messageText()));
        loop.exec();
        total += timer.nsecsElapsed() / 1e9;
        peak = std::max(peak, watch.finish());
        if (project.assets().size() != 2)
            qFatal("the reverse failed: %s", qPrintable(project.mediaStatusText()));
    }
    taskSeconds = total / double(state.iterations());
    state.counters["seconds"] = taskSeconds;
    state.counters["peak_MiB"] = peak;
    state.counters["held_MiB"] = peak - forwardPeak;
    state.counters["budget_MiB"] = 128;
}

void reverseCli(benchmark::State& state)
{
    double total = 0;
    double peak = 0;
    for (auto _ : state) {
        const QString output = folder->filePath("cli-reverse.mkv");
        QFile::remove(output);
        PeakWatch watch;
        total += bench::runCli({"-loglevel", "error", "-n", "-i", sourcePath, "-vf", "reverse", "-af", "areverse",
                                "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le", output});
        peak = std::max(peak, watch.finish());
    }
    const double seconds = total / double(state.iterations());
    state.counters["seconds"] = seconds;
    state.counters["peak_MiB"] = peak;
    if (seconds > 0)
        state.counters["task_ratio_to_cli"] = taskSeconds / seconds;
}

} // namespace

BENCHMARK(forwardCli)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(reverseTask)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(reverseCli)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
