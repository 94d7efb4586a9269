// Rotation along the rows. A rotation's cosine and sine are within half an ulp of the step's; each
// product adds a rounding of about 1e-16, so ANCHOR_ROWS products move a phase by some 1e-13 at
// most, and the modulus by as little: below the rounding of omega t itself for a year of hours
// (4.5e-13 radians at 4600 radians).
#include "tidegen/response/wave_phases.h"

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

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

void wavePhaseColumns(std::span<const double> hours, double omega, std::span<double> cosines,
                      std::span<double> sines) {
  // The two steps met last and their rotations, as WavePhases keeps them.
  double steps[2] = {-1.0, -1.0};
  double rotationCos[2] = {1.0, 1.0};
  double rotationSin[2] = {0.0, 0.0};
  std::size_t last = 0;
  double c = 1.0;
  double s = 0.0;
  for (std::size_t i = 0; i < hours.size(); ++i) {
    if (i % WavePhases::ANCHOR_ROWS == 0) {
      const double phase = omega * hours[i];
      c = std::cos(phase);
      s = std::sin(phase);
    } else {
      const double step = hours[i] - hours[i - 1];
      if (step != steps[last]) {
        if (step == steps[1 - last]) {
          last = 1 - last;
        } else {
          last = 1 - last;
          steps[last] = step;
          const double turn = omega * step;
          rotationCos[last] = std::cos(turn);
          rotationSin[last] = std::sin(turn);
        }
      }
      const double turnedCos = c * rotationCos[last] - s * rotationSin[last];
      const double turnedSin = s * rotationCos[last] + c * rotationSin[last];
      c = turnedCos;
      s = turnedSin;
    }
    cosines[i] = c;
    sines[i] = s;
  }
}

void cosineSineSums(std::span<const double> hours, std::span<const double> values,
                    std::span<const double> omegas, std::span<double> cosineSums,
                    std::span<double> sineSums) {
  const std::size_t waves = omegas.size();
  for (std::size_t k = 0; k < waves; ++k) {
    cosineSums[k] = 0.0;
    sineSums[k] = 0.0;
  }
  WavePhases phases(omegas);
  double* a = cosineSums.data();
  double* b = sineSums.data();
  for (std::size_t i = 0; i < hours.size(); ++i) {
    phases.moveTo(hours, i);
    const double v = values[i];
    const double* c = phases.cosines().data();
    const double* s = phases.sines().data();
    for (std::size_t k = 0; k < waves; ++k) {
      a[k] += v * c[k];
      b[k] += v * s[k];
    }
  }
}

}  // namespace tidegen
