// The inversion of a wave's response for the aquifer. Without S given, S and T are found
// together: the static head per strain (the level's amplitude over the model's amplitude ratio)
// gives Ss and S = Ss x thickness, the phase then T (or K'/b'), whose ratio corrects the static
// head, until T settles.
#include "tidegen/response/response_inversion.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tidegen {

namespace {

using Complex = std::complex<double>;

constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;
constexpr double NEGLECTED_WELL_T = 1e3;  // m^2/s: the casing's storage then shifts no phase

}  // namespace

bool invert(const Inversion& inv, const Complex& response, InversionValues& out) {
  out.converged = false;
  const double phase = std::arg(response) * RAD_TO_DEG;
  const double amplitude = std::abs(response);
  const double factor = 1.0;
  double S = inv.fixedS;
  double Ss = 0.0;
  double ratio = factor;
  double T = 0.0;
  double conductance = 0.0;
  for (int iteration = 0; iteration < 60; ++iteration) {
    if (inv.fixedS == 0.0) {
      // The aquifer's static head per unit compressive strain: the well's level over its ratio.
      const double headPerStrain = amplitude / ratio * 1e9;
      Ss = specificStorage(headPerStrain, inv.poisson);
      S = Ss * inv.thickness;
    }
    const double previous = inv.leaky ? conductance : T;
    if (inv.leaky) {
      T = inv.heldT > 0.0 ? inv.heldT : NEGLECTED_WELL_T;
      if (!conductanceFromPhase(phase, T, S, inv.radii, inv.omega, conductance)) return false;
    } else {
      if (!transmissivityFromPhase(phase, S, inv.radii, inv.omega, T)) return false;
    }
    ratio = std::abs(wellResponse(T, S, conductance, inv.radii, inv.omega));
    const double current = inv.leaky ? conductance : T;
    out.lastChange = std::abs(current - previous) / current;
    if (inv.fixedS != 0.0 || std::abs(current - previous) <= 1e-12 * current) {
      out.converged = true;
      break;
    }
  }
  // With S held, Ss still follows from the static head: it needs no thickness.
  if (inv.fixedS != 0.0) Ss = specificStorage(amplitude / ratio * 1e9, inv.poisson);
  out.T = T;
  out.S = S;
  out.Ss = Ss;
  out.conductance = conductance;
  out.ratio = ratio;
  return true;
}

// Standard errors of the logarithms of the inverted values by the Jacobian of the inversion
// (central differences in the real and imaginary parts of the response) and the response's
// covariance.
bool invertWithErrors(const Inversion& inv, const Complex& response, const double (&c)[2][2],
                      InversionValues& values, LogErrors& errors) {
  if (!invert(inv, response, values)) return false;
  const double h = 1e-5 * std::abs(response);
  double jacobian[4][2];
  for (int part = 0; part < 2; ++part) {
    const Complex step = part == 0 ? Complex(h, 0.0) : Complex(0.0, h);
    InversionValues plus, minus;
    if (!invert(inv, response + step, plus) || !invert(inv, response - step, minus)) return false;
    const auto d = [&h](double a, double b) {
      return a > 0.0 && b > 0.0 ? (std::log(a) - std::log(b)) / (2.0 * h) : 0.0;
    };
    jacobian[0][part] = d(plus.T, minus.T);
    jacobian[1][part] = d(plus.S, minus.S);
    jacobian[2][part] = d(plus.Ss, minus.Ss);
    jacobian[3][part] = d(plus.conductance, minus.conductance);
  }
  double out[4];
  for (int k = 0; k < 4; ++k) {
    const double* g = jacobian[k];
    const double v = g[0] * g[0] * c[0][0] + 2.0 * g[0] * g[1] * c[0][1] + g[1] * g[1] * c[1][1];
    out[k] = std::sqrt(std::max(0.0, v));
  }
  errors.T = out[0];
  errors.S = out[1];
  errors.Ss = out[2];
  errors.conductance = out[3];
  return true;
}

}  // namespace tidegen
