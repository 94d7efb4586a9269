// gwt_fit_validation: kaven fit on synthetic records with known truth, the figures behind the
// fit section of docs/validation.md. Prints one line per check (measured, limit, ok or FAIL) and
// a Markdown table of the z-scores, and exits 1 when a check fails.
//
//   gwt_fit_validation [RECORDS [GAUGE_READINGS_CSV]]      (default 200 records)
//
// 1. Recovery: one record (seed 1) of the streambank deck under the gauge year, wells 100, 200
//    and 300 m from the bank, 1 cm noise; AK, AS and XAA free from starts 2.5 and 0.4 times the
//    truth. The diffusivity AK/AS within 1 %, the streambank leakance within 5 %.
// 2. Calibration: RECORDS such records (seeds 1..RECORDS): the z-scores (estimate - truth) /
//    standard error of ln(AK/AS) and ln XAA, mean within 0.15 of 0, standard deviation 0.8-1.25.
// 3. The tidal river: a sinusoidal stage of 12.42 h given as 15-minute step means; the heads of
//    the periodic closed form at 100 and 200 m from the bank (amplitude exp(-x sqrt(pi S/(P T))),
//    lag x sqrt(P S/(4 pi T)); Ferris 1951) after a warm-up of 5 days; AK and a head datum free:
//    the diffusivity within 1 %.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "kaven/fit/fit.h"
#include "tools/validation/fit_records.h"

#ifndef GAUGE_READINGS
#define GAUGE_READINGS "examples/kaven/gauge_readings.csv"
#endif

