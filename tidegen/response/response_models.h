// Well models of the response to earth tides: the open well in a confined aquifer and its leaky
// counterpart, their inversions for transmissivity and vertical conductance, and the specific
// storage from the static strain response. Called by the response analysis and its tests.
#pragma once

#include <complex>

namespace tidegen {

// The well: radius of the casing where the level moves, and of the screen (metres).
struct WellRadii {
  double casing = 0.0;
  double screen = 0.0;
};

// The level in the well over the aquifer's undrained head, as a complex ratio at angular
// frequency omega (rad/s): its modulus is the amplitude ratio, its argument the phase shift
// (negative when the level lags). T in m^2/s, S dimensionless, conductance K'/b' of the layer
// above in 1/s (0: the confined aquifer of the open-well model).
std::complex<double> wellResponse(double T, double S, double conductance, const WellRadii& radii,
                                  double omega);

// Phase shift (degrees) and amplitude ratio of wellResponse.
void wellPhaseAndRatio(double T, double S, double conductance, const WellRadii& radii, double omega,
                       double& phaseDeg, double& ratio);

// T (m^2/s) of the open-well model whose phase shift at omega is phaseDeg for the given S,
// between 1e-12 and 1e3 m^2/s, on the branch where the phase rises to 0 with T (the phase has a
// least value, about -74 degrees for S 1e-4 and radii of 7 cm, below which it rises again). False
// when no T there gives that phase (a phase of 0 or more, or one below the least).
bool transmissivityFromPhase(double phaseDeg, double S, const WellRadii& radii, double omega,
                             double& T);

// The vertical conductance K'/b' (1/s) of the leaky model whose phase shift at omega is
// phaseDeg (above 0, below 90) for the given T and S. False when none between 1e-16 and 1 1/s
// does.
bool conductanceFromPhase(double phaseDeg, double T, double S, const WellRadii& radii, double omega,
                          double& conductance);

// Specific storage (1/m) from the aquifer's static head response to areal strain (metres per
// unit of compressive areal strain) and the drained Poisson's ratio.
double specificStorage(double headPerStrain, double poisson);

}  // namespace tidegen
