// The elastic earth: its factors against the arithmetic of the nominal Love numbers, its weights
// against the rigid types they weight (Love numbers that make an earth rigid give the rigid
// values bit for bit), and the areal strain handed to the response analysis against the
// dilatation that the options mode writes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tidegen/tide/elastic_earth.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"

namespace tidegen {
namespace {

constexpr std::size_t STEPS = 60;

std::vector<EphemerisTerms> ephemerisOfTwoDays() {
  std::vector<EphemerisTerms> e(STEPS);
  double T0 = 0.0;
  double dT = 0.0;
  timeArgument(5.5, 152, 124, 0.8F, T0, dT);
  double T = T0;
  computeEphemerisSteps(5.5, 152, 124, 0.8F, 1, T, e);
  return e;
}

std::vector<TideSynthesis> rigid(std::int32_t type, double azimuth) {
  static const std::vector<EphemerisTerms> e = ephemerisOfTwoDays();
  std::vector<TideSynthesis> out(STEPS);
  double r = 0.0;
  synthesizeTideSteps(-27.5, 153.0, 120.0, type, azimuth, e, out, r);
  return out;
}

std::vector<TideSynthesis> elastic(std::int32_t type, double azimuth, const LoveNumbers& love) {
  static const std::vector<EphemerisTerms> e = ephemerisOfTwoDays();
  std::vector<TideSynthesis> out(STEPS);
  double r = 0.0;
  synthesizeElasticTideSteps(-27.5, 153.0, 120.0, type, azimuth, love, e, out, r);
  return out;
}

// The factors of the nominal numbers, worked by hand: delta2 = 1 + 0.6078 - 1.5 x 0.3019,
// delta3 = 1 + (2/3) 0.292 - (4/3) 0.093, gamma2 = 1 + 0.3019 - 0.6078, gamma3 = 1 + 0.093 -
// 0.292; the areal strain 2 x 0.6078 - 6 x 0.0847 and 2 x 0.292 - 12 x 0.015.
TEST(ElasticEarth, NominalFactors) {
  const LoveNumbers& n = NOMINAL_LOVE_NUMBERS;
  EXPECT_NEAR(gravimetricFactor(n, 2), 1.15495, 1e-15);
  EXPECT_NEAR(gravimetricFactor(n, 3), 1.0706666666666667, 1e-15);
  EXPECT_NEAR(tiltFactor(n, 2), 0.6941, 1e-15);
  EXPECT_NEAR(tiltFactor(n, 3), 0.801, 1e-15);
  EXPECT_NEAR(arealStrainFactor(n, 2), 0.7074, 1e-15);
  EXPECT_NEAR(arealStrainFactor(n, 3), 0.404, 1e-15);
}

// With h = k = 0 and l = 1 the elastic earth's gravity, tilt, strain and shear are the rigid
// ones, bit for bit: the weights are exactly 1 and 0. The forcing (4, 5) is never weighted.
TEST(ElasticEarth, LoveNumbersOfARigidEarthGiveTheRigidValues) {
  const LoveNumbers rigidEarth{{0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}};
  for (const std::int32_t type : {1, 2, 3, 4, 5, 6, 7, 9}) {
    for (const double azimuth : {0.0, 37.0, 90.0}) {
      const std::vector<TideSynthesis> a = rigid(type, azimuth);
      const std::vector<TideSynthesis> b = elastic(type, azimuth, rigidEarth);
      for (std::size_t i = 0; i < STEPS; ++i) {
        ASSERT_EQ(a[i].total, b[i].total) << "type " << type << " step " << i;
      }
    }
  }
  for (const std::int32_t type : {4, 5}) {
    const std::vector<TideSynthesis> a = rigid(type, 0.0);
    const std::vector<TideSynthesis> b = elastic(type, 0.0, NOMINAL_LOVE_NUMBERS);
    for (std::size_t i = 0; i < STEPS; ++i) ASSERT_EQ(a[i].total, b[i].total);
  }
}

// Each degree carries its own factor: the elastic degree-2 sum is the rigid one times delta2
// (gamma2), the degree-3 part times delta3 (gamma3), to rounding; the strain is l times the
// rigid strain plus h times type 4, and the dilatation the areal strain of type 4.
TEST(ElasticEarth, EachDegreeTakesItsOwnFactor) {
  const LoveNumbers& n = NOMINAL_LOVE_NUMBERS;
  const auto degree3 = [](const TideSynthesis& s) { return s.total - s.degree2Sum; };
  struct Case {
    std::int32_t type;
    double f2, f3;
  };
  for (const Case& c : {Case{1, gravimetricFactor(n, 2), gravimetricFactor(n, 3)},
                        Case{6, gravimetricFactor(n, 2), gravimetricFactor(n, 3)},
                        Case{2, tiltFactor(n, 2), tiltFactor(n, 3)},
                        Case{7, tiltFactor(n, 2), tiltFactor(n, 3)}, Case{9, n.l[0], n.l[1]}}) {
    const std::vector<TideSynthesis> a = rigid(c.type, 60.0);
    const std::vector<TideSynthesis> b = elastic(c.type, 60.0, n);
    for (std::size_t i = 0; i < STEPS; ++i) {
      EXPECT_NEAR(b[i].degree2Sum, c.f2 * a[i].degree2Sum,
                  1e-12 * std::abs(a[i].degree2Sum) + 1e-12);
      EXPECT_NEAR(degree3(b[i]), c.f3 * degree3(a[i]), 1e-9 * std::abs(a[i].total) + 1e-12);
    }
  }
  const std::vector<TideSynthesis> strain = rigid(3, 60.0);
  const std::vector<TideSynthesis> forcing = rigid(4, 0.0);
  const std::vector<TideSynthesis> elasticStrain = elastic(3, 60.0, n);
  const std::vector<TideSynthesis> areal = elastic(8, 0.0, n);
  for (std::size_t i = 0; i < STEPS; ++i) {
    const double want2 = n.l[0] * strain[i].degree2Sum + n.h[0] * forcing[i].degree2Sum;
    EXPECT_NEAR(elasticStrain[i].degree2Sum, want2, 1e-12 * std::abs(strain[i].total) + 1e-12);
    EXPECT_NEAR(areal[i].degree2Sum, arealStrainFactor(n, 2) * forcing[i].degree2Sum,
                1e-12 * std::abs(forcing[i].total) + 1e-12);
    EXPECT_NEAR(degree3(areal[i]), arealStrainFactor(n, 3) * degree3(forcing[i]),
                1e-9 * std::abs(forcing[i].total) + 1e-12);
  }
}

// The areal strain for the response analysis is the elastic dilatation's total, bit for bit,
// whatever blocks the run is cut into.
TEST(ElasticEarth, ArealStrainStepsAreTheDilatationTotals) {
  const std::vector<EphemerisTerms> e = ephemerisOfTwoDays();
  const std::vector<TideSynthesis> areal = elastic(8, 0.0, NOMINAL_LOVE_NUMBERS);
  std::vector<double> strain(STEPS, -1.0);
  const std::span<const EphemerisTerms> all(e);
  elasticArealStrainSteps(-27.5, 153.0, 120.0, NOMINAL_LOVE_NUMBERS, all.first(17),
                          std::span(strain).first(17));
  elasticArealStrainSteps(-27.5, 153.0, 120.0, NOMINAL_LOVE_NUMBERS, all.subspan(17),
                          std::span(strain).subspan(17));
  for (std::size_t i = 0; i < STEPS; ++i) ASSERT_EQ(strain[i], areal[i].total) << i;
}

}  // namespace
}  // namespace tidegen
