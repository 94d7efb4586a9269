// Station geometry, tide-type coefficients and scale factors, and the per-step synthesis.
#include "tidegen/tide/tide_synthesis.h"

#include <cmath>
#include <cstddef>
#include <span>

#include "tidegen/tide/tide_constants.h"

namespace tidegen {

namespace {

// Geodetic minus geocentric latitude is 0.00337 sin 2phi (radians) on this ellipsoid.
constexpr double LATITUDE_REDUCTION = 0.00337;
constexpr double EQUATORIAL_RADIUS = 637816000.0;  // cm
// The flattening is held in single precision and widened where it is used.
constexpr float FLATTENING = 0.003353F;

// Everything the coefficient forms need about the station and the azimuth.
struct StationGeometry {
  double delta;  // geodetic minus geocentric latitude, radians
  double s, c;   // sine and cosine of the geocentric latitude
  double ss, cc;
  double cL, sL, c2L, s2L, c3L, s3L;  // multiples of the longitude
  double cA, sA, cAA, sAA, cAsA;      // the azimuth, north through east
};

void stationGeometry(const double& latitudeDeg, const double& longitudeDeg,
                     const double& azimuthDeg, StationGeometry& g) {
  const double phi = latitudeDeg / DEGREES_PER_RADIAN;
  g.delta = LATITUDE_REDUCTION * std::sin(phi + phi);
  const double psi = phi - g.delta;
  g.s = std::sin(psi);
  g.c = std::cos(psi);
  g.ss = g.s * g.s;
  g.cc = g.c * g.c;
  const double L = longitudeDeg / DEGREES_PER_RADIAN;
  g.cL = std::cos(L);
  g.sL = std::sin(L);
  g.c2L = g.cL * g.cL - g.sL * g.sL;
  g.s2L = 2.0 * g.sL * g.cL;
  g.c3L = (4.0 * g.cL * g.cL - 3.0) * g.cL;
  g.s3L = (3.0 - 4.0 * g.sL * g.sL) * g.sL;
  const double A = azimuthDeg / DEGREES_PER_RADIAN;
  g.cA = std::cos(A);
  g.sA = std::sin(A);
  g.cAA = g.cA * g.cA;
  g.sAA = g.sA * g.sA;
  g.cAsA = g.cA * g.sA;
}

// The associated Legendre factors of degree 2 and 3 with their longitude dependence; with them
// the potential is W = r^2 (P1 E1 + ... + P5 E5) + r^3 (P6 E6 + ... + P12 E12).
void potentialFunctions(const StationGeometry& g, double (&C)[12]) {
  const double s = g.s, c = g.c, ss = g.ss, cc = g.cc;
  C[0] = 3.0 * ss - 1.0;
  C[1] = c * s * g.cL;
  C[2] = c * s * g.sL;
  C[3] = cc * g.c2L;
  C[4] = cc * g.s2L;
  C[5] = (5.0 * ss - 3.0) * s;
  C[6] = (5.0 * ss - 1.0) * c * g.cL;
  C[7] = (5.0 * ss - 1.0) * c * g.sL;
  C[8] = s * cc * g.c2L;
  C[9] = s * cc * g.s2L;
  C[10] = cc * c * g.c3L;
  C[11] = cc * c * g.s3L;
}

// Tilt referred to the earth's centre: cA dP/dpsi + sA (1/c) dP/dL, azimuth north through east.
void tiltCoefficients(const StationGeometry& g, double (&C)[12]) {
  const double s = g.s, c = g.c, ss = g.ss, cc = g.cc, cA = g.cA, sA = g.sA;
  C[0] = 6.0 * c * s * cA;
  C[1] = (cc - ss) * g.cL * cA - s * g.sL * sA;
  C[2] = (cc - ss) * g.sL * cA + s * g.cL * sA;
  C[3] = -2.0 * c * s * g.c2L * cA - 2.0 * c * g.s2L * sA;
  C[4] = -2.0 * c * s * g.s2L * cA + 2.0 * c * g.c2L * sA;
  C[5] = 3.0 * c * (5.0 * ss - 1.0) * cA;
  C[6] = s * (10.0 * cc - 5.0 * ss + 1.0) * g.cL * cA - (5.0 * ss - 1.0) * g.sL * sA;
  C[7] = s * (10.0 * cc - 5.0 * ss + 1.0) * g.sL * cA + (5.0 * ss - 1.0) * g.cL * sA;
  C[8] = c * (cc - 2.0 * ss) * g.c2L * cA - 2.0 * c * s * g.s2L * sA;
  C[9] = c * (cc - 2.0 * ss) * g.s2L * cA + 2.0 * c * s * g.c2L * sA;
  C[10] = -3.0 * cc * s * g.c3L * cA - 3.0 * cc * g.s3L * sA;
  C[11] = -3.0 * cc * s * g.s3L * cA + 3.0 * cc * g.c3L * sA;
}

// First component of horizontal strain. Its cross terms carry -2 sA cA, so this is the extension
// along the direction A measured north through west.
void strainCoefficients(const StationGeometry& g, double (&C)[12]) {
  const double s = g.s, c = g.c, ss = g.ss, cc = g.cc;
  const double cAA = g.cAA, sAA = g.sAA, cAsA = g.cAsA;
  C[0] = -6.0 * (ss - cc) * cAA - 6.0 * ss * sAA;
  C[1] = -4.0 * c * s * g.cL * cAA - 2.0 * c * s * g.cL * sAA + 2.0 * c * g.sL * cAsA;
  C[2] = -4.0 * c * s * g.sL * cAA - 2.0 * c * s * g.sL * sAA - 2.0 * c * g.cL * cAsA;
  C[3] = 2.0 * (ss - cc) * g.c2L * cAA + 2.0 * (ss - 2.0) * g.c2L * sAA - 4.0 * s * g.s2L * cAsA;
  C[4] = 2.0 * (ss - cc) * g.s2L * cAA + 2.0 * (ss - 2.0) * g.s2L * sAA + 4.0 * s * g.c2L * cAsA;
  C[5] = ((3.0 - 15.0 * ss + 30.0 * cc) * cAA + 3.0 * (1.0 - 5.0 * ss) * sAA) * s;
  C[6] =
      ((45.0 * cc - 34.0) * cAA + (15.0 * cc - 14.0) * sAA) * c * g.cL + 20.0 * c * s * g.sL * cAsA;
  C[7] =
      ((45.0 * cc - 34.0) * cAA + (15.0 * cc - 14.0) * sAA) * c * g.sL - 20.0 * c * s * g.cL * cAsA;
  C[8] = ((2.0 * ss - 7.0 * cc) * cAA + (2.0 * ss - 4.0 - cc) * sAA) * s * g.c2L +
         4.0 * (cc - ss) * g.s2L * cAsA;
  C[9] = ((2.0 * ss - 7.0 * cc) * cAA + (2.0 * ss - 4.0 - cc) * sAA) * s * g.s2L +
         4.0 * (ss - cc) * g.c2L * cAsA;
  C[10] = ((6.0 * ss - 3.0 * cc) * cAA + 3.0 * (ss - 3.0) * sAA) * c * g.c3L -
          12.0 * c * s * g.s3L * cAsA;
  C[11] = ((6.0 * ss - 3.0 * cc) * cAA + 3.0 * (ss - 3.0) * sAA) * c * g.s3L +
          12.0 * c * s * g.c3L * cAsA;
}

// Gravity referred to the ellipsoid: the degree-2 radial derivative taken along the geodetic
// vertical, which leans delta from the geocentric radius (-2 P - delta dP/dpsi).
void ellipsoidGravityCoefficients(const StationGeometry& g, double (&C)[12]) {
  const double s = g.s, c = g.c, ss = g.ss, cc = g.cc, delta = g.delta;
  potentialFunctions(g, C);
  C[0] = -2.0 * (3.0 * ss - 1.0) - 6.0 * delta * c * s;
  C[1] = ((ss - cc) * delta - 2.0 * c * s) * g.cL;
  C[2] = ((ss - cc) * delta - 2.0 * c * s) * g.sL;
  C[3] = (2.0 * c * s * delta - 2.0 * cc) * g.c2L;
  C[4] = (2.0 * c * s * delta - 2.0 * cc) * g.s2L;
}

// Tilt referred to the ellipsoid: type 2 less 2 delta P cA for degree 2.
void ellipsoidTiltCoefficients(const StationGeometry& g, double (&C)[12]) {
  const double s = g.s, c = g.c, ss = g.ss, cc = g.cc, delta = g.delta, cA = g.cA, sA = g.sA;
  tiltCoefficients(g, C);
  C[0] = (6.0 * c * s - 2.0 * delta * (3.0 * ss - 1.0)) * cA;
  C[1] = (cc - ss - 2.0 * delta * c * s) * g.cL * cA - s * g.sL * sA;
  C[2] = (cc - ss - 2.0 * delta * c * s) * g.sL * cA + s * g.cL * sA;
  C[3] = (-2.0 * c * s - 2.0 * delta * cc) * g.c2L * cA - 2.0 * c * g.s2L * sA;
  C[4] = (-2.0 * c * s - 2.0 * delta * cc) * g.s2L * cA + 2.0 * c * g.c2L * sA;
}

// Shear of the north-south and east-west directions: -2 ((1/c) d2P/dpsi dL + (s/c^2) dP/dL),
// twice the tensor component e(theta, lambda) of colatitude and longitude.
void shearCoefficients(const StationGeometry& g, double (&C)[12]) {
  const double s = g.s, c = g.c, ss = g.ss, cc = g.cc;
  C[0] = 0.0;
  C[1] = 2.0 * c * g.sL;
  C[2] = -2.0 * c * g.cL;
  C[3] = -4.0 * s * g.s2L;
  C[4] = 4.0 * s * g.c2L;
  C[5] = 0.0;
  C[6] = 20.0 * c * s * g.sL;
  C[7] = -20.0 * c * s * g.cL;
  C[8] = 4.0 * (cc - ss) * g.s2L;
  C[9] = 4.0 * (ss - cc) * g.c2L;
  C[10] = -12.0 * c * s * g.s3L;
  C[11] = 12.0 * c * s * g.c3L;
}

void coefficientsFor(const StationGeometry& g, const std::int32_t& tideType, double (&C)[12]) {
  switch (tideType) {
    case 2:
      tiltCoefficients(g, C);
      break;
    case 3:
      strainCoefficients(g, C);
      break;
    case 6:
      ellipsoidGravityCoefficients(g, C);
      break;
    case 7:
      ellipsoidTiltCoefficients(g, C);
      break;
    case 9:
      shearCoefficients(g, C);
      break;
    default:
      potentialFunctions(g, C);
      break;  // 1, 4, 5 and every other code
  }
}

// F2 multiplies the degree-2 coefficients and F3 the degree-3 ones: the powers of r that the
// potential carries, the derivative in r for gravity, and the 1e9 / (g r) of the tilts and
// strains in nanoradians and parts per billion.
void scaleFactors(const std::int32_t& tideType, const double& r, double& F2, double& F3) {
  switch (tideType) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 9:
      F2 = (1e9 * r) / GRAVITY;
      F3 = r * F2;
      break;
    case 5:
      F2 = r * r;
      F3 = r * (r * r);
      break;
    case 6:
      F2 = 1000000.0 * r;
      F3 = -(3000000.0 * r) * r;
      break;
    default:  // gravity toward the earth's centre, microgals: -1e6 dW/dr
      F2 = -2000000.0 * r;
      F3 = -(3000000.0 * r) * r;
      break;
  }
}

}  // namespace

