// The tide types: the station's distance, the relations between the types, and each type's
// coefficients against finite differences of the type-5 potential at neighbouring stations,
// which fixes the sense of the azimuth and of the axes (documented in the manual).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"

namespace tidegen {
namespace {

constexpr double DEG = 57.29577951308232;
constexpr double G = 979.7999877929688;  // cm s^-2: 979.8 in single precision, widened
constexpr std::int32_t STEPS = 48;       // two days at 1-hour steps: every phase of the day

EphemerisTable ephemeris;

class Synthesis : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { computeEphemeris(3.0, 200, 95, STEPS, 1.0, ephemeris); }

  // Runs one station and type into `table` and returns the geocentric distance.
  static double run(double lat, double lon, double height, std::int32_t type, double azimuth,
                    SynthesisTable& table) {
    double r = 0.0;
    synthesizeTide(lat, lon, height, type, azimuth, STEPS, ephemeris, table, r);
    return r;
  }
  static SynthesisTable a, b;
};
SynthesisTable Synthesis::a;
SynthesisTable Synthesis::b;

double largestTotal(const SynthesisTable& t) {
  double m = 0.0;
  for (std::size_t k = 0; k < STEPS; ++k) m = std::max(m, std::abs(t[k].total));
  return m;
}

TEST_F(Synthesis, GeocentricDistanceOfTheEllipsoidPlusHeight) {
  // The equatorial radius; the polar one with the flattening in single precision (0.003353f):
  // 637816000 (1 - 0.003352999920025468) cm.
  EXPECT_DOUBLE_EQ(run(0.0, 0.0, 0.0, 1, 0.0, a), 637816000.0);
  EXPECT_NEAR(run(90.0, 0.0, 0.0, 1, 0.0, a), 635677403.0030091, 1e-6);
  EXPECT_NEAR(run(-90.0, 0.0, 0.0, 1, 0.0, a), 635677403.0030091, 1e-6);
  // Each metre adds 100 cm, at any latitude; a negative height (below sea level) subtracts.
  const double r45 = run(45.0, 10.0, 0.0, 5, 0.0, a);
  EXPECT_NEAR(run(45.0, 10.0, 1234.5, 5, 0.0, a) - r45, 123450.0, 1e-6);
  EXPECT_NEAR(run(45.0, 10.0, -50.0, 5, 0.0, a) - r45, -5000.0, 1e-6);
}

TEST_F(Synthesis, NoStepsWritesNothingButStillGivesTheDistance) {
  a[0].total = std::numeric_limits<double>::quiet_NaN();
  for (const std::int32_t count : {0, -3}) {
    double r = 0.0;
    synthesizeTide(0.0, 0.0, 10.0, 2, 30.0, count, ephemeris, a, r);
    EXPECT_DOUBLE_EQ(r, 637817000.0);
    EXPECT_TRUE(std::isnan(a[0].total));
  }
}

// Gravity is the radial derivative of the potential. The potential's part of degree n grows as
// r^n, so it enters gravity as n/r times itself: at every step the degree-2 parts of gravity and
// potential (degree2Sum) stand in one ratio and the degree-3 parts (total - degree2Sum) in 3/2
// of it. The degree-3 part is of the order of the Moon's parallax R/d = 6378 km / 384400 km
// against the degree-2 part (measured 0.82 of it here, over these two days).
TEST_F(Synthesis, DegreeThreeEntersGravityAsThreeHalvesOfDegreeTwo) {
  run(37.5, -122.25, 30.0, 1, 0.0, a);
  run(37.5, -122.25, 30.0, 5, 0.0, b);
  std::size_t peak = 0;
  for (std::size_t k = 0; k < STEPS; ++k) {
    if (std::abs(b[k].degree2Sum) > std::abs(b[peak].degree2Sum)) peak = k;
  }
  const double degree2Ratio = a[peak].degree2Sum / b[peak].degree2Sum;
  const double tolerance = 1e-9 * largestTotal(a);
  double potential2 = 0.0, potential3 = 0.0;
  for (std::size_t k = 0; k < STEPS; ++k) {
    const double gravity3 = a[k].total - a[k].degree2Sum;
    const double potentialOf3 = b[k].total - b[k].degree2Sum;
    EXPECT_NEAR(a[k].degree2Sum, degree2Ratio * b[k].degree2Sum, tolerance) << k;
    EXPECT_NEAR(gravity3, 1.5 * degree2Ratio * potentialOf3, tolerance) << k;
    potential2 = std::max(potential2, std::abs(b[k].degree2Sum));
    potential3 = std::max(potential3, std::abs(potentialOf3));
  }
  const double parallax = 6378.0 / 384400.0;
  EXPECT_GT(potential3 / potential2, 0.5 * parallax);
  EXPECT_LT(potential3 / potential2, 1.2 * parallax);
}

TEST_F(Synthesis, StrainSecondComponentIsThePotentialOverGravityTimesR) {
  const double r = run(52.0, 13.4, 40.0, 4, 0.0, a);
  run(52.0, 13.4, 40.0, 5, 0.0, b);
  for (std::size_t k = 0; k < STEPS; ++k) {
    // 1e9 / (979.8 r) with 979.8 in single precision; rounding only (measured 2e-16 relative).
    EXPECT_NEAR(a[k].total, b[k].total * 1e9 / (G * r), 1e-13 * largestTotal(a));
  }
}

TEST_F(Synthesis, EllipsoidTypesDifferFromTheCentreTypesInDegreeTwoOnly) {
  struct Pair {
    std::int32_t ellipsoid, centre;
  };
  for (const Pair p : {Pair{6, 1}, Pair{7, 2}}) {
    run(-23.0, 140.0, 0.0, p.ellipsoid, 60.0, a);
    run(-23.0, 140.0, 0.0, p.centre, 60.0, b);
    bool degree2Differs = false;
    for (std::size_t k = 0; k < STEPS; ++k) {
      for (std::size_t j = 5; j < 12; ++j) EXPECT_EQ(a[k].term[j], b[k].term[j]) << p.ellipsoid;
      degree2Differs = degree2Differs || a[k].degree2Sum != b[k].degree2Sum;
    }
    EXPECT_TRUE(degree2Differs) << p.ellipsoid;
  }
  // The ellipsoid corrections are of the order of the latitude reduction (0.00337 sin 2 phi)
  // against the radial and horizontal derivatives: gravity changes by under 1 %.
  run(-23.0, 140.0, 0.0, 6, 0.0, a);
  run(-23.0, 140.0, 0.0, 1, 0.0, b);
  for (std::size_t k = 0; k < STEPS; ++k) {
    EXPECT_NEAR(a[k].total, b[k].total, 0.01 * largestTotal(b));
  }
}

TEST_F(Synthesis, ShearHasNoZonalTerms) {
  run(35.0, 139.0, 0.0, 9, 0.0, a);
  for (std::size_t k = 0; k < STEPS; ++k) {
    EXPECT_EQ(a[k].term[0], 0.0);
    EXPECT_EQ(a[k].term[5], 0.0);
  }
}

TEST_F(Synthesis, OnlyTiltAndStrainDependOnTheAzimuth) {
  for (const std::int32_t type : {1, 4, 5, 6, 9, 0, 10, -1}) {
    run(48.0, 11.0, 500.0, type, 0.0, a);
    run(48.0, 11.0, 500.0, type, 73.0, b);
    for (std::size_t k = 0; k < STEPS; ++k) EXPECT_EQ(a[k].total, b[k].total) << type;
  }
  for (const std::int32_t type : {2, 3, 7}) {
    run(48.0, 11.0, 500.0, type, 0.0, a);
    run(48.0, 11.0, 500.0, type, 73.0, b);
    EXPECT_NE(a[5].total, b[5].total) << type;
  }
}

TEST_F(Synthesis, CodesOutsideOneToNineAreGravity) {
  run(48.0, 11.0, 500.0, 1, 0.0, b);
  for (const std::int32_t type : {0, 10, -1, 99}) {
    run(48.0, 11.0, 500.0, type, 0.0, a);
    for (std::size_t k = 0; k < STEPS; ++k) EXPECT_EQ(a[k].total, b[k].total) << type;
  }
}

TEST_F(Synthesis, FiniteAtThePoles) {
  for (const double lat : {90.0, -90.0}) {
    for (std::int32_t type = 1; type <= 9; ++type) {
      run(lat, 0.0, 0.0, type, 45.0, a);
      for (std::size_t k = 0; k < STEPS; ++k) EXPECT_TRUE(std::isfinite(a[k].total)) << type;
    }
  }
}

// ---- Each type against derivatives of the potential ----
//
// W(psi, L) at a fixed distance r is r^2 w2 + r^3 w3, where w2 = degree2Sum / r^2 and
// w3 = (total - degree2Sum) / r^3 of type 5 do not depend on r. Derivatives in the geocentric
// latitude psi are taken over stations at geodetic latitudes phi +- h, with psi(phi) = phi -
// 0.00337 sin 2 phi; those in the longitude over stations at L +- h.
//
// Two stations: at 105 W (255 E) cos 3L equals sin 3L, so there an exchange of the two in a
// sectorial degree-3 coefficient would go unseen; at 100 W they are 0.5 and 0.866.

struct Potential {
  double w2[STEPS];
  double w3[STEPS];
};

struct Station {
  const char* name;
  double longitude;  // degrees east
};
constexpr Station STATIONS[] = {{"West105", -105.0}, {"West100", -100.0}};
constexpr std::size_t STATION_COUNT = std::size(STATIONS);

// The type-5 potential at a station and its eight neighbours at +- H in latitude and longitude.
struct Neighbourhood {
  double r0;  // the central station's distance
  Potential centre, north, south, east, west, northEast, northWest, southEast, southWest;
};

class Derivatives : public Synthesis, public ::testing::WithParamInterface<std::size_t> {
 public:
  static constexpr double PHI = 40.0;  // degrees
  static constexpr double H = 0.02;    // degrees, step of the differences

