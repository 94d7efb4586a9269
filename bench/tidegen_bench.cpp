// Benchmarks of tidegen's computation: the Sun and Moon ephemeris for a year and more of hourly
// steps (the tables' full 21000), and the synthesis of one station for each tide type.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"
#include "tidegen/tide/tide_tables.h"

namespace {

// Run-wide tables, as the program holds them: fixed, outside every timed loop.
tidegen::EphemerisTable ephemerisTable;
tidegen::SynthesisTable synthesisTable;

// 2024, day 1, 00:00 GMT, hourly steps.
constexpr double START_HOURS = 0.0;
constexpr std::int32_t DAY_OF_YEAR = 1;
constexpr std::int32_t YEARS_SINCE_1900 = 124;
constexpr double INTERVAL_HOURS = 1.0;

void BM_computeEphemeris(benchmark::State& state) {
  const auto steps = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    tidegen::computeEphemeris(START_HOURS, DAY_OF_YEAR, YEARS_SINCE_1900, steps, INTERVAL_HOURS,
                              ephemerisTable);
    benchmark::DoNotOptimize(ephemerisTable.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_computeEphemeris)->Arg(tidegen::MAX_TIDE_STEPS)->Unit(benchmark::kMillisecond);

// One station (46.5 N, 238.25 E, 45 m, azimuth 30) for the tide type in the argument. Type 8
// is never passed to the synthesis (the dialog asks for 5 and converts), so it is not listed.
void BM_synthesizeTide(benchmark::State& state) {
  const auto tideType = static_cast<std::int32_t>(state.range(0));
  const std::int32_t steps = tidegen::MAX_TIDE_STEPS;
  tidegen::computeEphemeris(START_HOURS, DAY_OF_YEAR, YEARS_SINCE_1900, steps, INTERVAL_HOURS,
                            ephemerisTable);
  double geocentricDistance = 0.0;
  for (auto _ : state) {
    tidegen::synthesizeTide(46.5, 238.25, 45.0, tideType, 30.0, steps, ephemerisTable,
                            synthesisTable, geocentricDistance);
    benchmark::DoNotOptimize(synthesisTable.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_synthesizeTide)
    ->ArgName("type")
    ->DenseRange(1, 7)
    ->Arg(9)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
