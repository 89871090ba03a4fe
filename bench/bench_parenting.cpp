// The parented sampler at one frame: 100 children of one parent against 100
// unparented clips (each parent is sampled once a frame, so the children may
// cost at most about half as much again), and a clip under a 16-deep chain.

#include "animation/clipanimation.h"
#include "project/editsession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>

namespace {

// A still x and rotation with a y that is keyed at both ends of the clip, so it stays animated
// over the whole duration. An empty parent leaves the binding out altogether.
QJsonObject shape(const QString& id, const QString& parent = {})
{
    QJsonObject clip{{"id", id},
                     {"type", "shape"},
                     {"track", 0},
                     {"start", 0},
                     {"duration", 3000},
                     {"params", QJsonObject{{"x", 10}, {"rotation", 5}}},
                     {"keyframes", QJsonObject{{"y", QJsonArray{QJsonObject{{"frame", 0}, {"value", 0}},
                                                                QJsonObject{{"frame", 3000}, {"value", 300}}}}}}};
    if (!parent.isEmpty())
        clip["parentBinding"] = QJsonObject{
            {"clipId", parent}, {"reference", QJsonObject{{"x", 1}, {"y", 2}, {"scale", 1}, {"rotation", 0}}}};
    return clip;
}

// A session whose composition holds the clips; their maps as QML hands them over.
struct Scene {
    Studio::EditSession session;
    // Built from the session, which therefore has to be declared before it.
    Studio::ClipAnimation animation{session};
    QList<QVariantMap> sampled;

    // All clips go into the composition, but only those from index sampledFrom on are sampled; the
    // ones before it serve as parents.
    explicit Scene(const QList<QJsonObject>& clips, int sampledFrom)
    {
        QJsonObject comp = session.composition();
        QJsonArray list;
        for (const QJsonObject& clip : clips)
            list.append(clip);
        comp["clips"] = list;
        session.change([&] { session.storeComposition(comp); }, Studio::EditSession::Check::Trusted);
        for (int i = sampledFrom; i < clips.size(); ++i)
            sampled.append(clips.at(i).toVariantMap());
    }
};

void run(benchmark::State& state, Scene& scene)
{
    double frame = 0;
    for (auto _ : state) {
        frame += 1;
        // Frames run from 1 to 2999 and then from 0 again, which keeps them inside the clips' 3000
        // frames. Every clip of a pass is sampled at the same frame, and the next pass moves on to
        // another.
        if (frame > 2999)
            frame = 0;
        for (const QVariantMap& clip : scene.sampled)
            benchmark::DoNotOptimize(scene.animation.sample(clip, frame).size());
    }
}

void unparented(benchmark::State& state)
{
    QList<QJsonObject> clips;
    for (int i = 0; i < 100; ++i)
        clips.append(shape(QStringLiteral("c%1").arg(i)));
    Scene scene(clips, 0);
    run(state, scene);
}
BENCHMARK(unparented)->Unit(benchmark::kMicrosecond);

void childrenOfOneParent(benchmark::State& state)
{
    QList<QJsonObject> clips{shape("p")};
    for (int i = 0; i < 100; ++i)
        clips.append(shape(QStringLiteral("c%1").arg(i), "p"));
    // Starting at 1 leaves the parent itself out, so 100 samples are timed here as in the
    // unparented case.
    Scene scene(clips, 1);
    run(state, scene);
}
BENCHMARK(childrenOfOneParent)->Unit(benchmark::kMicrosecond);

void chainOfSixteen(benchmark::State& state)
{
    QList<QJsonObject> clips{shape("c0")};
    for (int i = 1; i <= 16; ++i)
        clips.append(shape(QStringLiteral("c%1").arg(i), QStringLiteral("c%1").arg(i - 1)));
    // Of the 17 clips only c16 is sampled; its chain leads through c15 and so on up to c0, 16
    // ancestors in all.
    Scene scene(clips, 16);
    run(state, scene);
}
BENCHMARK(chainOfSixteen)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Qt derives its default settings and data locations from these two names, so they are set
    // before a benchmark builds its session.
    QCoreApplication::setOrganizationName("Vornhelm");
    QCoreApplication::setApplicationName("VornhelmStudioBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