void stationCoefficients(const double& latitudeDeg, const double& longitudeDeg,
                         const std::int32_t& tideType, const double& azimuthDeg,
                         StationCoefficients& coefficients) {
  StationGeometry g{};
  stationGeometry(latitudeDeg, longitudeDeg, azimuthDeg, g);
  coefficientsFor(g, tideType, coefficients.C);
}

void synthesizeTide(const double& latitudeDeg, const double& longitudeDeg,
                    const double& heightMetres, const std::int32_t& tideType,
                    const double& azimuthDeg, const std::int32_t& stepCount,
                    const EphemerisTable& ephemerisTable, SynthesisTable& synthesisTable,
                    double& geocentricDistance) {
  const auto n = static_cast<std::size_t>(stepCount < 1 ? 0 : stepCount);
  synthesizeTideSteps(latitudeDeg, longitudeDeg, heightMetres, tideType, azimuthDeg,
                      std::span(ephemerisTable).first(n), std::span(synthesisTable).first(n),
                      geocentricDistance);
}

namespace {

// Term j of a step is field j times its weighted coefficient; the sums run left to right, the
// degree-2 terms first: a fixed order, so the total is one binary value whatever the compiler.
inline void synthesizeStep(const EphemerisTerms& E, const double (&W)[12], TideSynthesis& out) {
  out.term[0] = E.d2m0 * W[0];
  out.term[1] = E.d2m1c * W[1];
  out.term[2] = E.d2m1s * W[2];
  out.term[3] = E.d2m2c * W[3];
  out.term[4] = E.d2m2s * W[4];
  out.term[5] = E.d3m0 * W[5];
  out.term[6] = E.d3m1c * W[6];
  out.term[7] = E.d3m1s * W[7];
  out.term[8] = E.d3m2c * W[8];
  out.term[9] = E.d3m2s * W[9];
  out.term[10] = E.d3m3c * W[10];
  out.term[11] = E.d3m3s * W[11];
  out.degree2Sum = out.term[0] + out.term[1] + out.term[2] + out.term[3] + out.term[4];
  out.total = out.degree2Sum + out.term[5] + out.term[6] + out.term[7] + out.term[8] + out.term[9] +
              out.term[10] + out.term[11];
}

// The station's distance from the earth's centre: the ellipsoid's radius at this latitude plus
// the height.
double geocentricDistanceOf(const StationGeometry& g, const double& heightMetres) {
  return 100.0 * heightMetres + (1.0 - static_cast<double>(FLATTENING) * g.ss) * EQUATORIAL_RADIUS;
}

// The coefficients times their scale factors, each degree weighted.
void weightedCoefficients(const StationGeometry& g, const std::int32_t& tideType,
                          const DegreeWeights& weights, const double& r, double (&W)[12]) {
  double C[12];
  coefficientsFor(g, tideType, C);
  double P[12];
  potentialFunctions(g, P);
  double F2 = 0.0;
  double F3 = 0.0;
  scaleFactors(tideType, r, F2, F3);
  for (std::size_t j = 0; j < 12; ++j) {
    const std::size_t n = j < 5 ? 0 : 1;
    const double weighted = weights.typeWeight[n] * C[j] + weights.potentialWeight[n] * P[j];
    W[j] = weighted * (n == 0 ? F2 : F3);
  }
}

}  // namespace

