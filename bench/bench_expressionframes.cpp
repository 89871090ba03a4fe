// Frames of 700 overlapping clips with 44 expressions of 1024 characters each,
// sampled the way the compositor does: every layer row through the project's
// sample() at the playhead. The first frame compiles all 30,800 programs; a
// later frame should compile none of them again.
//
//   build/bench/bench_expressionframes

#include "benchmain.h"
#include "common/sessionfixture.h"
#include "document/expressionparameters.h"
#include "media/mediastore.h"
#include "studio/project.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Studio;

namespace {

// Each benchmark builds a project in which every clip carries its own expressions, then times
// sampleFrame, which moves the playhead and samples each layer row. BM_FirstFrame uses a new
// project per pass, while BM_NextFrame keeps one and moves on a frame at a time.
constexpr int kClips = 700;

// A valid expression of exactly 1024 characters, different for every seed.
QString expression(int seed)
{
    QString text = QStringLiteral("value");
    // A term adds at most 32 characters here, for a five-digit seed and a two-digit term. The last
    // one starts below 990, so the text ends at 1021 or less and the padding never cuts a term in
    // half.
    for (int term = 0; text.size() < 990; ++term)
        text += QStringLiteral(" + 0.0000001 * (time * %1.%2)").arg(seed).arg(term);
    return text.leftJustified(1024, QLatin1Char(' '), true);
}

std::unique_ptr<Project> makeProject()
{
    auto project = std::make_unique<Project>(std::make_shared<MediaStore>());
    QJsonObject comp = project->editSession().composition();
    QJsonArray clips;
    const QStringList& parameters = expressionParameters();
    for (int i = 0; i < kClips; ++i) {
        QJsonObject clip = project->editSession().newClip(QStringLiteral("shape"));
        clip["start"] = 0;
        clip["duration"] = 3000;
        clip["track"] = i % 3;
        QJsonObject expressions;
        // Seeds stay distinct while there are fewer than 100 parameters: clip 2, parameter 5 gives
        // 205, and clip 3 starts at 300.
        for (int p = 0; p < parameters.size(); ++p)
            expressions.insert(parameters.at(p), expression(i * 100 + p));
        clip["expressions"] = expressions;
        clips.append(clip);
    }
    comp["clips"] = clips;
    fixtures::storeComposition(project->editSession(), comp);
    fixtures::markChanged(project->editSession());
    return project;
}

double sampleFrame(Project& project, int frame)
{
    project.setFrame(frame);
    // The sum gives the caller a result that depends on every sample, for DoNotOptimize to keep.
    double sum = 0;
    for (const QVariant& row : project.readModels().layerModel().rows())
        sum += project.sample(row.toMap(), frame).value(QStringLiteral("opacity")).toDouble();
    return sum;
}

void BM_FirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto project = makeProject();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sampleFrame(*project, 1));
        state.PauseTiming();
        // The project is destroyed while the clock is stopped, so neither building nor teardown
        // counts.
        project.reset();
        state.ResumeTiming();
    }
    state.counters["layers"] = kClips;
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NextFrame(benchmark::State& state)
{
    auto project = makeProject();
    int frame = 1;
    // Frame 1 is sampled untimed, so first-time compilation stays out of the figures; the loop
    // starts at frame 2.
    sampleFrame(*project, frame);
    for (auto _ : state)
        benchmark::DoNotOptimize(sampleFrame(*project, ++frame));
}
BENCHMARK(BM_NextFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runProjectBenchmarks(argc, argv, [](QTemporaryDir&) {});
}
