// Expression language: evaluating a cached program, and the per-frame path of
// the sampler (cache lookup plus evaluation).

#include "document/expression.h"

#include <benchmark/benchmark.h>

namespace {

const QString kTypical = QStringLiteral("value + sin(time * 2 * pi) * 100");

void evaluateCompiled(benchmark::State& state)
{
    const auto program = Studio::compileExpression(kTypical);
    Studio::ExpressionContext context{10, 0, 0, 0, 30};
    for (auto _ : state) {
        context.frame += 1;
        context.time = context.frame / 30;
        const Studio::ExpressionResult result = program->evaluate(context);
        benchmark::DoNotOptimize(result.value);
    }
}
BENCHMARK(evaluateCompiled);

void compileCachedAndEvaluate(benchmark::State& state)
{
    Studio::ExpressionContext context{10, 0, 0, 0, 30};
    for (auto _ : state) {
        context.frame += 1;
        context.time = context.frame / 30;
        const Studio::ExpressionResult result = Studio::compileExpression(kTypical)->evaluate(context);
        benchmark::DoNotOptimize(result.value);
    }
}
BENCHMARK(compileCachedAndEvaluate);

void compileUncached(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        // 129 distinct texts cycle through the 128-entry cache, so every compile parses.
        const auto program = Studio::compileExpression(kTypical + QStringLiteral(" + %1").arg(i++ % 129));
        benchmark::DoNotOptimize(program.get());
    }
}
BENCHMARK(compileUncached);

} // namespace

BENCHMARK_MAIN();
