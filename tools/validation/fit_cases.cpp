// gwt_fit_cases: kaven fit on the records that real wells give and a single white-noise fit gets
// wrong, seed by seed, with the bias, spread of z and coverage behind docs/validation.md. Each
// record: the streambank deck under the first 60 days of the gauge year, hourly heads of two
// wells 100 and 200 m from the bank, AK and XAA free. A fit is right when both values lie within
// 4 standard errors of the truth.
//
//   gwt_fit_cases CASE FIRST_SEED LAST_SEED [GAUGE_READINGS_CSV]
//
// CASE:
//   starts   white noise of 1 cm; the deck's start AK and XAA each 10^u times the truth, u uniform
//            on -2..2 from the seed. Counted: right fits, fits that say they are not converged,
//            and wrong fits called converged (the fault: there must be none; exit 1 if any).
//   ar1      AR(1) noise, phi 0.95 from hour to hour, 1 cm marginal spread; the white fit and the
//            --noise ar1 fit side by side.
//   ar1mm    the same with 1 mm: where the estimates' errors are small enough for the linear
//            intervals (at 1 cm the record fixes AK to a factor of about three only).
//   white    white noise of 1 cm, the deck's start at the truth: what the plain fit's intervals
//            give on this record (the reference for the others).
//   huber    white noise of 1 cm with 2 % of the rows thrown 20 cm (a logger's spikes), no sigma
//            column; --loss huber:3 (its scale from a first plain fit).
// Prints a line per seed and per value of the coverage table: bias of the logarithm, sd of z =
// ln(estimate / truth) / se(ln), the share of 95 % intervals that hold the truth, and the same
// share with the profile interval in place of the linear one where the fit gave one (the values
// it flags as hardly determined or correlated beyond 0.95).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kaven/fit/fit.h"
#include "tools/validation/fit_records.h"

#ifndef GAUGE_READINGS
#define GAUGE_READINGS "examples/kaven/gauge_readings.csv"
#endif

namespace {

struct Tally {
  const char* name;
  std::vector<double> bias, z;
  int covered = 0;
  int profiled = 0;        // fits whose value has a profile interval (the flagged ones)
  int coveredProfile = 0;  // covered by the profile interval where given, else the linear

  void add(const kaven::FitEstimate& e, double truth) {
    const double d = std::log(e.value / truth);
    const double se = e.stdError / e.value;  // se(ln P)
    bias.push_back(d);
    z.push_back(d / se);
    if (e.low <= truth && truth <= e.high) ++covered;
    if (e.profiled) ++profiled;
    const double low = e.profiled ? e.profileLow : e.low;
    const double high = e.profiled ? e.profileHigh : e.high;
    if (low <= truth && truth <= high) ++coveredProfile;
  }

  void print(const char* fit) const {
    const auto n = static_cast<double>(z.size());
    double mb = 0.0;
    double mz = 0.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
      mb += bias[i] / n;
      mz += z[i] / n;
    }
    double ss = 0.0;
    for (const double v : z) ss += (v - mz) * (v - mz);
    std::printf("| %s | %s | %zu | %.4f | %.2f | %.0f %% | %d | %.0f %% |\n", fit, name, z.size(),
                mb, std::sqrt(ss / std::max(n - 1.0, 1.0)), 100.0 * covered / std::max(n, 1.0),
                profiled, 100.0 * coveredProfile / std::max(n, 1.0));
  }
};

