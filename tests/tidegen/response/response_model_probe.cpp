// Prints the hand-written Kelvin functions and well models for the lines it reads, so that the
// tests' Python can hold them against scipy:
//   kelvin X                        -> ker kei ker' kei'
//   well T S CONDUCTANCE RC RW OMEGA -> phase (degrees) and amplitude ratio
//   invert PHASE S RC RW OMEGA       -> T of the open-well model (0 when there is none)
//   skin T S SKIN RC RW OMEGA        -> the open well with a skin: real and imaginary parts
//   drained T S DRAINAGE RC RW OMEGA -> the unconfined aquifer's response to strain
//   loaded T S DRAINAGE AIR GAMMA RC RW OMEGA -> its response to barometric loading (AIR inf:
//                                       the air's pressure at the water table at once)
#include <complex>
#include <cstdio>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "tidegen/response/kelvin_functions.h"
#include "tidegen/response/response_models.h"
#include "tidegen/response/unconfined_model.h"
#include "tidegen/response/well_skin_model.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "kelvin") {
      double x = 0.0;
      in >> x;
      tidegen::KelvinValues v{};
      tidegen::kelvinFunctions(x, v);
      std::printf("%.17g %.17g %.17g %.17g\n", v.ker, v.kei, v.kerPrime, v.keiPrime);
    } else if (what == "well") {
      double T = 0.0, S = 0.0, c = 0.0, rc = 0.0, rw = 0.0, omega = 0.0;
      in >> T >> S >> c >> rc >> rw >> omega;
      double phase = 0.0, ratio = 0.0;
      tidegen::wellPhaseAndRatio(T, S, c, {rc, rw}, omega, phase, ratio);
      std::printf("%.17g %.17g\n", phase, ratio);
    } else if (what == "invert") {
      double phase = 0.0, S = 0.0, rc = 0.0, rw = 0.0, omega = 0.0, T = 0.0;
      in >> phase >> S >> rc >> rw >> omega;
      if (!tidegen::transmissivityFromPhase(phase, S, {rc, rw}, omega, T)) T = 0.0;
      std::printf("%.17g\n", T);
    } else if (what == "skin") {
      double T = 0.0, S = 0.0, skin = 0.0, rc = 0.0, rw = 0.0, omega = 0.0;
      in >> T >> S >> skin >> rc >> rw >> omega;
      const std::complex<double> r = tidegen::skinWellResponse(T, S, skin, {rc, rw}, omega);
      std::printf("%.17g %.17g\n", r.real(), r.imag());
    } else if (what == "drained" || what == "loaded") {
      tidegen::UnconfinedAquifer a;
      double rc = 0.0, rw = 0.0, omega = 0.0;
      in >> a.T >> a.S >> a.drainage;
      if (what == "loaded") {
        std::string air;
        in >> air >> a.loadingEfficiency;
        a.airDiffusion = air == "inf" ? std::numeric_limits<double>::infinity() : std::stod(air);
      }
      in >> rc >> rw >> omega;
      const std::complex<double> r =
          what == "drained" ? tidegen::unconfinedStrainResponse(a, {rc, rw}, omega)
                            : tidegen::unconfinedBarometricResponse(a, {rc, rw}, omega);
      std::printf("%.17g %.17g\n", r.real(), r.imag());
    } else {
      std::fprintf(stderr, "unknown request: %s\n", line.c_str());
      return 2;
    }
  }
  return 0;
}