  static double psiOf(double phiDeg) {
    const double phi = phiDeg / DEG;
    return phi - 0.00337 * std::sin(phi + phi);
  }

  static void potentialAt(double latDeg, double lonDeg, Potential& w) {
    const double r = run(latDeg, lonDeg, 0.0, 5, 0.0, a);
    for (std::size_t k = 0; k < STEPS; ++k) {
      w.w2[k] = a[k].degree2Sum / (r * r);
      w.w3[k] = (a[k].total - a[k].degree2Sum) / (r * r * r);
    }
  }

  // Derivatives of W at the central station, at its distance r0, for one step.
  struct Local {
    double W, Wpsi, WL, Wpsipsi, WLL, WpsiL;
    double W2;  // degree-2 part of W
  };

  static void SetUpTestSuite() {
    Synthesis::SetUpTestSuite();
    for (std::size_t i = 0; i < STATION_COUNT; ++i) {
      const double lon = STATIONS[i].longitude;
      Neighbourhood& n = around[i];
      n.r0 = run(PHI, lon, 0.0, 5, 0.0, a);
      potentialAt(PHI, lon, n.centre);
      potentialAt(PHI + H, lon, n.north);
      potentialAt(PHI - H, lon, n.south);
      potentialAt(PHI, lon + H, n.east);
      potentialAt(PHI, lon - H, n.west);
      potentialAt(PHI + H, lon + H, n.northEast);
      potentialAt(PHI + H, lon - H, n.northWest);
      potentialAt(PHI - H, lon + H, n.southEast);
      potentialAt(PHI - H, lon - H, n.southWest);
    }
  }

