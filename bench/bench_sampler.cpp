// The per-frame clip sampler: a clip with every parameter keyframed and one
// expression, at 10, 100 and 1000 keys per parameter. The search is binary, so
// the cost may grow only slowly with the key count. "Variant" is the entry QML
// calls with a clip map; "Json" the one for clips read from the document.

#include "document/params.h"
#include "document/sampler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>

namespace {

QJsonObject keyedClip(int keysPerParameter)
{
    QJsonObject keyframes;
    const auto& ranges = Studio::paramRanges();
    const QStringList easings{"linear", "easeInOut", "bezier", "back"};
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it) {
        QJsonArray keys;
        for (int k = 0; k < keysPerParameter; ++k) {
            const double value = k % 2 ? it->second : it->first;
            QJsonObject key{{"frame", k * 3}, {"value", value}, {"easing", easings.at(k % easings.size())}};
            if (k % easings.size() == 2)
                key.insert("curve", QJsonArray{0.42, 0, 0.58, 1});
            keys.append(key);
        }
        keyframes.insert(it.key(), keys);
    }
    return QJsonObject{{"id", "c"},
                       {"type", "text"},
                       {"start", 0},
                       {"duration", 3 * keysPerParameter},
                       {"keyframes", keyframes},
                       {"expressions", QJsonObject{{"x", "value + sin(time * 2 * pi) * 100"}}}};
}

const QJsonObject& document()
{
    static const QJsonObject instance = Studio::defaultDocument();
    return instance;
}

void evaluateVariant(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const QVariantMap clip = keyedClip(keys).toVariantMap();
    double frame = 0.5;
    for (auto _ : state) {
        const QVariantMap sample = Studio::evaluateClip(document(), clip, frame);
        benchmark::DoNotOptimize(sample.size());
        frame += 1.37;
        if (frame > 3 * keys)
            frame -= 3 * keys;
    }
}
BENCHMARK(evaluateVariant)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void evaluateJson(benchmark::State& state)
{
    const int keys = int(state.range(0));
    const QJsonObject clip = keyedClip(keys);
    double frame = 0.5;
    for (auto _ : state) {
        const QVariantMap sample = Studio::evaluateClip(document(), clip, frame);
        benchmark::DoNotOptimize(sample.size());
        frame += 1.37;
        if (frame > 3 * keys)
            frame -= 3 * keys;
    }
}
BENCHMARK(evaluateJson)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Vornhelm");
    QCoreApplication::setApplicationName("VornhelmStudioBench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
