// tidegen response: the inversion's standard errors against the scatter of the inverted values
// when the response itself scatters with a known covariance. A covariance whose real and
// imaginary parts are strongly correlated makes the cross term of the error propagation count,
// which records never do (a fitted wave's cosine and sine are nearly uncorrelated).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "tidegen/response/response_inversion.h"
#include "tidegen/response/response_models.h"

namespace tidegen {
namespace {

constexpr double OMEGA_M2 = 28.9841042 * std::numbers::pi / 180.0 / 3600.0;  // rad/s

struct Scatter {
  double T = 0.0, S = 0.0;
};

// The standard deviations of ln T and ln S over responses drawn about `response` with the
// covariance c (Cholesky factor of the 2 x 2), from a fixed seed.
Scatter scatterOfInversions(const Inversion& inv, const std::complex<double>& response,
                            const double (&c)[2][2]) {
  const double l00 = std::sqrt(c[0][0]);
  const double l10 = c[1][0] / l00;
  const double l11 = std::sqrt(c[1][1] - l10 * l10);
  std::mt19937_64 bits(20240101);
  const auto normal = [&bits] {
    // Box and Muller from the generator's bits: the same draws on every standard library.
    const double u1 = (static_cast<double>(bits() >> 11) + 1.0) * 0x1.0p-53;
    const double u2 = static_cast<double>(bits() >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  };
  constexpr int DRAWS = 4000;
  double sumT = 0.0, sumT2 = 0.0, sumS = 0.0, sumS2 = 0.0;
  for (int k = 0; k < DRAWS; ++k) {
    const double a = normal();
    const double b = normal();
    const std::complex<double> r = response + std::complex<double>(l00 * a, l10 * a + l11 * b);
    InversionValues v;
    EXPECT_TRUE(invert(inv, r, v));
    const double lt = std::log(v.T);
    const double ls = std::log(v.S);
    sumT += lt;
    sumT2 += lt * lt;
    sumS += ls;
    sumS2 += ls * ls;
  }
  const double n = DRAWS;
  return {std::sqrt((sumT2 - sumT * sumT / n) / (n - 1.0)),
          std::sqrt((sumS2 - sumS * sumS / n) / (n - 1.0))};
}

TEST(ResponseInversion, LogErrorsMatchTheScatterOfInvertedResponses) {
  // The open well of T 1e-5 m^2/s, S 1e-5 and 7 cm radii in 50 m of aquifer: the level's response
  // is the undrained head per nanostrain of compression times the well's ratio.
  const WellRadii radii{0.07, 0.07};
  const double headPerNanostrain = (1.0 - 2.0 * 0.25) / ((1.0 - 0.25) * (1e-5 / 50.0)) * 1e-9;
  const std::complex<double> response =
      headPerNanostrain * wellResponse(1e-5, 1e-5, 0.0, radii, OMEGA_M2);
  // A scatter of 0.3 % of the response in each part, the parts correlated by +0.9 or -0.9.
  const double sd = 3e-3 * std::abs(response);
  for (const double correlation : {0.9, -0.9}) {
    SCOPED_TRACE(correlation);
    const double c[2][2] = {{sd * sd, correlation * sd * sd}, {correlation * sd * sd, sd * sd}};
    struct Case {
      const char* what;
      double fixedS;
      double thickness;
    };
    for (const Case& k : {Case{"S held", 1e-5, 0.0}, Case{"S from the amplitude", 0.0, 50.0}}) {
      SCOPED_TRACE(k.what);
      Inversion inv;
      inv.radii = radii;
      inv.omega = OMEGA_M2;
      inv.fixedS = k.fixedS;
      inv.thickness = k.thickness;
      InversionValues values;
      LogErrors errors;
      ASSERT_TRUE(invertWithErrors(inv, response, c, values, errors));
      // The bisection and the fixed point between S and T settle to 1e-12 of T.
      EXPECT_NEAR(values.T / 1e-5, 1.0, 1e-9);
      if (k.fixedS == 0.0) {
        EXPECT_NEAR(values.S / 1e-5, 1.0, 1e-9);
      }
      const Scatter scatter = scatterOfInversions(inv, response, c);
      // 4000 draws: the scatter's own standard deviation is 1.1 %; the linearised errors hold
      // within 5 %.
      EXPECT_NEAR(errors.T / scatter.T, 1.0, 0.05);
      if (k.fixedS == 0.0) {
        EXPECT_NEAR(errors.S / scatter.S, 1.0, 0.05);
      }
    }
  }
}

}  // namespace
}  // namespace tidegen
