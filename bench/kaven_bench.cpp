// Benchmarks of kaven's numerics: one call of the unit responses for 8 and 20 Stehfest terms and
// every aquifer type (both extents), and the whole convolution for 250, 500 and 1000 steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "kaven/input_deck.h"
#include "kaven/run_driver.h"
#include "kaven/stress_convolution.h"
#include "kaven/unit_responses.h"

namespace {

// Run-wide state, as the program holds it: fixed, outside every timed loop.
kaven::InputModel model;
kaven::DimensionlessParameters params;
kaven::StehfestWeights weights;
kaven::ConvolutionWork work;
kaven::ResultColumns columns;

// A leaky aquifer 5000 ft wide with a silted streambank, in feet and days: the deck of the
// whole-program benchmark (bench/inputs), with the codes and counts set per case.
void setModel(std::int32_t IAQ, std::int32_t IXL, std::int32_t NS, std::int32_t NT) {
  model.ISTRESS = IAQ == 3 ? 2 : 0;
  model.DELT = 0.25;
  model.IPRINT = 1;
  model.IXL = IXL;
  model.IAQ = IAQ;
  model.IXA = 1;
  model.XZERO = 50.0;
  model.XLL = 5000.0;
  model.XAA = 20.0;
  model.XSTREAM = 5280.0;
  model.AK = 100.0;
  model.AS = 2.0e-4;
  model.AB = 50.0;
  model.AKT = 0.5;
  model.AST = 1.0e-4;
  model.ABT = 10.0;
  model.ASYT = 0.2;
  model.X = 250.0;
  model.HINIT = 0.0;
  model.TINIT = 0.0;
  model.NS = NS;
  model.NT = NT;
  // A stage wave of 30 days and a recharge pulse of two days in every ten.
  for (int i = 1; i <= NT; ++i) {
    const double t = 0.25 * (i - 1);
    model.TIME[i] = t;
    model.STAGE[i] = 3.0 * (1.0 - std::cos(2.0 * 3.141592653589793 * t / 30.0));
    model.RECH[i] = ((i - 1) % 40 < 8) ? 0.002 : 0.0;
  }
  kaven::deriveParameters(model, params);
  kaven::stehfestWeights(NS, weights);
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
