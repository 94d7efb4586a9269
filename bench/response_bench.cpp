// Benchmark of `tidegen response`'s analysis: a year of 15-minute values (35,040), the elastic
// earth's strain at every time, the harmonic fits and the inversions, with the pressure at the
// same time only, at lags over 6 hours (25 columns), and with the reach chosen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_model_fit.h"
#include "tidegen/response/response_strain.h"

namespace {

constexpr double START = 1704067200.0;  // 2024-01-01T00:00Z
constexpr std::int64_t VALUES = 365 * 96;
constexpr tidegen::Station STATION = {35.9, -120.43, 450.0};

// The negative strain delayed by ten minutes and scaled to centimetres, minus half a slowly
// varying pressure.
tidegen::ObservedRecord yearRecord() {
  tidegen::ObservedRecord record;
  std::vector<double> shifted;
  for (std::int64_t i = 0; i < VALUES; ++i) {
    const double t = START + 900.0 * static_cast<double>(i);
    record.unixSeconds.push_back(t);
    shifted.push_back(t - 600.0);
  }
  std::vector<double> strain(shifted.size());
  tidegen::arealStrainAt(STATION, shifted, strain);
  for (std::int64_t i = 0; i < VALUES; ++i) {
    const double p = 0.05 * std::sin(static_cast<double>(i) / 500.0);
    record.pressure.push_back(p);
    record.level.push_back(-2e-3 * strain[static_cast<std::size_t>(i)] - 0.5 * p);
  }
  return record;
}

void BM_responseYearOf15Minutes(benchmark::State& state) {
  const tidegen::ObservedRecord record = yearRecord();
  tidegen::ResponseOptions options;
  options.station = STATION;
  options.radii = {0.07, 0.07};
  options.thickness = 50.0;
  options.pressureLagHours = static_cast<double>(state.range(0));
  for (auto _ : state) {
    const tidegen::ResponseResult result = tidegen::analyseResponse(record, options);
    benchmark::DoNotOptimize(result.aquifer.transmissivity.value);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_responseYearOf15Minutes)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

// The command's defaults: the reach of the lags chosen by BIC up to 24 h (17 candidate lags at
// 15 minutes), the robust pass for steps and spikes. Goal: under 0.5 s.
void BM_responseYearLagsChosen(benchmark::State& state) {
  const tidegen::ObservedRecord record = yearRecord();
  tidegen::ResponseOptions options;
  options.station = STATION;
  options.radii = {0.07, 0.07};
  options.thickness = 50.0;
  options.pressureLagHours = 24.0;
  options.chooseLags = true;
  for (auto _ : state) {
    const tidegen::ResponseResult result = tidegen::analyseResponse(record, options);
    benchmark::DoNotOptimize(result.aquifer.transmissivity.value);
  }
  state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_responseYearLagsChosen)->Unit(benchmark::kMillisecond);

// The four well models side by side alone: five waves of an open well (T 1e-5 m^2/s, S 1e-5)
// with errors of 1e-3 of their modulus, and its barometric response at the waves for the
// unconfined model's air diffusion.
void BM_wellModelsSideBySide(benchmark::State& state) {
  tidegen::ModelFitInput in;
  in.radii = {0.07, 0.07};
  in.thickness = 50.0;
  tidegen::ModelParameters p;
  p.T = 1e-5;
  p.Ss = 2e-7;
  p.S = 1e-5;
  for (const double speed : {13.9430356, 15.0410686, 28.4397295, 28.9841042, 30.0}) {
    tidegen::ObservedResponse o;
    o.omega = speed * std::numbers::pi / 180.0 / 3600.0;
    o.value =
        tidegen::modelStrainResponse(tidegen::WellModel::OpenWell, p, in.radii, 0.25, o.omega);
    o.covariance[0][0] = o.covariance[1][1] = std::pow(1e-3 * std::abs(o.value), 2);
    in.strain.push_back(o);
    o.value = {-0.6, 0.0};
    o.covariance[0][0] = o.covariance[1][1] = 1e-6;
    in.barometric.push_back(o);
  }
  for (auto _ : state) {
    std::vector<tidegen::ModelFit> fits;
    std::string summary;
    tidegen::fitWellModels(in, fits, summary);
    benchmark::DoNotOptimize(fits.front().aicc);
  }
}
BENCHMARK(BM_wellModelsSideBySide)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
