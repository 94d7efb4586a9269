// The open well of Hsieh, Bredehoeft and Farr (1987, Water Resources Research 23(10),
// 1824-1832) and the leaky aquifer of Wang et al. (2018, "Tidal response of groundwater in a
// leaky aquifer", Water Resources Research 54), both in the exact form with K0 and K1 of the
// well's radius; the poroelastic specific storage.
#include "tidegen/response/response_models.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "tidegen/response/kelvin_functions.h"

namespace tidegen {

namespace {

using Complex = std::complex<double>;

constexpr double RADIANS_TO_DEGREES = 180.0 / std::numbers::pi;

// Bisection on the logarithm: the phase shift grows with the unknown over the whole range.
template <class Phase>
bool solveLogarithmic(double target, double low, double high, const Phase& phaseOf, double& root) {
  double phaseLow = phaseOf(low);
  const double phaseHigh = phaseOf(high);
  const bool rising = phaseHigh > phaseLow;
  if (!((phaseLow - target) * (phaseHigh - target) <= 0.0)) return false;
  double logLow = std::log(low);
  double logHigh = std::log(high);
  for (int i = 0; i < 200 && logHigh - logLow > 1e-13; ++i) {
    const double logMid = 0.5 * (logLow + logHigh);
    const double phaseMid = phaseOf(std::exp(logMid));
    if ((phaseMid < target) == rising) {
      logLow = logMid;
      phaseLow = phaseMid;
    } else {
      logHigh = logMid;
    }
  }
  root = std::exp(0.5 * (logLow + logHigh));
  return true;
}

}  // namespace

// Radial flow to the screen: the head about the well, h_f + C K0(beta r), with beta^2 =
// (i omega S + K'/b') / T; the water entering the screen, 2 pi rw T dh/dr, fills the casing,
// pi rc^2 i omega x. The far head h_f is the undrained head, reduced by the leakage to
// i omega S / (i omega S + K'/b') of it. So
//   x / h_u = [i omega S / (i omega S + K'/b')] / [1 + i omega rc^2 K0(beta rw) / (2 T beta rw
//             K1(beta rw))],
// which for K'/b' = 0 and small beta rw is Hsieh et al.'s 1 / (E + i F) with E = 1 - (omega
// rc^2 / 2T) kei(alpha), F = (omega rc^2 / 2T) ker(alpha), alpha = rw sqrt(omega S / T).
Complex wellResponse(double T, double S, double conductance, const WellRadii& radii, double omega) {
  const Complex storage(0.0, omega * S);
  const Complex beta = std::sqrt((storage + conductance) / T);
  const Complex argument = beta * radii.screen;
  Complex k0;
  Complex k1;
  besselK01(argument, k0, k1);
  const Complex casing(0.0, omega * radii.casing * radii.casing);
  const Complex well = 1.0 + casing * k0 / (2.0 * T * argument * k1);
  const Complex leak = conductance == 0.0 ? Complex(1.0, 0.0) : storage / (storage + conductance);
  return leak / well;
}

void wellPhaseAndRatio(double T, double S, double conductance, const WellRadii& radii, double omega,
                       double& phaseDeg, double& ratio) {
  const Complex r = wellResponse(T, S, conductance, radii, omega);
  phaseDeg = std::arg(r) * RADIANS_TO_DEGREES;
  ratio = std::abs(r);
}

bool transmissivityFromPhase(double phaseDeg, double S, const WellRadii& radii, double omega,
                             double& T) {
  if (!(phaseDeg < 0.0)) return false;
  const auto phaseOf = [&](double t) {
    return std::arg(wellResponse(t, S, 0.0, radii, omega)) * RADIANS_TO_DEGREES;
  };
  if (solveLogarithmic(phaseDeg, 1e-12, 1e3, phaseOf, T)) return true;
  // The phase is not monotonic in T: with K0 and K1 of the screen's radius it falls from 0 as T
  // falls, to a least value, and rises again toward -45 degrees as T goes to 0 (the small-T
  // branch, where the casing's storage no longer limits the flow as Hsieh et al.'s approximation
  // says). A phase below what the smallest T gives is reached on the upper branch, from the T of
  // the least phase (golden-section search on ln T) up.
  const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = std::log(1e-12);
  double b = std::log(1e3);
  double c = b - golden * (b - a);
  double d = a + golden * (b - a);
  double phaseC = phaseOf(std::exp(c));
  double phaseD = phaseOf(std::exp(d));
  for (int i = 0; i < 120 && b - a > 1e-10; ++i) {
    if (phaseC < phaseD) {
      b = d;
      d = c;
      phaseD = phaseC;
      c = b - golden * (b - a);
      phaseC = phaseOf(std::exp(c));
    } else {
      a = c;
      c = d;
      phaseC = phaseD;
      d = a + golden * (b - a);
      phaseD = phaseOf(std::exp(d));
    }
  }
  return solveLogarithmic(phaseDeg, std::exp(0.5 * (a + b)), 1e3, phaseOf, T);
}

bool conductanceFromPhase(double phaseDeg, double T, double S, const WellRadii& radii, double omega,
                          double& conductance) {
  if (!(phaseDeg > 0.0 && phaseDeg < 90.0)) return false;
  const auto phaseOf = [&](double c) {
    return std::arg(wellResponse(T, S, c, radii, omega)) * RADIANS_TO_DEGREES;
  };
  return solveLogarithmic(phaseDeg, 1e-16, 1.0, phaseOf, conductance);
}

// Linear poroelasticity with incompressible grains (Biot's coefficient 1), the vertical stress
// unchanged by the tide (a free surface above) and no flow during a tidal cycle: an areal strain
// eA raises the head by h = -(1 - 2 nu) / ((1 - nu) Ss) eA, Ss being the specific storage of
// uniaxial strain and nu the drained Poisson's ratio (e.g. van der Kamp and Gale, 1983, Water
// Resources Research 19(2), 538-544).
double specificStorage(double headPerStrain, double poisson) {
  return (1.0 - 2.0 * poisson) / ((1.0 - poisson) * headPerStrain);
}

}  // namespace tidegen
