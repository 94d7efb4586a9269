// Kelvin functions: ker and kei with their derivatives, and the modified Bessel functions K0 and
// K1 of complex argument that the well models need. Called by the well models of the response.
#pragma once

#include <complex>

namespace tidegen {

// ker x + i kei x = K0(x e^{i pi/4}); the derivatives are those in x.
struct KelvinValues {
  double ker;
  double kei;
  double kerPrime;
  double keiPrime;
};

// For x > 0.
void kelvinFunctions(double x, KelvinValues& values);

// K0(z) and K1(z) for z with a real part of 0 or more, z not 0: power series about 0 for
// |z| <= 10, Hankel's asymptotic series beyond (to about 1e-12 relative for small |z|, 1e-9 near
// the switch at |z| = 10, where the power series' terms cancel most).
void besselK01(const std::complex<double>& z, std::complex<double>& k0, std::complex<double>& k1);

}  // namespace tidegen
