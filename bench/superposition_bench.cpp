// kaven's superposition at a year of hourly steps and beyond (NT = 10,000 and 100,000): the
// plain loop, one row after the other, beside the blocked kernel on one thread, and the whole
// convolution (responses and rows) on one worker and on every core. Prints a Markdown table.
//
//   superposition_bench [WORKERS]      (default: the machine's cores)
//
// Each figure is the best of a few runs (the machine is shared). The columns of every run are
// checked against the one-worker run bit for bit, and the blocked sums against the plain ones.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/kaven_bench_model.h"
#include "kaven/deck/input_deck.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"

namespace {

// Run-wide state, as the program holds it.
kaven::InputModel model;
kaven::DimensionlessParameters params;
kaven::StehfestWeights weights;
kaven::ConvolutionWork work;
kaven::ResultColumns columns;
kaven::ResultColumns oneWorker;
double SA[kaven::MAX_STRESS_STEPS + 1];
double SB[kaven::MAX_STRESS_STEPS + 1];
double plainSA[kaven::MAX_STRESS_STEPS + 1];
double plainSB[kaven::MAX_STRESS_STEPS + 1];

// The benchmark deck (leaky under a water table, finite, silted bank, NS = 20) at hourly steps.
void setModel(int NT) {
  bench::setKavenModel(model, params, weights, 3, 1, 20, NT, 1.0 / 24.0);
}

// The same multiply-adds as the kernel, one row after the other: each row one long chain of
// dependent additions.
void plainLoop(int NT) {
  for (int k = 2; k <= NT; ++k) {
    double sa = 0.0;
    double sb = 0.0;
    for (int j = 1; j <= k - 1; ++j) {
      sa = sa + work.HRATE[k + 1 - j] * work.hR[j];
      sb = sb + work.QRATE[k + 1 - j] * work.qR[j];
    }
    plainSA[k] = sa;
    plainSB[k] = sb;
  }
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool sameBits(const double* a, const double* b, int first, int last) {
  for (int k = first; k <= last; ++k) {
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  }
  return true;
}

bool sameColumns(int NT) {
  return sameBits(columns.H, oneWorker.H, 1, NT) && sameBits(columns.SEEP, oneWorker.SEEP, 1, NT) &&
         sameBits(columns.BANKV, oneWorker.BANKV, 1, NT);
}

void fail(const char* what, int NT) {
  std::fprintf(stderr, "superposition_bench: %s differ at NT = %d\n", what, NT);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  const int workers = argc > 1 ? std::atoi(argv[1]) : cores;
  std::printf(
      "| NT | plain loop (s) | kernel, 1 thread (s) | kernel / plain | convolution, 1 worker (s) "
      "| convolution, %d workers (s) | speed-up | parallel efficiency |\n",
      workers);
  std::printf("| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  for (const int NT : {10000, 100000}) {
    setModel(NT);
    const int repeats = NT <= 10000 ? 5 : 2;
    // One run first: the rates and per-lag responses that the two loops read.
    kaven::convolveStresses(model, params, weights, work, oneWorker, 1);

    double plain = 1e30;
    double kernel = 1e30;
    double one = 1e30;
    double all = 1e30;
    for (int r = 0; r < repeats; ++r) {
      auto start = std::chrono::steady_clock::now();
      plainLoop(NT);
      plain = std::min(plain, seconds(start));

      start = std::chrono::steady_clock::now();
      kaven::superposeRows(work, 2, NT, SA, SB);
      kernel = std::min(kernel, seconds(start));
      if (!sameBits(SA, plainSA, 2, NT) || !sameBits(SB, plainSB, 2, NT)) fail("sums", NT);

      start = std::chrono::steady_clock::now();
      kaven::convolveStresses(model, params, weights, work, columns, 1);
      one = std::min(one, seconds(start));
      if (!sameColumns(NT)) fail("one-worker columns", NT);

      start = std::chrono::steady_clock::now();
      kaven::convolveStresses(model, params, weights, work, columns, workers);
      all = std::min(all, seconds(start));
      if (!sameColumns(NT)) fail("columns of the workers", NT);
    }
    std::printf("| %d | %.3f | %.3f | %.3f | %.3f | %.4f | %.1f | %.2f |\n", NT, plain, kernel,
                kernel / plain, one, all, one / all, one / (workers * all));
  }
  return 0;
}
