// kaven fit's speed: a fit of three values (AK, XAA and the head datum HINIT) to the hourly
// heads of three wells, 100, 200 and 300 m from a silted bank (one well alone cannot tell the
// diffusivity from the bank's leakance), under the gauge year (NT = 8,760, on one core)
// and under 100,000 hourly steps (the year repeated, on every core), beside the time of one
// exact forward run (the superposition of a deck run) of the same length. The fit starts from the
// deck's values and 9 spread starts (3 per free value); the deck's start alone is timed beside
// it. Prints a Markdown table; each figure is the best of three runs (the machine is shared), the
// time the fit spent on profile intervals (for the values its report flags) shown beside it.
//
//   fit_bench [GAUGE_READINGS_CSV [WORKERS [NT]]]   (NT given: that length alone)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kaven/fit/fit.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"
#include "tools/validation/fit_records.h"

#ifndef GAUGE_READINGS
#define GAUGE_READINGS "examples/kaven/gauge_readings.csv"
#endif

namespace {

kaven::RunState state;
kaven::InputModel truth;
kaven::InputModel start;

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  kaven::quietSolverLogging();
  const std::string readings = argc > 1 ? argv[1] : GAUGE_READINGS;
  const int cores = argc > 2 ? std::atoi(argv[2])
                             : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  std::printf(
      "| NT | workers | one exact forward run (s) | fit from the deck's start alone (s) | fit, "
      "every start (s) | of it, profiles (s) | starts reached | iterations | AK/AS error | XAA "
      "error |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n");
  std::vector<int> lengths = {8760, 100000};
  if (argc > 3) lengths = {std::atoi(argv[3])};
  for (const int NT : lengths) {
    const int workers = NT == 8760 ? 1 : cores;
    fit_records::streambankDeck(truth, NT);
    std::vector<double> stage;
    if (!fit_records::gaugeStepMeans(readings, NT, stage)) {
      std::fprintf(stderr, "fit_bench: %s cannot be read\n", readings.c_str());
      return 2;
    }
    for (int k = 1; k <= NT; ++k) truth.STAGE[k] = stage[static_cast<std::size_t>(k)];

    double forward = 1e300;
    for (int run = 0; run < 3; ++run) {
      state.model = truth;
      const auto t0 = std::chrono::steady_clock::now();
      kaven::deriveParameters(state.model, state.params);
      kaven::stehfestWeights(state.model.NS, state.weights);
      kaven::convolveStresses(state.model, state.params, state.weights, state.work, state.columns,
                              kaven::convolutionWorkers(state.model, workers));
      forward = std::min(forward, seconds(t0));
    }

    std::vector<kaven::Observation> rows;
    fit_records::syntheticHeads(truth, {110.0, 210.0, 310.0}, 1, 0.01, 1, rows);
    start = truth;
    start.AK = 2.0 * truth.AK;
    start.XAA = 0.5 * truth.XAA;
    start.HINIT = 0.1;
    kaven::FitSettings settings;
    settings.free = {"AK", "XAA", "HINIT"};
    settings.jobs = workers;
    double alone = 1e300;
    double fit = 1e300;
    double profiles = 0.0;
    kaven::FitResult r;
    for (int run = 0; run < 3; ++run) {
      settings.spreadStarts = false;
      auto t0 = std::chrono::steady_clock::now();
      r = kaven::fitDeck(start, rows, settings);
      if (!r.fault.empty()) return 2;
      alone = std::min(alone, seconds(t0));
      settings.spreadStarts = true;
      t0 = std::chrono::steady_clock::now();
      r = kaven::fitDeck(start, rows, settings);
      if (!r.fault.empty()) return 2;
      const double took = seconds(t0);
      if (took < fit) {
        fit = took;
        profiles = r.profileSeconds;
      }
    }
    std::printf("| %d | %d | %.3f | %.3f | %.3f | %.3f | %d of %d | %d | %.2e | %.2e |\n", NT,
                workers, forward, alone, fit, profiles, r.startsReached, r.starts, r.iterations,
                r.AK / truth.AK - 1.0, r.XAA / truth.XAA - 1.0);
    if (!r.converged) std::printf("(not converged: %s)\n", r.solverReason.c_str());
  }
  return 0;
}
