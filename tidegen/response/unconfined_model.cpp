// The unconfined aquifer of Rojstaczer (1988a, "Intermediate period response of water levels in
// wells to crustal strain: sensitivity and noise level", Journal of Geophysical Research 93(B11),
// 13619-13634; 1988b, "Determination of fluid flow properties from the response of water levels
// in wells to atmospheric loading", Water Resources Research 24(11), 1927-1938): the pore
// pressure diffuses vertically to the water table, where it is held at the air's pressure; the
// air's pressure diffuses down through the unsaturated zone to the water table; and the well
// takes water from the aquifer as the open well does (radial flow, the casing's storage).
#include "tidegen/response/unconfined_model.h"

#include <cmath>
#include <complex>
#include <limits>

namespace tidegen {

using Complex = std::complex<double>;

// exp(-(1 + i) sqrt(omega / (2 kappa))): a periodic pressure set at a boundary, carried by
// diffusion of diffusivity kappa L^2 over a distance L (the decaying solution of a half-space);
// 0 for kappa 0.
Complex unconfinedDrainedFraction(double kappa, double omega) {
  if (!(kappa > 0.0)) return {0.0, 0.0};
  const double q = std::sqrt(omega / (2.0 * kappa));
  return std::exp(Complex(-q, -q));
}

// The air's pressure at the water table over the barometric pressure: diffusion through a layer
// of thickness L from the surface to the water table, across which no air flows:
// 1 / cosh((1 + i) sqrt(omega L^2 / (2 Da))), written with exp(-2a) so that it does not overflow.
Complex unconfinedAirAtWaterTable(double airDiffusion, double omega) {
  if (airDiffusion == std::numeric_limits<double>::infinity()) return {1.0, 0.0};
  if (!(airDiffusion > 0.0)) return {0.0, 0.0};
  const double q = std::sqrt(omega / (2.0 * airDiffusion));
  const Complex e = std::exp(Complex(-q, -q));
  return 2.0 * e / (1.0 + e * e);
}

// Under strain the water table stays at the air's (unchanged) pressure, so the pore pressure at
// depth d is h_u (1 - exp(-(1 + i) sqrt(Q))), Q = omega d^2 / (2D); the well follows it through
// the open well's response.
Complex unconfinedStrainResponse(const UnconfinedAquifer& a, const WellRadii& radii, double omega) {
  const Complex drained = 1.0 - unconfinedDrainedFraction(a.drainage, omega);
  return drained * wellResponse(a.T, a.S, 0.0, radii, omega);
}

// A barometric load p on the surface raises the pore pressure at once by gamma p; the water table
// is held at the air's pressure there, psi p, and the difference diffuses down: the pore pressure
// at depth is gamma p + (psi - gamma) p exp(-(1 + i) sqrt(Q)). The well's water feels p at its
// surface, so the head that drives water into the well is that pore pressure less p, and the
// level follows it through the open well's response: x / p = G (pore / p - 1). A well that
// follows at once (G = 1) in a confined aquifer gives gamma - 1 = -BE; one that cannot follow
// (G = 0) does not move.
Complex unconfinedBarometricResponse(const UnconfinedAquifer& a, const WellRadii& radii,
                                     double omega) {
  const Complex psi = unconfinedAirAtWaterTable(a.airDiffusion, omega);
  const double gamma = a.loadingEfficiency;
  const Complex pore = gamma + (psi - gamma) * unconfinedDrainedFraction(a.drainage, omega);
  return wellResponse(a.T, a.S, 0.0, radii, omega) * (pore - 1.0);
}

}  // namespace tidegen
