// Rotation along the rows. A rotation's cosine and sine are within half an ulp of the step's; each
// product adds a rounding of about 1e-16, so ANCHOR_ROWS products move a phase by some 1e-13 at
// most, and the modulus by as little: below the rounding of omega t itself for a year of hours
// (4.5e-13 radians at 4600 radians).
#include "tidegen/response/wave_phases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "cmdline/worker_threads.h"

namespace tidegen {

WavePhases::WavePhases(std::span<const double> omegas)
    : omegas_(omegas.begin(), omegas.end()),
      cosines_(omegas.size()),
      sines_(omegas.size()),
      rotationCos_{std::vector<double>(omegas.size()), std::vector<double>(omegas.size())},
      rotationSin_{std::vector<double>(omegas.size()), std::vector<double>(omegas.size())} {}

void WavePhases::anchor(double hours) {
  for (std::size_t k = 0; k < omegas_.size(); ++k) {
    const double phase = omegas_[k] * hours;
    cosines_[k] = std::cos(phase);
    sines_[k] = std::sin(phase);
  }
}

std::size_t WavePhases::rotationFor(double step) {
  for (std::size_t slot = 0; slot < 2; ++slot) {
    if (steps_[slot] == step) {
      lastSlot_ = slot;
      return slot;
    }
  }
  const std::size_t slot = 1 - lastSlot_;
  steps_[slot] = step;
  for (std::size_t k = 0; k < omegas_.size(); ++k) {
    const double turn = omegas_[k] * step;
    rotationCos_[slot][k] = std::cos(turn);
    rotationSin_[slot][k] = std::sin(turn);
  }
  lastSlot_ = slot;
  return slot;
}

void WavePhases::moveTo(std::span<const double> hours, std::size_t row) {
  if (row % ANCHOR_ROWS == 0) {
    anchor(hours[row]);
    return;
  }
  const std::size_t slot = rotationFor(hours[row] - hours[row - 1]);
  const double* rc = rotationCos_[slot].data();
  const double* rs = rotationSin_[slot].data();
  double* c = cosines_.data();
  double* s = sines_.data();
  const std::size_t waves = omegas_.size();
  for (std::size_t k = 0; k < waves; ++k) {
    const double turnedCos = c[k] * rc[k] - s[k] * rs[k];
    const double turnedSin = s[k] * rc[k] + c[k] * rs[k];
    c[k] = turnedCos;
    s[k] = turnedSin;
  }
}

namespace {

// One speed's cosine and sine stepped along the rows of one anchor block, with the rotations of
// the two steps met last, as WavePhases keeps them.
struct PhaseChain {
  double c = 1.0;
  double s = 0.0;
  double step = -1.0;  // hours; negative: not evaluated
  double turnCos = 1.0;
  double turnSin = 0.0;
  double otherStep = -1.0;
  double otherCos = 1.0;
  double otherSin = 0.0;

  void anchor(double omega, double hours) {
    const double phase = omega * hours;
    c = std::cos(phase);
    s = std::sin(phase);
  }

