// Closed-form step responses of the stream-aquifer problems that have one, in dimensionless terms,
// and the grid of the confined check. Used by the kaven tests and the validation program.
#pragma once

#include <cmath>
#include <numbers>

namespace closed_forms {

// The grid of the confined step-response check: dimensionless times from early (0.01, the pulse
// has not reached XD = 2) to late (1e4), wells from the streambank to 10 half widths.
inline constexpr double CONFINED_TIMES[] = {0.01, 0.03, 0.1, 0.3, 1,    3,
                                            10,   30,   100, 300, 1000, 1e4};
inline constexpr double CONFINED_DISTANCES[] = {1.0, 1.5, 2.0, 3.0, 5.0, 10.0};

// Limits of the confined check over that grid, about three times the largest errors measured
// there: absolute for the dimensionless head, relative for the seepage. Past 16 terms the
// weights reach 1e12 and rounding outgrows the truncation error.
struct ConfinedLimit {
  int NS;
  double head;     // measured: 6.0e-4, 4.6e-5, 3.6e-6, 3.4e-5
  double seepage;  // measured: 1.0e-4, 1.1e-6, 4.7e-7, 2.6e-4
};
inline constexpr ConfinedLimit CONFINED_LIMITS[] = {
    {8, 2e-3, 3e-4}, {12, 1.5e-4, 4e-6}, {16, 1.2e-5, 1.5e-6}, {20, 1e-4, 8e-4}};

// Confined semi-infinite aquifer, no streambank: the head transform exp(-sqrt(p)(XD-1))/p
// inverts to erfc((XD-1)/(2 sqrt(tD))).
inline double confinedHead(double XD, double tD) {
  return std::erfc((XD - 1.0) / (2.0 * std::sqrt(tD)));
}

// ... and the seepage transform -1/sqrt(p) to -1/sqrt(pi tD), whatever the distance.
inline double confinedSeepage(double tD) {
  return -1.0 / std::sqrt(std::numbers::pi * tD);
}

// Semipervious streambank of leakance c in the semi-infinite confined aquifer: the head
// transform exp(-sqrt(p) x)/(p (1 + c sqrt(p))), x = XD-1, inverts to the radiation-boundary
// solution erfc(r) - exp(x/c + t/c^2) erfc(r + sqrt(t)/c), r = x/(2 sqrt(t)).
inline double streambankHead(double XD, double tD, double c) {
  const double x = XD - 1.0, r = x / (2.0 * std::sqrt(tD));
  return std::erfc(r) - std::exp(x / c + tD / (c * c)) * std::erfc(r + std::sqrt(tD) / c);
}

// Finite strip between the stream (x = 0, stage 1) and a no-flow boundary (x = L = XLLD-1):
//   h = 1 - (4/pi) sum_n sin(k_n x) exp(-k_n^2 t) / (2n+1),   k_n = (2n+1) pi / (2L),
//   seepage = -(2/L) sum_n exp(-k_n^2 t).
// The seepage comes back times L, as it scales with 1/L. 400 terms: from t = 0.05 L^2 on, the
// shortest time the checks use, every term past n = 40 is zero in double precision.
inline void stripSeries(double x, double L, double tD, double& head, double& seepageTimesL) {
  double sumHead = 0.0, sumSeepage = 0.0;
  for (int n = 0; n < 400; ++n) {
    const double k = (2 * n + 1) * std::numbers::pi / (2.0 * L);
    const double decay = std::exp(-k * k * tD);
    sumHead += std::sin(k * x) * decay / (2 * n + 1);
    sumSeepage += decay;
  }
  head = 1.0 - 4.0 / std::numbers::pi * sumHead;
  seepageTimesL = -2.0 * sumSeepage;
}

// Leaky aquifer under an aquitard with a constant head above: at late time the head settles at
// the steady state exp(-GAMMA1 (XD-1)) and the seepage at -GAMMA1.
inline double leakySteadyHead(double GAMMA1, double XD) {
  return std::exp(-GAMMA1 * (XD - 1.0));
}
inline double leakySteadySeepage(double GAMMA1) {
  return -GAMMA1;
}

}  // namespace closed_forms
