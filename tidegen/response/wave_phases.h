// The cosines and sines of a set of waves' phases at the rows of a record, stepped from row to
// row by rotation rather than evaluated afresh. Called by the harmonic fits' design and by the
// residual's spectrum in the tidal bands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tidegen {

// The phases omega_k t_i of speeds omega_k (radians an hour) at rows of times t_i (hours), the
// rows visited in order. A row's cosine and sine are the previous row's turned by the rotation of
// its step, exp(i omega (t_i - t_(i-1))), one complex product a wave; the rotations of the two
// steps met last are kept, so that a regular record (and one whose steps alternate between two
// roundings of its interval) evaluates no sine after its first rows. Every ANCHOR_ROWS rows the
// phases are evaluated afresh, so that the products' rounding cannot build up: they stay within
// 1e-12 of cos and sin of omega t.
class WavePhases {
 public:
  static constexpr std::size_t ANCHOR_ROWS = 1024;

  explicit WavePhases(std::span<const double> omegas);

  // Moves to row `row` of hours: row 0 first, then each row after the one before.
  void moveTo(std::span<const double> hours, std::size_t row);

  std::span<const double> cosines() const { return cosines_; }
  std::span<const double> sines() const { return sines_; }

 private:
  void anchor(double hours);
  // The slot of the rotation by `step` hours, evaluated into the slot used longest ago if it is
  // not kept.
  std::size_t rotationFor(double step);

  std::vector<double> omegas_;
  std::vector<double> cosines_, sines_;
  double steps_[2] = {-1.0, -1.0};  // hours; negative: not evaluated
  std::vector<double> rotationCos_[2], rotationSin_[2];
  std::size_t lastSlot_ = 0;
};

// cos(omega t) and sin(omega t) at every row of hours into cosines and sines (as long as hours):
// the values WavePhases gives, one wave's column at a time.
void wavePhaseColumns(std::span<const double> hours, double omega, std::span<double> cosines,
                      std::span<double> sines);

// The sums sum_i values_i cos(omega_k t_i) and sum_i values_i sin(omega_k t_i) over the rows in
// order, for each speed, into cosineSums and sineSums (as long as omegas): the phases WavePhases
// gives. Up to `workers` threads (0: the machine's cores, 4 at most) share the speeds; each sum is
// the same for any number. One by default: a year of rows takes about a millisecond a band, which
// on a busy machine is less than starting and waiting for the threads costs (measured).
void cosineSineSums(std::span<const double> hours, std::span<const double> values,
                    std::span<const double> omegas, std::span<double> cosineSums,
                    std::span<double> sineSums, std::int32_t workers = 1);

}  // namespace tidegen
