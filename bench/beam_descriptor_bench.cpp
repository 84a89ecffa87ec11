/*
 * Times descriptorWindowCount(10) once per iteration; Google Benchmark's macro supplies the main
 * function.
 */
#include <benchmark/benchmark.h>

#include "describe/beam_descriptor.hpp"

static void BM_Placeholder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(salient::descriptorWindowCount(10));
}
BENCHMARK(BM_Placeholder);
BENCHMARK_MAIN();
