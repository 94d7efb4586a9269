// Benchmarks of kaven's numerics: one call of the unit responses for 8 and 20 Stehfest terms and
// every aquifer type (both extents), and the whole convolution for 250, 500 and 1000 steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench/kaven_bench_model.h"
#include "kaven/deck/input_deck.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"

namespace {

// Run-wide state, as the program holds it: fixed, outside every timed loop.
kaven::InputModel model;
kaven::DimensionlessParameters params;
kaven::StehfestWeights weights;
kaven::ConvolutionWork work;
kaven::ResultColumns columns;

// The benchmark deck at six-hour steps, with the codes and counts set per case.
void setModel(std::int32_t IAQ, std::int32_t IXL, std::int32_t NS, std::int32_t NT) {
  bench::setKavenModel(model, params, weights, IAQ, IXL, NS, NT, 0.25);
}

// Arguments: NS, IAQ, IXL. One call per iteration, at lags of 1 to 1000 steps in turn.
void BM_unitResponses(benchmark::State& state) {
  const auto NS = static_cast<std::int32_t>(state.range(0));
  setModel(static_cast<std::int32_t>(state.range(1)), static_cast<std::int32_t>(state.range(2)), NS,
           kaven::MAX_STRESS_STEPS);
  int j = 1;
  double head = 0.0;
  double seepage = 0.0;
  for (auto _ : state) {
    kaven::unitResponses(kaven::lagTime(model, j), model, params, weights, head, seepage);
    benchmark::DoNotOptimize(head);
    benchmark::DoNotOptimize(seepage);
    j = j == kaven::MAX_STRESS_STEPS ? 1 : j + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_unitResponses)
    ->ArgNames({"NS", "IAQ", "IXL"})
    ->ArgsProduct({{8, 20}, {0, 1, 2, 3}, {0, 1}});

// The whole convolution, NS = 20, leaky aquifer under a water-table aquitard, finite width:
// NT - 1 inversions and NT (NT - 1) / 2 multiply-adds per series.
void BM_convolveStresses(benchmark::State& state) {
  const auto NT = static_cast<std::int32_t>(state.range(0));
  setModel(3, 1, 20, NT);
  for (auto _ : state) {
    kaven::convolveStresses(model, params, weights, work, columns);
    benchmark::DoNotOptimize(columns.BANKV);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * NT);
}
BENCHMARK(BM_convolveStresses)
    ->ArgName("NT")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
