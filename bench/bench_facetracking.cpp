// The shipped tracking worker on a 10 s 1080p30 clip in which a face moves
// across the picture: "faces" (cascades every third frame, a tracker per
// face) against the CSRT path following one box over the same frames. Both
// runs are the real worker process under the build's runtime, started from
// its request file as the controller starts it.
//
//   build/bench/bench_facetracking
//
// Counters: milliseconds per analysed frame of each method, the faces path's
// ratio to the CSRT path, and the face tracks found.

#include "benchmain.h"
#include "ffmpegrun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kFps = 30;
constexpr int kFrames = 10 * kFps;

QTemporaryDir* work = nullptr;
QString clipPath;
double csrtMsPerFrame = 0;

QString engine()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tracking");
}

// Runs the worker on a request for the whole clip; the seconds it took and
// the result it wrote.
double runWorker(const QString& method, const QJsonArray& box, QJsonObject* result)
{
    const QJsonObject request{{"confirmed", true},
                              {"method", method},
                              {"backend", "cpu"},
                              {"deviceId", 0},
                              {"input", clipPath},
                              {"ffmpeg", QStandardPaths::findExecutable("ffmpeg")},
                              {"sourceStart", 0},
                              {"fps", kFps},
                              {"speed", 1},
                              {"width", 1920},
                              {"height", 1080},
                              {"count", kFrames},
                              {"box", box},
                              {"cancel", work->filePath("cancel")}};
    QFile file(work->filePath("request.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(request).toJson()) <= 0)
        qFatal("cannot write the request");
    file.close();
    QProcess worker;
    QElapsedTimer timer;
    timer.start();
    worker.start(engine() + QStringLiteral("/bin/python3"),
                 {"-I", engine() + QStringLiteral("/worker.py"), "--request", file.fileName(), "--result",
                  work->filePath("result.json")});
    worker.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (worker.exitStatus() != QProcess::NormalExit || worker.exitCode() != 0)
        qFatal("the worker failed: %s", worker.readAllStandardOutput().constData());
    QFile output(work->filePath("result.json"));
    output.open(QIODevice::ReadOnly);
    *result = QJsonDocument::fromJson(output.readAll()).object();
    return seconds;
}

void BM_Csrt(benchmark::State& state)
{
    // The photograph's face at its first position, doubled: 74 pixels at 266, 228.
    const QJsonArray box{(40 + 454) / 1920.0, (80 + 188) / 1080.0, 74 / 1920.0, 74 / 1080.0};
    for (auto _ : state) {
        QJsonObject result;
        const double seconds = runWorker("csrt", box, &result);
        state.SetIterationTime(seconds);
        csrtMsPerFrame = seconds * 1000 / kFrames;
    }
    state.counters["ms_per_frame"] = csrtMsPerFrame;
}

void BM_Faces(benchmark::State& state)
{
    double msPerFrame = 0;
    int faces = 0;
    for (auto _ : state) {
        QJsonObject result;
        const double seconds = runWorker("faces", {0, 0, 1, 1}, &result);
        state.SetIterationTime(seconds);
        msPerFrame = seconds * 1000 / kFrames;
        faces = int(result.value("tracks").toArray().size());
    }
    state.counters["ms_per_frame"] = msPerFrame;
    state.counters["faces"] = faces;
    if (csrtMsPerFrame > 0)
        state.counters["ratio_to_csrt"] = msPerFrame / csrtMsPerFrame;
}

BENCHMARK(BM_Csrt)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Faces)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runProjectBenchmarks(argc, argv, [](QTemporaryDir& folder) {
        work = &folder;
        clipPath = folder.filePath("face.mp4");
        // A grey 1080p picture with the sample photograph at twice its size
        // moving right and down across it.
        bench::runCli({"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x404850:s=1920x1080:r=30:d=10", "-loop",
                       "1", "-framerate", "30", "-i", "/usr/share/doc/opencv-doc/examples/data/messi5.jpg",
                       "-filter_complex", "[1]scale=1096:684[p];[0][p]overlay=x='40+t*70':y='80+t*20':shortest=1",
                       "-c:v", "libx264", "-pix_fmt", "yuv420p", clipPath});
    });
}
