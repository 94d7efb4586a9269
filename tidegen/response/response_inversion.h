// The inversion of a wave's complex response (level over the negative strain) for the aquifer:
// ln T, ln S, ln Ss or ln K'/b' with their standard errors, through the well models. Called by the
// response analysis.
#pragma once

#include <cmath>
#include <complex>

#include "tidegen/response/response_models.h"

namespace tidegen {

// What the inversion holds and the wave it inverts at.
struct Inversion {
  bool leaky = false;
  double heldT = 0.0;   // leaky: T held (0: the well's storage neglected)
  double fixedS = 0.0;  // S given; 0: from the static response and the thickness
  double thickness = 0.0;
  double poisson = 0.25;
  WellRadii radii;
  double omega = 0.0;
};

struct InversionValues {
  double T = 0.0, S = 0.0, Ss = 0.0, conductance = 0.0, ratio = 1.0;
  // False when T (or K'/b') had not settled to 1e-12 after the last iteration; its relative
  // change there.
  bool converged = false;
  double lastChange = 0.0;
};

// Standard errors of the inverted values' logarithms.
struct LogErrors {
  double T = NAN, S = NAN, Ss = NAN, conductance = NAN;
};

// From the complex response (m per nanostrain) to T, S, Ss (and K'/b' for the leaky model). False
// where the model has no answer; an answer that had not settled says so in `out.converged`.
bool invert(const Inversion& inv, const std::complex<double>& response, InversionValues& out);

// The same with the errors of the logarithms, by the Jacobian of the inversion and the covariance
// c of the response's real and imaginary parts.
bool invertWithErrors(const Inversion& inv, const std::complex<double>& response,
                      const double (&c)[2][2], InversionValues& values, LogErrors& errors);

}  // namespace tidegen
