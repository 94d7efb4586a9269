// K0 and K1 of complex argument by their series (Abramowitz and Stegun, 1964, 9.6.13 and 9.6.11
// with n = 1; 9.7.2 for large arguments), and the Kelvin functions as K0 on the ray e^{i pi/4}
// (9.9.2: ker x + i kei x = K0(x e^{i pi/4})).
#include "tidegen/response/kelvin_functions.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace tidegen {

namespace {

using Complex = std::complex<double>;

// Past this modulus the power series lose more digits to cancellation (about e^{sqrt2 |z|} for
// the Kelvin ray) than the asymptotic series leaves out.
constexpr double SERIES_LIMIT = 10.0;
constexpr int MAX_TERMS = 200;

// A&S 9.6.13 and 9.6.11: with q = z^2/4 and L = ln(z/2),
//   K0 = -(L + gamma) I0 + sum_{k>=1} H_k q^k / (k!)^2
//   K1 = 1/z + L I1 - (z/4) sum_{k>=0} (psi(k+1) + psi(k+2)) q^k / (k! (k+1)!)
// where H_k = 1 + 1/2 + ... + 1/k, psi(k+1) = H_k - gamma.
void powerSeries(const Complex& z, Complex& k0, Complex& k1) {
  const double gamma = std::numbers::egamma;
  const Complex q = z * z * 0.25;
  const Complex L = std::log(z * 0.5);
  Complex term0(1.0, 0.0);  // q^k / (k!)^2
  Complex term1(1.0, 0.0);  // q^k / (k! (k+1)!)
  Complex i0 = term0;
  Complex i1sum = term1;  // I1 = (z/2) sum q^k / (k! (k+1)!)
  Complex s0(0.0, 0.0);
  Complex s1 = term1 * (2.0 * (-gamma) + 1.0);  // psi(1) + psi(2) = -2 gamma + 1
  double harmonic = 0.0;                        // H_k
  for (int k = 1; k < MAX_TERMS; ++k) {
    const double dk = k;
    term0 *= q / (dk * dk);
    term1 *= q / (dk * (dk + 1.0));
    harmonic += 1.0 / dk;
    const double harmonicNext = harmonic + 1.0 / (dk + 1.0);
    i0 += term0;
    i1sum += term1;
    s0 += term0 * harmonic;
    s1 += term1 * ((harmonic - gamma) + (harmonicNext - gamma));
    if (std::abs(term0) * (1.0 + harmonic) < 1e-17 * std::abs(i0) &&
        std::abs(term1) * (1.0 + harmonicNext) < 1e-17 * std::abs(i1sum)) {
      break;
    }
  }
  k0 = -(L + gamma) * i0 + s0;
  const Complex i1 = z * 0.5 * i1sum;
  k1 = 1.0 / z + L * i1 - z * 0.25 * s1;
}

// A&S 9.7.2: K_nu(z) ~ sqrt(pi / 2z) e^{-z} (1 + (mu - 1)/(8z) + (mu - 1)(mu - 9)/(2! (8z)^2)
// + ...), mu = 4 nu^2, summed until the terms stop shrinking.
Complex asymptotic(const Complex& z, double nu) {
  const double mu = 4.0 * nu * nu;
  Complex term(1.0, 0.0);
  Complex sum = term;
  double previous = 1.0;
  for (int k = 1; k < MAX_TERMS; ++k) {
    const double odd = 2.0 * k - 1.0;
    term *= (mu - odd * odd) / (static_cast<double>(k) * 8.0 * z);
    const double size = std::abs(term);
    if (size > previous) break;
    sum += term;
    previous = size;
    if (size < 1e-17 * std::abs(sum)) break;
  }
  return std::sqrt(std::numbers::pi / (2.0 * z)) * std::exp(-z) * sum;
}

}  // namespace

void besselK01(const Complex& z, Complex& k0, Complex& k1) {
  if (std::abs(z) <= SERIES_LIMIT) {
    powerSeries(z, k0, k1);
  } else {
    k0 = asymptotic(z, 0.0);
    k1 = asymptotic(z, 1.0);
  }
}

void kelvinFunctions(double x, KelvinValues& values) {
  const Complex ray = std::polar(1.0, std::numbers::pi / 4.0);
  Complex k0;
  Complex k1;
  besselK01(x * ray, k0, k1);
  // d/dx K0(x e^{i pi/4}) = -e^{i pi/4} K1(x e^{i pi/4}).
  const Complex derivative = -ray * k1;
  values.ker = k0.real();
  values.kei = k0.imag();
  values.kerPrime = derivative.real();
  values.keiPrime = derivative.imag();
}

}  // namespace tidegen
