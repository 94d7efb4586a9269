// The open well with a skin: a zone about the screen whose permeability differs from the
// aquifer's adds a head loss proportional to the flow into the well. Called by the model fits of
// the response and their tests.
#pragma once

#include <complex>

#include "tidegen/response/response_models.h"

namespace tidegen {

// The level over the aquifer's undrained head at angular frequency omega (rad/s), for T (m^2/s),
// S and a dimensionless skin factor (0: the open well of wellResponse; positive: a damaged zone,
// negative: a stimulated one).
std::complex<double> skinWellResponse(double T, double S, double skin, const WellRadii& radii,
                                      double omega);

}  // namespace tidegen
