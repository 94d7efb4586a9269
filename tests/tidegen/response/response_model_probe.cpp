// Prints the hand-written Kelvin functions and well models for the lines it reads, so that the
// tests' Python can hold them against scipy:
//   kelvin X                        -> ker kei ker' kei'
//   well T S CONDUCTANCE RC RW OMEGA -> phase (degrees) and amplitude ratio
//   invert PHASE S RC RW OMEGA       -> T of the open-well model (0 when there is none)
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "tidegen/response/kelvin_functions.h"
#include "tidegen/response/response_models.h"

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
    } else {
      std::fprintf(stderr, "unknown request: %s\n", line.c_str());
      return 2;
    }
  }
  return 0;
}
