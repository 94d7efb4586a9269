// The fit's forward model alone: one run of the heads and one of the derivatives (AK and XAA,
// three wells behind a silted bank) by the record's length and the jobs offered, so that the
// work a run must hold before a second thread pays for itself can be read off. Prints a Markdown
// table of medians over repeated runs (the machine is shared; the medians, not the means).
//
//   fit_forward_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kaven/fit/fit_model.h"
#include "kaven/model/model.h"
#include "tools/validation/fit_records.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::printf(
      "| NT | jobs | workers (heads, derivatives) | heads run (ms) | derivatives run (ms) |\n"
      "|---|---|---|---|---|\n");
  for (const int NT : {48, 240, 720, 2190, 8760}) {
    auto deck = std::make_unique<kaven::InputModel>();
    fit_records::streambankDeck(*deck, NT);
    for (int k = 1; k <= NT; ++k) deck->STAGE[k] = std::sin(0.01 * k) + 0.001 * k;
    std::vector<kaven::Observation> rows;
    fit_records::syntheticHeads(*deck, {110.0, 210.0, 310.0}, 1, 0.0, 1, rows);
    auto plan = std::make_shared<const kaven::FitForwardPlan>(
        *deck, rows,
        std::vector<kaven::FitCoordinate>{{kaven::CoordinateKind::LogProperty, kaven::SENS_AK},
                                          {kaven::CoordinateKind::LogProperty, kaven::SENS_XAA}});
    for (const int jobs : {1, 2, 4, 8, 15}) {
      kaven::FitForwardModel model(plan, jobs);
      double theta[2];
      model.coordinatesOf(*deck, theta);
      std::vector<double> heads, derivatives;
      for (int r = 0; r < rounds; ++r) {
        // A new point each time: the model keeps its last two.
        theta[0] += 1e-3;
        auto t0 = std::chrono::steady_clock::now();
        model.evaluate(theta, false);
        auto t1 = std::chrono::steady_clock::now();
        model.evaluate(theta, true);
        auto t2 = std::chrono::steady_clock::now();
        heads.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        derivatives.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      }
      std::printf("| %d | %d | %d, %d | %.3f | %.3f |\n", NT, jobs, model.runWorkers(false),
                  model.runWorkers(true), median(heads), median(derivatives));
    }
  }
  return 0;
}