namespace {

int failures = 0;

void check(const char* name, double measured, double low, double high) {
  const bool pass = measured >= low && measured <= high;
  std::printf("check %s %.4g in [%.4g, %.4g] %s\n", name, measured, low, high,
              pass ? "ok" : "FAIL");
  if (!pass) ++failures;
}

const kaven::FitEstimate* estimate(const kaven::FitResult& r, const char* name) {
  for (const kaven::FitEstimate& e : r.estimates) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  kaven::quietSolverLogging();
  const int records = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string readings = argc > 2 ? argv[2] : GAUGE_READINGS;
  const int jobs = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  const int NT = 8760;

  static kaven::InputModel truth;
  fit_records::streambankDeck(truth, NT);
  std::vector<double> stage;
  if (!fit_records::gaugeStepMeans(readings, NT, stage)) {
    std::fprintf(stderr, "gwt_fit_validation: %s cannot be read\n", readings.c_str());
    return 2;
  }
  for (int k = 1; k <= NT; ++k) truth.STAGE[k] = stage[static_cast<std::size_t>(k)];
  const double diffusivity = truth.AK / truth.AS;
  const std::vector<double> wells = {110.0, 210.0, 310.0};  // 100, 200, 300 m from the bank

  static kaven::InputModel start;
  start = truth;
  start.AK = 2.5 * truth.AK;
  start.XAA = 0.4 * truth.XAA;
  kaven::FitSettings settings;
  settings.free = {"AK", "AS", "XAA"};
  settings.jobs = jobs;

  std::vector<kaven::Observation> rows;
  std::vector<double> zD;
  std::vector<double> zC;
  double seconds = 0.0;
  int converged = 0;
  for (int seed = 1; seed <= records; ++seed) {
    fit_records::syntheticHeads(truth, wells, 2, 0.01, static_cast<std::uint64_t>(seed), rows);
    const auto t0 = std::chrono::steady_clock::now();
    const kaven::FitResult r = kaven::fitDeck(start, rows, settings);
    if (!r.fault.empty()) return 2;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    converged += r.converged ? 1 : 0;
    const kaven::FitEstimate* d = estimate(r, "AK/AS");
    const kaven::FitEstimate* c = estimate(r, "XAA");
    if (seed == 1) {
      std::printf(
          "record 1: AK/AS %.6g (truth %.6g, se %.3g), XAA %.6g (truth %.6g, se %.3g), "
          "%d observations, %d iterations\n",
          d->value, diffusivity, d->stdError, c->value, truth.XAA, c->stdError, r.observations,
          r.iterations);
      check("recovery.diffusivity_relative_error", std::abs(d->value / diffusivity - 1.0), 0.0,
            0.01);
      check("recovery.leakance_relative_error", std::abs(c->value / truth.XAA - 1.0), 0.0, 0.05);
    }
    // In the logarithms, where the fit is made: se(ln P) = se(P) / P.
    zD.push_back(std::log(d->value / diffusivity) / (d->stdError / d->value));
    zC.push_back(std::log(c->value / truth.XAA) / (c->stdError / c->value));
  }
  auto meanSd = [](const std::vector<double>& z, double& mean, double& sd) {
    mean = 0.0;
    for (const double v : z) mean += v;
    mean /= static_cast<double>(z.size());
    double ss = 0.0;
    for (const double v : z) ss += (v - mean) * (v - mean);
    sd = std::sqrt(ss / static_cast<double>(z.size() - 1));
  };
  double mD = 0.0;
  double sD = 0.0;
  double mC = 0.0;
  double sC = 0.0;
  meanSd(zD, mD, sD);
  meanSd(zC, mC, sC);
  std::printf(
      "| records | converged | z of ln(AK/AS): mean | sd | z of ln XAA: mean | sd | "
      "seconds per fit |\n|---|---|---|---|---|---|---|\n");
  std::printf("| %d | %d | %.3f | %.3f | %.3f | %.3f | %.3f |\n", records, converged, mD, sD, mC,
              sC, seconds / records);
  check("calibration.diffusivity_z_mean", mD, -0.15, 0.15);
  check("calibration.diffusivity_z_sd", sD, 0.8, 1.25);
  check("calibration.leakance_z_mean", mC, -0.15, 0.15);
  check("calibration.leakance_z_sd", sC, 0.8, 1.25);
  check("calibration.converged", converged, records, records);

  // The tidal river.
  static kaven::InputModel tidal;
  const double P = 12.42 / 24.0;  // days
  const double DELT = 0.25 / 24.0;
  const int tidalNT = 96 * 20;
  fit_records::streambankDeck(tidal, tidalNT);
  tidal.IXA = 0;
  tidal.DELT = DELT;
  const double w = 2.0 * std::numbers::pi / P;
  for (int k = 1; k <= tidalNT; ++k) {
    // The mean of sin(w t) over [t(k-1), t(k)], t(k) = (k-1) DELT.
    const double a = static_cast<double>(k - 2) * DELT;
    const double b = static_cast<double>(k - 1) * DELT;
    tidal.STAGE[k] = (std::cos(w * a) - std::cos(w * b)) / (w * DELT);
  }
  rows.clear();
  for (const double x : {100.0, 200.0}) {
    const double damping = x * std::sqrt(std::numbers::pi * tidal.AS / (P * tidal.AK));
    const double lag = x * std::sqrt(P * tidal.AS / (4.0 * std::numbers::pi * tidal.AK));
    for (int k = 1; k <= tidalNT; ++k) {
      const double t = static_cast<double>(k - 1) * DELT;
      kaven::Observation o;
      o.time = t;
      o.x = x + tidal.XZERO;
      o.head = std::exp(-damping) * std::sin(w * (t - lag));
      rows.push_back(o);
    }
  }
  static kaven::InputModel tidalStart;
  tidalStart = tidal;
  tidalStart.AK = 3.0 * tidal.AK;
  kaven::FitSettings tidalSettings;
  // The model starts from rest, the closed form is the periodic state: their difference, a head
  // that settles as 1/sqrt(t) in a semi-infinite aquifer, is almost constant after the warm-up
  // and is taken up by a head datum.
  tidalSettings.free = {"AK", "HINIT"};
  tidalSettings.jobs = jobs;
  tidalSettings.hasWarmUp = true;
  tidalSettings.warmUp = 5.0;  // days
  const kaven::FitResult r = kaven::fitDeck(tidalStart, rows, tidalSettings);
  if (!r.fault.empty()) return 2;
  std::printf("tidal river: AK/AS %.6g (truth %.6g), residual RMS %.3g m\n", r.AK / r.AS,
              tidal.AK / tidal.AS, r.residualRms);
  check("tidal.diffusivity_relative_error", std::abs(r.AK / tidal.AK - 1.0), 0.0, 0.01);

  // The same stage read at the steps' own times instead of as step means: the model takes each
  // value as the level of the interval before the step, so the heads lead by half a step and
  // the fit makes up for it with a wrong diffusivity (told, not checked).
  for (int k = 1; k <= tidalNT; ++k) {
    tidalStart.STAGE[k] = std::sin(w * static_cast<double>(k - 1) * DELT);
  }
  const kaven::FitResult points = kaven::fitDeck(tidalStart, rows, tidalSettings);
  if (!points.fault.empty()) return 2;
  std::printf("tidal river, stage at the steps' times: AK/AS %.6g (%+.1f %%)\n",
              points.AK / points.AS, 100.0 * (points.AK / tidal.AK - 1.0));

  if (failures > 0) std::printf("%d checks FAILED\n", failures);
  return failures > 0 ? 1 : 0;
}
