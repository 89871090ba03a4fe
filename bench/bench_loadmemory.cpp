// The peak memory of opening a large project: 10,000 clips with 110 keys each
// (about 28 MB of compact JSON), from the read of the file to the read models'
// rows. The counter "peak MiB" is the process's peak resident size during the
// load (VmHWM, reset before it); the editor wants it under 600 MiB.
//
//   build/bench/bench_loadmemory

#include "benchmain.h"
#include "media/mediastore.h"
#include "studio/project.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

using namespace Studio;

namespace {

constexpr int kClips = 10000;
// The keys are shared out over five parameters, 110 / 5 = 22 each; a count that is no multiple of
// five would lose its remainder in the integer division.
constexpr int kKeys = 110;

QString projectPath;

// Looks up one line of the kernel's status text by its prefix, colon included, and turns kB into
// MiB: "VmHWM: 614400 kB" gives 600. Without such a line the result is 0.
double residentMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').at(0).toDouble() / 1024.0;
    }
    return 0;
}

// Written as another program would write it: compact, without integrity.
void writeProject()
{
    Project maker(std::make_shared<MediaStore>());
    QJsonObject document = maker.editSession().document();
    QJsonObject compositions = document.value("compositions").toObject();
    QJsonObject main = compositions.value("main").toObject();
    const char* parameters[] = {"x", "y", "rotation", "rotationX", "rotationY"};
    QJsonArray clips;
    for (int i = 0; i < kClips; ++i) {
        QJsonObject clip{{"id", QStringLiteral("clip-%1").arg(i)}, {"type", "shape"}, {"name", "shape"}};
        // Three clips share each start, one per track, so none overlap: clip 7 starts at 60 on
        // track 1.
        clip["start"] = (i / 3) * 30;
        clip["duration"] = 30;
        clip["track"] = i % 3;
        QJsonObject keyframes;
        for (int p = 0; p < 5; ++p) {
            QJsonArray keys;
            for (int k = 0; k < kKeys / 5; ++k)
                keys.append(QJsonObject{{"frame", k}, {"value", k % 7}});
            keyframes.insert(QLatin1String(parameters[p]), keys);
        }
        clip["keyframes"] = keyframes;
        clips.append(clip);
    }
    // JSON objects are held by value, so each changed one is put back into its parent, from the
    // inside out.
    main["clips"] = clips;
    // The last clip, 9999, starts at 3333 * 30 = 99990 and ends at 100020, which is exactly this
    // duration.
    main["duration"] = (kClips / 3 + 1) * 30;
    compositions["main"] = main;
    document["compositions"] = compositions;
    QFile file(projectPath);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

void BM_LoadLargeProject(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Hands free heap pages back to the kernel, so that leftovers of the set-up weigh less on
        // the starting size.
        malloc_trim(0);
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        reset.open(QIODevice::WriteOnly);
        // Writing 5 sets the peak back to the current resident size; the close below flushes it
        // before anything is measured.
        reset.write("5");
        reset.close();
        const double before = residentMiB("VmRSS:");
        state.ResumeTiming();
        auto project = std::make_unique<Project>(std::make_shared<MediaStore>());
        if (!project->load(projectPath)) {
            state.SkipWithError(project->messageText().toUtf8().constData());
            break;
        }
        state.PauseTiming();
        state.counters["peak MiB"] = residentMiB("VmHWM:");
        state.counters["before MiB"] = before;
        state.counters["file MiB"] = double(QFile(projectPath).size()) / 1048576.0;
        // Freed while the clock is stopped, so the time covers construction and loading only.
        project.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadLargeProject)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runProjectBenchmarks(argc, argv, [](QTemporaryDir& work) {
        // Set first, because writeProject and the benchmark both take the path from this global.
        projectPath = work.filePath(QStringLiteral("large.vstudio"));
        writeProject();
    });
}