const kaven::FitEstimate* estimate(const kaven::FitResult& r, const char* name) {
  for (const kaven::FitEstimate& e : r.estimates) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(
        stderr,
        "expected gwt_fit_cases starts|white|ar1|ar1mm|huber FIRST_SEED LAST_SEED [GAUGE]\n");
    return 2;
  }
  kaven::quietSolverLogging();
  const std::string which = argv[1];
  const int first = std::atoi(argv[2]);
  const int last = std::atoi(argv[3]);
  const std::string readings = argc > 4 ? argv[4] : GAUGE_READINGS;
  const bool ar1 = which == "ar1" || which == "ar1mm";
  if (which != "starts" && which != "white" && !ar1 && which != "huber") {
    std::fprintf(stderr, "gwt_fit_cases: no case %s; expected starts, white, ar1, ar1mm or huber\n",
                 which.c_str());
    return 2;
  }
  // The starts share the jobs out: at most 4 workers, so that the run shares the machine.
  const int jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
  const int NT = 24 * 60;
  static kaven::InputModel truth;
  fit_records::streambankDeck(truth, NT);
  std::vector<double> stage;
  if (!fit_records::gaugeStepMeans(readings, NT, stage)) {
    std::fprintf(stderr, "gwt_fit_cases: %s cannot be read\n", readings.c_str());
    return 2;
  }
  for (int k = 1; k <= NT; ++k) truth.STAGE[k] = stage[static_cast<std::size_t>(k)];
  const std::vector<double> wells = {110.0, 210.0};

  Tally plainAK{"AK", {}, {}};
  Tally plainXAA{"XAA", {}, {}};
  Tally caseAK{"AK", {}, {}};
  Tally caseXAA{"XAA", {}, {}};
  int right = 0;
  int flagged = 0;
  int wrongConverged = 0;
  for (int seed = first; seed <= last; ++seed) {
    std::vector<kaven::Observation> rows;
    const auto useed = static_cast<std::uint64_t>(seed);
    std::mt19937_64 random(useed * 7919U + 17U);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    static kaven::InputModel start;
    start = truth;
    kaven::FitSettings settings;
    settings.free = {"AK", "XAA"};
    settings.jobs = jobs;
    if (ar1) {
      fit_records::syntheticHeads(truth, wells, 1, 0.0, useed, rows);
      const double phi = 0.95;
      const double spread = which == "ar1mm" ? 0.001 : 0.01;
      double e = 0.0;
      double x = -1.0;
      for (kaven::Observation& o : rows) {
        e = o.x != x ? spread * gaussian(random)
                     : phi * e + spread * std::sqrt(1.0 - phi * phi) * gaussian(random);
        x = o.x;
        o.head += e;
      }
    } else {
      fit_records::syntheticHeads(truth, wells, 1, 0.01, useed, rows);
    }
    if (which == "starts") {
      std::uniform_real_distribution<double> u(-2.0, 2.0);
      start.AK = truth.AK * std::pow(10.0, u(random));
      start.XAA = truth.XAA * std::pow(10.0, u(random));
    }
    if (which == "huber") {
      std::uniform_real_distribution<double> u(0.0, 1.0);
      for (kaven::Observation& o : rows) {
        o.sigmaGiven = false;
        if (u(random) < 0.02) o.head += 0.2;
      }
      settings.huberScale = 3.0;
    }
    kaven::FitResult plain;
    if (ar1) {
      plain = kaven::fitDeck(start, rows, settings);
      if (!plain.fault.empty()) return 2;
      settings.ar1Noise = true;
    }
    const kaven::FitResult fit = kaven::fitDeck(start, rows, settings);
    if (!fit.fault.empty()) return 2;
    const kaven::FitEstimate* ak = estimate(fit, "AK");
    const kaven::FitEstimate* xaa = estimate(fit, "XAA");
    // Right: both within 4 standard errors of the truth (sampling error, not another minimum).
    auto within = [](const kaven::FitEstimate* e, double t) {
      return e->known && std::abs(std::log(e->value / t)) <= 4.0 * e->stdError / e->value;
    };
    const bool near = within(ak, truth.AK) && within(xaa, truth.XAA);
    std::printf("seed %d: AK %.6g XAA %.6g %s, %d of %d starts reached", seed, fit.AK, fit.XAA,
                kaven::fitStatusText(fit.status), fit.startsReached, fit.starts);
    if (ak->known && xaa->known) {
      std::printf(", se(ln) %.3g %.3g", ak->stdError / ak->value, xaa->stdError / xaa->value);
    }
    for (const kaven::FitEstimate* e : {ak, xaa}) {
      if (e->profiled) {
        std::printf(", %s profile %.4g..%.4g", e->name.c_str(), e->profileLow, e->profileHigh);
      }
    }
    if (fit.tau > 0.0) std::printf(", phi %.3f", fit.phi);
    if (!fit.converged) std::printf(" (%s)", fit.reason.c_str());
    if (fit.robustScale > 0.0) std::printf(", robust scale %.4g", fit.robustScale);
    std::printf("\n");
    if (near && fit.converged) ++right;
    if (!fit.converged) ++flagged;
    if (!near && fit.converged) ++wrongConverged;
    if (fit.converged && ak->known && xaa->known) {
      caseAK.add(*ak, truth.AK);
      caseXAA.add(*xaa, truth.XAA);
    }
    if (ar1 && plain.converged) {
      plainAK.add(*estimate(plain, "AK"), truth.AK);
      plainXAA.add(*estimate(plain, "XAA"), truth.XAA);
    }
  }
  std::printf(
      "case %s, seeds %d to %d: %d right, %d not converged (said so), "
      "%d wrong and called converged\n",
      which.c_str(), first, last, right, flagged, wrongConverged);
  std::printf(
      "| fit | value | fits | bias of ln | sd(z) | 95 %% coverage | profiled | coverage, profile "
      "where given |\n|---|---|---|---|---|---|---|---|\n");
  const char* label = ar1 ? "--noise ar1" : which == "huber" ? "huber:3" : which.c_str();
  if (ar1) {
    plainAK.print("white");
    plainXAA.print("white");
  }
  caseAK.print(label);
  caseXAA.print(label);
  return wrongConverged > 0 ? 1 : 0;
}