  double lon() const { return STATIONS[GetParam()].longitude; }
  const Neighbourhood& n() const { return around[GetParam()]; }
  double r0() const { return n().r0; }

  double value(const Potential& w, std::size_t k) const {
    const double r = r0();
    return r * r * w.w2[k] + r * r * r * w.w3[k];
  }

  Local local(std::size_t k) const {
    const Neighbourhood& nb = n();
    const double hp = psiOf(PHI + H) - psiOf(PHI);
    const double hm = psiOf(PHI) - psiOf(PHI - H);
    const double hL = H / DEG;
    const double f0 = value(nb.centre, k);
    const double fn = value(nb.north, k), fs = value(nb.south, k);
    const double fe = value(nb.east, k), fw = value(nb.west, k);
    Local d{};
    d.W = f0;
    d.W2 = r0() * r0() * nb.centre.w2[k];
    d.Wpsi = (fn - fs) / (hp + hm);
    d.Wpsipsi = 2.0 * ((fn - f0) / hp - (f0 - fs) / hm) / (hp + hm);
    d.WL = (fe - fw) / (2.0 * hL);
    d.WLL = (fe - 2.0 * f0 + fw) / (hL * hL);
    d.WpsiL = (value(nb.northEast, k) - value(nb.northWest, k) - value(nb.southEast, k) +
               value(nb.southWest, k)) /
              ((hp + hm) * 2.0 * hL);
    return d;
  }