  void turn(double omega, double by) {
    if (by != step) {
      std::swap(step, otherStep);
      std::swap(turnCos, otherCos);
      std::swap(turnSin, otherSin);
      if (by != step) {
        step = by;
        const double angle = omega * by;
        turnCos = std::cos(angle);
        turnSin = std::sin(angle);
      }
    }
    const double turnedCos = c * turnCos - s * turnSin;
    const double turnedSin = s * turnCos + c * turnSin;
    c = turnedCos;
    s = turnedSin;
  }
};

}  // namespace

void wavePhaseColumns(std::span<const double> hours, double omega, std::span<double> cosines,
                      std::span<double> sines) {
  constexpr std::size_t ROWS = WavePhases::ANCHOR_ROWS;
  const std::size_t n = hours.size();
  std::size_t from = 0;
  // Two anchor blocks stepped side by side: each row's products wait on the row before, so two
  // independent blocks keep the multipliers busy.
  for (; from + 2 * ROWS <= n; from += 2 * ROWS) {
    const std::size_t second = from + ROWS;
    PhaseChain x;
    PhaseChain y;
    x.anchor(omega, hours[from]);
    y.anchor(omega, hours[second]);
    cosines[from] = x.c;
    sines[from] = x.s;
    cosines[second] = y.c;
    sines[second] = y.s;
    for (std::size_t j = 1; j < ROWS; ++j) {
      x.turn(omega, hours[from + j] - hours[from + j - 1]);
      y.turn(omega, hours[second + j] - hours[second + j - 1]);
      cosines[from + j] = x.c;
      sines[from + j] = x.s;
      cosines[second + j] = y.c;
      sines[second + j] = y.s;
    }
  }
  for (; from < n; from += ROWS) {
    PhaseChain x;
    x.anchor(omega, hours[from]);
    cosines[from] = x.c;
    sines[from] = x.s;
    const std::size_t to = std::min(n, from + ROWS);
    for (std::size_t i = from + 1; i < to; ++i) {
      x.turn(omega, hours[i] - hours[i - 1]);
      cosines[i] = x.c;
      sines[i] = x.s;
    }
  }
}

namespace {

// The speeds summed together in one pass over the rows: each row's products of one speed wait on
// the row before, so a dozen speeds side by side keep the multipliers busy (measured quickest).
constexpr std::size_t SPEEDS_A_PASS = 12;

// Speeds first to first + count (count at most SPEEDS_A_PASS) summed over every row. Each speed's
// phases and sums take the same operations in the same order as WavePhases and one running sum a
// speed: the values do not depend on which speeds share a pass.
void sumsOfSpeeds(std::span<const double> hours, std::span<const double> values,
                  std::span<const double> omegas, std::size_t first, std::size_t count,
                  std::span<double> cosineSums, std::span<double> sineSums) {
  double omega[SPEEDS_A_PASS] = {};
  for (std::size_t k = 0; k < count; ++k) omega[k] = omegas[first + k];
  double c[SPEEDS_A_PASS] = {};
  double s[SPEEDS_A_PASS] = {};
  double a[SPEEDS_A_PASS] = {};
  double b[SPEEDS_A_PASS] = {};
  // The two steps met last and their rotations, as WavePhases keeps them.
  double steps[2] = {-1.0, -1.0};
  double rotationCos[2][SPEEDS_A_PASS] = {};
  double rotationSin[2][SPEEDS_A_PASS] = {};
  std::size_t last = 0;
  for (std::size_t i = 0; i < hours.size(); ++i) {
    if (i % WavePhases::ANCHOR_ROWS == 0) {
      for (std::size_t k = 0; k < SPEEDS_A_PASS; ++k) {
        const double phase = omega[k] * hours[i];
        c[k] = std::cos(phase);
        s[k] = std::sin(phase);
      }
    } else {
      const double step = hours[i] - hours[i - 1];
      if (step != steps[last]) {
        last = 1 - last;
        if (step != steps[last]) {
          steps[last] = step;
          for (std::size_t k = 0; k < SPEEDS_A_PASS; ++k) {
            const double turn = omega[k] * step;
            rotationCos[last][k] = std::cos(turn);
            rotationSin[last][k] = std::sin(turn);
          }
        }
      }
      const double* rc = rotationCos[last];
      const double* rs = rotationSin[last];
      for (std::size_t k = 0; k < SPEEDS_A_PASS; ++k) {
        const double turnedCos = c[k] * rc[k] - s[k] * rs[k];
        const double turnedSin = s[k] * rc[k] + c[k] * rs[k];
        c[k] = turnedCos;
        s[k] = turnedSin;
      }
    }
    const double v = values[i];
    for (std::size_t k = 0; k < SPEEDS_A_PASS; ++k) {
      a[k] += v * c[k];
      b[k] += v * s[k];
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    cosineSums[first + k] = a[k];
    sineSums[first + k] = b[k];
  }
}

}  // namespace

void cosineSineSums(std::span<const double> hours, std::span<const double> values,
                    std::span<const double> omegas, std::span<double> cosineSums,
                    std::span<double> sineSums, std::int32_t workers) {
  const std::size_t waves = omegas.size();
  const std::size_t passes = (waves + SPEEDS_A_PASS - 1) / SPEEDS_A_PASS;
  if (workers <= 0) workers = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  // A thread is worth its start beyond some 100 000 products of a speed and a row.
  constexpr std::size_t LEAST_PRODUCTS_A_WORKER = 100000;
  constexpr std::int32_t MOST_WORKERS = 4;
  const std::size_t products = hours.size() * waves;
  const auto blocks = static_cast<std::size_t>(
      std::clamp(std::min({static_cast<std::int64_t>(workers),
                           static_cast<std::int64_t>(products / LEAST_PRODUCTS_A_WORKER),
                           static_cast<std::int64_t>(passes)}),
                 std::int64_t{1}, std::int64_t{MOST_WORKERS}));
  // Worker b takes whole passes: every speed's sum is its own, the same on any number of workers.
  const auto block = [&](std::size_t b) {
    for (std::size_t pass = passes * b / blocks; pass < passes * (b + 1) / blocks; ++pass) {
      const std::size_t first = pass * SPEEDS_A_PASS;
      sumsOfSpeeds(hours, values, omegas, first, std::min(SPEEDS_A_PASS, waves - first), cosineSums,
                   sineSums);
    }
  };
  cmdline::shareTasks<MOST_WORKERS>(blocks, blocks, [&](std::size_t b, std::size_t) { block(b); });
}

}  // namespace tidegen
