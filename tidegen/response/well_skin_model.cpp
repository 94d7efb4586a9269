// The skin as van Everdingen (1953, "The skin effect and its influence on the productive
// capacity of a well", Petroleum Transactions AIME 198, 171-176) defined it: a thin zone at the
// screen that costs a head of s Q / (2 pi T) for a flow Q into the well, whatever the flow's
// history; Agarwal, Al-Hussainy and Ramey (1970, SPE Journal 10(3), 279-290) put it beside the
// well's storage in the same way in the Laplace domain, which at a single frequency is the
// periodic case here.
#include "tidegen/response/well_skin_model.h"

#include <complex>

#include "tidegen/response/kelvin_functions.h"

namespace tidegen {

// The head about the well is h_f + C K0(beta r), beta^2 = i omega S / T; the flow into the
// screen is Q = -2 pi T C beta rw K1(beta rw), and it fills the casing: Q = pi rc^2 i omega x.
// The level is the head at the screen less the skin's loss, x = h(rw) - s Q / (2 pi T), so
//   x / h_f = 1 / [1 + (i omega rc^2 / 2T) (K0(beta rw) / (beta rw K1(beta rw)) + s)],
// the open well's impedance with s added to its K0 / (beta rw K1) term.
std::complex<double> skinWellResponse(double T, double S, double skin, const WellRadii& radii,
                                      double omega) {
  using Complex = std::complex<double>;
  const Complex beta = std::sqrt(Complex(0.0, omega * S) / T);
  const Complex argument = beta * radii.screen;
  Complex k0;
  Complex k1;
  besselK01(argument, k0, k1);
  const Complex casing(0.0, omega * radii.casing * radii.casing);
  return 1.0 / (1.0 + casing * (k0 / (argument * k1) + skin) / (2.0 * T));
}

}  // namespace tidegen