  static Neighbourhood around[STATION_COUNT];
};
Neighbourhood Derivatives::around[STATION_COUNT];

// Extension along the azimuth B measured north through east, in the scale of the strain types
// (1e9 / (g r) times the operator on W): the tensor of a displacement proportional to the
// gradient of W, e_NN cos^2 B + e_EE sin^2 B + 2 e_NE sin B cos B.
double strainAlong(const Derivatives::Local& d, double s, double c, double bDeg, double r0) {
  const double NN = d.Wpsipsi;
  const double EE = d.WLL / (c * c) - (s / c) * d.Wpsi;
  const double NE = d.WpsiL / c + (s / (c * c)) * d.WL;
  const double cb = std::cos(bDeg / DEG), sb = std::sin(bDeg / DEG);
  return (NN * cb * cb + EE * sb * sb + 2.0 * NE * sb * cb) * 1e9 / (G * r0);
}

TEST_P(Derivatives, TiltIsTheGradientTowardTheAzimuthNorthThroughEast) {
  const double c = std::cos(psiOf(PHI));
  for (const double A : {0.0, 90.0, 30.0, 200.0}) {
    run(PHI, lon(), 0.0, 2, A, b);
    double worst = 0.0;
    for (std::size_t k = 0; k < STEPS; ++k) {
      const Local d = local(k);
      // Positive when the potential rises toward A: the plumb line swings toward A.
      const double expected =
          1e9 * (std::cos(A / DEG) * d.Wpsi + std::sin(A / DEG) * d.WL / c) / (G * r0());
      worst = std::max(worst, std::abs(b[k].total - expected));
    }
    // Differences over 0.02 degree: measured 5.5e-6 nrad of tilts up to 80 nrad; limit 2e-5.
    EXPECT_LT(worst, 2e-5) << "azimuth " << A;
  }
}

TEST_P(Derivatives, EllipsoidTiltLeavesOutTwiceTheLatitudeReductionTimesThePotential) {
  const double delta = 0.00337 * std::sin(2.0 * PHI / DEG);
  for (const double A : {0.0, 120.0}) {
    run(PHI, lon(), 0.0, 7, A, a);
    run(PHI, lon(), 0.0, 2, A, b);
    for (std::size_t k = 0; k < STEPS; ++k) {
      const double W2 = r0() * r0() * n().centre.w2[k];
      const double expected = b[k].total - 1e9 * 2.0 * delta * std::cos(A / DEG) * W2 / (G * r0());
      EXPECT_NEAR(a[k].total, expected, 1e-12) << A;  // rounding: measured 1.4e-14 nrad
    }
  }
}

TEST_P(Derivatives, StrainFirstComponentRunsNorthThroughWest) {
  const double s = std::sin(psiOf(PHI)), c = std::cos(psiOf(PHI));
  for (const double A : {0.0, 90.0, 30.0, 135.0, 250.0}) {
    run(PHI, lon(), 0.0, 3, A, b);
    double worst = 0.0;
    double worstEast = 0.0;
    for (std::size_t k = 0; k < STEPS; ++k) {
      const Local d = local(k);
      // The entered A is the strain along 360 - A in the north-through-east sense.
      worst = std::max(worst, std::abs(b[k].total - strainAlong(d, s, c, 360.0 - A, r0())));
      worstEast = std::max(worstEast, std::abs(b[k].total - strainAlong(d, s, c, A, r0())));
    }
    // Second differences over 0.02 degree: measured 1.5e-5 ppb of strains up to 100 ppb;
    // limit 5e-5.
    EXPECT_LT(worst, 5e-5) << "azimuth " << A;
    // Not north through east, except on the axes (0, 90, 180, 270), where both senses agree.
    if (std::fmod(A, 90.0) != 0.0) {
      EXPECT_GT(worstEast, 1.0) << "azimuth " << A;
    }
  }
}

TEST_P(Derivatives, ShearIsTwiceTheColatitudeLongitudeComponent) {
  const double s = std::sin(psiOf(PHI)), c = std::cos(psiOf(PHI));
  run(PHI, lon(), 0.0, 9, 0.0, b);
  double worst = 0.0;
  for (std::size_t k = 0; k < STEPS; ++k) {
    const Local d = local(k);
    const double NE = (d.WpsiL / c + (s / (c * c)) * d.WL) * 1e9 / (G * r0());
    // Engineering shear of south (colatitude) and east: 2 e(theta, lambda) = -2 e_NE; as
    // extensions, the one along 135 degrees less the one along 45 degrees (north through east).
    worst = std::max(worst, std::abs(b[k].total - (-2.0 * NE)));
    EXPECT_NEAR(b[k].total, strainAlong(d, s, c, 135.0, r0()) - strainAlong(d, s, c, 45.0, r0()),
                5e-5);
  }
  EXPECT_LT(worst, 5e-5);  // second differences: measured 1.2e-5 ppb
}

TEST_P(Derivatives, GravityIsMinusTheRadialDerivative) {
  // The radial derivative over stations 1 km above and below (W is a cubic in r; central
  // differences are exact for its square part).
  const double up = run(PHI, lon(), 1000.0, 5, 0.0, a);
  run(PHI, lon(), -1000.0, 5, 0.0, b);
  const double down = up - 200000.0;
  static SynthesisTable gravity, ellipsoidGravity;
  run(PHI, lon(), 0.0, 1, 0.0, gravity);
  run(PHI, lon(), 0.0, 6, 0.0, ellipsoidGravity);
  const double delta = 0.00337 * std::sin(2.0 * PHI / DEG);
  for (std::size_t k = 0; k < STEPS; ++k) {
    const double dWdr = (a[k].total - b[k].total) / (up - down);
    // Positive when gravity toward the centre increases: the Moon overhead lowers it.
    EXPECT_NEAR(gravity[k].total, -1e6 * dWdr, 1e-6);  // measured 2e-8 microgal
    const double dW2dr = (a[k].degree2Sum - b[k].degree2Sum) / (up - down);
    const double psiStep = psiOf(PHI + H) - psiOf(PHI - H);
    const double dW2dpsi = r0() * r0() * (n().north.w2[k] - n().south.w2[k]) / psiStep;
    const double expected =
        1e6 * (-dW2dr - delta * dW2dpsi / r0()) + (gravity[k].total - gravity[k].degree2Sum);
    EXPECT_NEAR(ellipsoidGravity[k].total, expected, 1e-6);  // measured 2e-8 microgal
  }
}

INSTANTIATE_TEST_SUITE_P(TwoLongitudes, Derivatives,
                         ::testing::Range<std::size_t>(0, STATION_COUNT),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(STATIONS[info.param].name);
                         });

}  // namespace
}  // namespace tidegen