void synthesizeTideSteps(const double& latitudeDeg, const double& longitudeDeg,
                         const double& heightMetres, const std::int32_t& tideType,
                         const double& azimuthDeg, std::span<const EphemerisTerms> ephemeris,
                         std::span<TideSynthesis> synthesis, double& geocentricDistance) {
  StationGeometry g{};
  stationGeometry(latitudeDeg, longitudeDeg, azimuthDeg, g);
  geocentricDistance = geocentricDistanceOf(g, heightMetres);
  if (ephemeris.empty()) return;

  double C[12];
  coefficientsFor(g, tideType, C);
  double F2 = 0.0;
  double F3 = 0.0;
  scaleFactors(tideType, geocentricDistance, F2, F3);
  double W[12];
  for (std::size_t j = 0; j < 5; ++j) W[j] = C[j] * F2;
  for (std::size_t j = 5; j < 12; ++j) W[j] = C[j] * F3;

  for (std::size_t i = 0; i < ephemeris.size(); ++i) synthesizeStep(ephemeris[i], W, synthesis[i]);
}

void synthesizeWeightedTideSteps(const double& latitudeDeg, const double& longitudeDeg,
                                 const double& heightMetres, const std::int32_t& tideType,
                                 const double& azimuthDeg, const DegreeWeights& weights,
                                 std::span<const EphemerisTerms> ephemeris,
                                 std::span<TideSynthesis> synthesis, double& geocentricDistance) {
  StationGeometry g{};
  stationGeometry(latitudeDeg, longitudeDeg, azimuthDeg, g);
  geocentricDistance = geocentricDistanceOf(g, heightMetres);
  if (ephemeris.empty()) return;
  double W[12];
  weightedCoefficients(g, tideType, weights, geocentricDistance, W);
  for (std::size_t i = 0; i < ephemeris.size(); ++i) synthesizeStep(ephemeris[i], W, synthesis[i]);
}

void weightedTideTotals(const double& latitudeDeg, const double& longitudeDeg,
                        const double& heightMetres, const std::int32_t& tideType,
                        const double& azimuthDeg, const DegreeWeights& weights,
                        std::span<const EphemerisTerms> ephemeris, std::span<double> totals,
                        double& geocentricDistance) {
  StationGeometry g{};
  stationGeometry(latitudeDeg, longitudeDeg, azimuthDeg, g);
  geocentricDistance = geocentricDistanceOf(g, heightMetres);
  if (ephemeris.empty()) return;
  double W[12];
  weightedCoefficients(g, tideType, weights, geocentricDistance, W);
  for (std::size_t i = 0; i < ephemeris.size(); ++i) {
    TideSynthesis step{};
    synthesizeStep(ephemeris[i], W, step);
    totals[i] = step.total;
  }
}

}  // namespace tidegen
