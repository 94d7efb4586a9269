// The well in an aquifer drained at the water table, with the air's pressure reaching the water
// table through the unsaturated zone: its level's responses to areal strain and to barometric
// loading. Called by the model fits of the response and their tests.
#pragma once

#include <complex>

#include "tidegen/response/response_models.h"

namespace tidegen {

// The unconfined aquifer: T (m^2/s) and S at the screen; drainage D / d^2 (1/s), the vertical
// hydraulic diffusivity over the square of the screen's depth below the water table (0: no
// drainage, the confined aquifer); airDiffusion Da / L^2 (1/s), the unsaturated zone's pneumatic
// diffusivity over the square of its thickness (infinity: the air's pressure at the water table
// is the barometric pressure); loadingEfficiency, the share of a load on the surface taken by the
// pore water (1 - BE for a confined aquifer).
struct UnconfinedAquifer {
  double T = 0.0;
  double S = 0.0;
  double drainage = 0.0;
  double airDiffusion = 0.0;
  double loadingEfficiency = 0.0;
};

// The share of a periodic pressure set at the water table that reaches the screen by vertical
// diffusion, exp(-(1 + i) sqrt(omega / (2 drainage))) (0 without drainage), and the air's pressure
// at the water table over the barometric one (1 for an infinite air diffusion, 0 for none): the
// two factors of the barometric response, for fits that hold the drainage.
std::complex<double> unconfinedDrainedFraction(double drainage, double omega);
std::complex<double> unconfinedAirAtWaterTable(double airDiffusion, double omega);

// The level over the aquifer's undrained head under areal strain, at omega (rad/s).
std::complex<double> unconfinedStrainResponse(const UnconfinedAquifer& a, const WellRadii& radii,
                                              double omega);

// The level (m) over the barometric pressure (m of water) at omega: -BE for a confined aquifer
// and a well that follows it at once; 0 for a well that cannot follow.
std::complex<double> unconfinedBarometricResponse(const UnconfinedAquifer& a,
                                                  const WellRadii& radii, double omega);

}  // namespace tidegen
