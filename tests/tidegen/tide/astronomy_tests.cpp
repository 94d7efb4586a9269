// The gravity tide against astronomy rather than against the code: a direct evaluation from the
// Astronomical Almanac's low-precision Sun and Moon, the equilibrium-tide amplitudes of the
// main tidal lines, and spring and neap tides at the lunar phases of January 2000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"

namespace tidegen {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180.0;

EphemerisTable ephemeris;
SynthesisTable synthesis;

// ---- The Sun and the Moon from the Almanac's low-precision formulas (section D and C) ----

struct Body {
  double rightAscension;  // radians
  double declination;     // radians
  double distance;        // cm
};

// n: days from J2000.0 (JD 2451545.0). Sun good to 0.01 degree, Moon to 0.3 degree in longitude,
// 0.2 degree in latitude and 0.003 degree in parallax.
void almanacSun(double n, Body& sun) {
  const double L = 280.460 + 0.9856474 * n;
  const double g = (357.528 + 0.9856003 * n) * RAD;
  const double lambda = (L + 1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * RAD;
  const double eps = (23.439 - 0.0000004 * n) * RAD;
  sun.rightAscension = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
  sun.declination = std::asin(std::sin(eps) * std::sin(lambda));
  sun.distance = (1.00014 - 0.01671 * std::cos(g) - 0.00014 * std::cos(2 * g)) * 1.495978707e13;
}

void almanacMoon(double n, Body& moon) {
  const double T = n / 36525.0;
  auto s = [](double deg) { return std::sin(deg * RAD); };
  auto c = [](double deg) { return std::cos(deg * RAD); };
  const double lambda =
      (218.32 + 481267.881 * T + 6.29 * s(135.0 + 477198.87 * T) - 1.27 * s(259.3 - 413335.36 * T) +
       0.66 * s(235.7 + 890534.22 * T) + 0.21 * s(269.9 + 954397.74 * T) -
       0.19 * s(357.5 + 35999.05 * T) - 0.11 * s(186.5 + 966404.03 * T)) *
      RAD;
  const double beta = (5.13 * s(93.3 + 483202.02 * T) + 0.28 * s(228.2 + 960400.89 * T) -
                       0.28 * s(318.3 + 6003.15 * T) - 0.17 * s(217.6 - 407332.21 * T)) *
                      RAD;
  const double parallax =
      (0.9508 + 0.0518 * c(135.0 + 477198.87 * T) + 0.0095 * c(259.3 - 413335.36 * T) +
       0.0078 * c(235.7 + 890534.22 * T) + 0.0028 * c(269.9 + 954397.74 * T)) *
      RAD;
  const double l = std::cos(beta) * std::cos(lambda);
  const double m = 0.9175 * std::cos(beta) * std::sin(lambda) - 0.3978 * std::sin(beta);
  const double nn = 0.3978 * std::cos(beta) * std::sin(lambda) + 0.9175 * std::sin(beta);
  moon.rightAscension = std::atan2(m, l);
  moon.declination = std::asin(nn);
  moon.distance = 6.37814e8 / std::sin(parallax);
}

// Gravity tide toward the earth's centre in microgals, -1e6 dW/dr, for a rigid earth, from the
// zenith distances: degree 2 of Moon and Sun, degree 3 of the Moon.
struct DirectGravity {
  double degree2;
  double degree3;
};

void directGravity(double n, double psi, double eastLongitude, double r, DirectGravity& g) {
  constexpr double GM_MOON = 4.9028e18;     // cm^3 s^-2
  constexpr double GM_SUN = 1.32712440e26;  // cm^3 s^-2
  const double gmstHours = 18.697374558 + 24.06570982441908 * n;
  const double localSidereal = (gmstHours * 15.0) * RAD + eastLongitude;
  Body sun{};
  Body moon{};
  almanacSun(n, sun);
  almanacMoon(n, moon);
  auto cosZenith = [&](const Body& b) {
    return std::sin(psi) * std::sin(b.declination) +
           std::cos(psi) * std::cos(b.declination) * std::cos(localSidereal - b.rightAscension);
  };
  const double xm = cosZenith(moon);
  const double xs = cosZenith(sun);
  const double p2m = 1.5 * xm * xm - 0.5;
  const double p2s = 1.5 * xs * xs - 0.5;
  const double p3m = 2.5 * xm * xm * xm - 1.5 * xm;
  g.degree2 = -1e6 * (2.0 * GM_MOON * r / std::pow(moon.distance, 3) * p2m +
                      2.0 * GM_SUN * r / std::pow(sun.distance, 3) * p2s);
  g.degree3 = -1e6 * 3.0 * GM_MOON * r * r / std::pow(moon.distance, 4) * p3m;
}

// Days from J2000.0 of a day of the year and hour of a year from 1901 to 2099.
double daysFromJ2000(int year, int dayOfYear, double hours) {
  const int y = year - 1;
  const int daysBeforeYear = 365 * (y - 1999) + (y / 4 - 1999 / 4);  // no century years inside
  return daysBeforeYear + (dayOfYear - 1) + hours / 24.0 - 0.5;
}

TEST(GravityTide, AgreesWithADirectEvaluationFromAlmanacPositions) {
  struct Station {
    double latitude, longitude;
  };
  // Equator, mid-latitudes both sides, high north; east and west longitudes.
  constexpr Station STATIONS[] = {{0.0, 0.0}, {45.0, -120.0}, {-33.9, 18.5}, {70.0, 25.0}};
  // 40 days at 3.25 h in two epochs: 1985 and 2017.
  constexpr int YEARS[] = {1985, 2017};
  constexpr std::int32_t STEPS = 300;
  constexpr double INTERVAL = 3.25;
  for (const int year : YEARS) {
    computeEphemeris(5.5, 40, year - 1900, STEPS, INTERVAL, ephemeris);
    for (const Station& st : STATIONS) {
      double r = 0.0;
      synthesizeTide(st.latitude, st.longitude, 0.0, 1, 0.0, STEPS, ephemeris, synthesis, r);
      const double phi = st.latitude * RAD;
      const double psi = std::atan(std::pow(1.0 - 1.0 / 298.257, 2) * std::tan(phi));
      double worst2 = 0.0;
      double worst3 = 0.0;
      double largest = 0.0;
      for (std::int32_t k = 1; k <= STEPS; ++k) {
        const double n = daysFromJ2000(year, 40, 5.5 + (k - 1) * INTERVAL);
        DirectGravity g{};
        directGravity(n, psi, st.longitude * RAD, r, g);
        const TideSynthesis& rec = synthesis[static_cast<std::size_t>(k - 1)];
        worst2 = std::max(worst2, std::abs(rec.degree2Sum - g.degree2));
        worst3 = std::max(worst3, std::abs((rec.total - rec.degree2Sum) - g.degree3));
        largest = std::max(largest, std::abs(g.degree2));
      }
      // The almanac's Moon is good to 0.3 degree in longitude and 0.3 % in distance: measured
      // up to 0.77 microgal of a tide of up to 180; limit 1.5 microgals. The Moon's degree-3 term
      // (up to 2 microgals) agrees to 0.027; limit 0.06 microgal.
      EXPECT_LT(worst2, 1.5) << year << " lat " << st.latitude;
      EXPECT_LT(worst3, 0.06) << year << " lat " << st.latitude;
      EXPECT_GT(largest, 80.0);
    }
  }
}

// ---- Equilibrium-tide lines ----

struct Line {
  const char* name;
  double degreesPerHour;
  double heightMetres;  // equilibrium amplitude (Doodson's constants as tabulated by Schwiderski)
  bool semidiurnal;
};
// The two largest semidiurnal and diurnal lines.
constexpr Line LINES[] = {
    {"M2", 28.9841042, 0.242334, true},
    {"S2", 30.0000000, 0.112841, true},
    {"K1", 15.0410686, 0.141565, false},
    {"O1", 13.9430356, 0.100514, false},
};
constexpr int N_CHECKED = 4;
// Fitted as well, so that they do not leak into the lines under test: N2, nu2, K2, P1, Q1, the
// long-period Mf, Mm and Ssa, and the degree-3 M3.
constexpr double OTHER_LINES[] = {28.4397295, 28.5125831, 30.0821373, 14.9589314, 13.3986609,
                                  1.0980331,  0.5443747,  0.0821373,  43.4761563};
constexpr int N_LINES = N_CHECKED + 9;
constexpr int N_UNKNOWNS = 1 + 2 * N_LINES;

// Least squares by normal equations, Gaussian elimination with partial pivoting; returns the
// amplitude of each line.
void fitAmplitudes(const double* series, int count, double hoursStep, double (&amp)[N_LINES]) {
  double freq[N_LINES];
  for (int i = 0; i < N_CHECKED; ++i) freq[i] = LINES[i].degreesPerHour * RAD;
  for (int i = N_CHECKED; i < N_LINES; ++i) freq[i] = OTHER_LINES[i - N_CHECKED] * RAD;
  static double A[N_UNKNOWNS][N_UNKNOWNS + 1];
  for (auto& row : A) std::fill(std::begin(row), std::end(row), 0.0);
  double basis[N_UNKNOWNS];
  for (int k = 0; k < count; ++k) {
    const double t = k * hoursStep;
    basis[0] = 1.0;
    for (int i = 0; i < N_LINES; ++i) {
      basis[1 + 2 * i] = std::cos(freq[i] * t);
      basis[2 + 2 * i] = std::sin(freq[i] * t);
    }
    for (int a = 0; a < N_UNKNOWNS; ++a) {
      for (int b = 0; b < N_UNKNOWNS; ++b) A[a][b] += basis[a] * basis[b];
      A[a][N_UNKNOWNS] += basis[a] * series[k];
    }
  }
  for (int col = 0; col < N_UNKNOWNS; ++col) {
    int pivot = col;
    for (int row = col + 1; row < N_UNKNOWNS; ++row) {
      if (std::abs(A[row][col]) > std::abs(A[pivot][col])) pivot = row;
    }
    std::swap(A[col], A[pivot]);
    for (int row = 0; row < N_UNKNOWNS; ++row) {
      if (row == col) continue;
      const double f = A[row][col] / A[col][col];
      for (int j = col; j <= N_UNKNOWNS; ++j) A[row][j] -= f * A[col][j];
    }
  }
  for (int i = 0; i < N_LINES; ++i) {
    const double a = A[1 + 2 * i][N_UNKNOWNS] / A[1 + 2 * i][1 + 2 * i];
    const double b = A[2 + 2 * i][N_UNKNOWNS] / A[2 + 2 * i][2 + 2 * i];
    amp[i] = std::hypot(a, b);
  }
}

TEST(GravityTide, MainLinesHaveTheirEquilibriumAmplitudes) {
  // One year of hourly values at 45 N, from 2001 April 10: the Moon's node is then near 90
  // degrees, where the 18.6-year modulation of the lunar lines is small. A year separates K1
  // from P1 and S2 from K2 (two frequency bins).
  constexpr std::int32_t STEPS = 8760;
  computeEphemeris(0.0, 100, 101, STEPS, 1.0, ephemeris);
  double r = 0.0;
  synthesizeTide(45.0, 10.0, 0.0, 1, 0.0, STEPS, ephemeris, synthesis, r);
  static double series[STEPS];
  for (int k = 0; k < STEPS; ++k) series[k] = synthesis[static_cast<std::size_t>(k)].total;
  double amp[N_LINES];
  fitAmplitudes(series, STEPS, 1.0, amp);

  // A rigid earth's gravity tide is 2 W / r, and W = g zeta (r / a)^2 at the station: each line
  // has 2 g zeta r / a^2 times cos^2 psi (semidiurnal) or sin 2 psi (diurnal), in cm s^-2.
  const double psi = 45.0 * RAD - 0.00337;
  const double g = 980.0;    // cm s^-2, the gravity the equilibrium heights are taken with
  const double a = 6.371e8;  // cm, mean earth radius
  double ratio[N_CHECKED];
  for (int i = 0; i < N_CHECKED; ++i) {
    const Line& line = LINES[i];
    const double latitudeFactor =
        line.semidiurnal ? std::cos(psi) * std::cos(psi) : std::sin(2.0 * psi);
    const double expected =
        1e6 * 2.0 * g * (line.heightMetres * 100.0) * r / (a * a) * latitudeFactor;
    ratio[i] = amp[i] / expected;
    // The heights are mean amplitudes; the node still scales the lunar diurnal lines by about
    // 2 % this year: measured M2 0.6 %, S2 0.4 %, K1 1.6 %, O1 2.2 %; limit 3 %.
    EXPECT_NEAR(ratio[i], 1.0, 0.03) << line.name << ": " << amp[i] << " microgals";
  }
  // The Sun's line against the Moon's, free of the earth's constants: measured 0.2 %; limit 1 %.
  EXPECT_NEAR(ratio[1] / ratio[0], 1.0, 0.01) << "S2 / M2 " << amp[1] / amp[0];
}

// ---- Spring and neap tides ----

// Largest minus smallest value over the 25 hours centred on an instant.
double rangeAround(const SynthesisTable& table, int centreIndex) {
  double lo = 1e300;
  double hi = -1e300;
  for (int k = centreIndex - 75; k <= centreIndex + 75; ++k) {
    lo = std::min(lo, table[static_cast<std::size_t>(k)].total);
    hi = std::max(hi, table[static_cast<std::size_t>(k)].total);
  }
  return hi - lo;
}

TEST(GravityTide, SpringTidesAtNewAndFullMoonNeapTidesAtTheQuarters) {
  // January 2000 at 10-minute steps from day 1, 0 h, on the equator, where the tide is almost
  // purely semidiurnal. New moon January 6 18:14 UT, first quarter 14 13:34, full moon 21 04:40,
  // last quarter 28 07:57.
  constexpr std::int32_t STEPS = 31 * 144;
  computeEphemeris(0.0, 1, 100, STEPS, 1.0 / 6.0, ephemeris);
  double r = 0.0;
  synthesizeTide(0.0, 0.0, 0.0, 1, 0.0, STEPS, ephemeris, synthesis, r);
  auto index = [](int day, int hour, int minute) {
    return (day - 1) * 144 + hour * 6 + minute / 10;
  };
  const double newMoon = rangeAround(synthesis, index(6, 18, 14));
  const double firstQuarter = rangeAround(synthesis, index(14, 13, 34));
  const double fullMoon = rangeAround(synthesis, index(21, 4, 40));
  const double lastQuarter = rangeAround(synthesis, index(28, 7, 57));
  // Sun and Moon add at syzygy and oppose at quadrature: (M2 + S2) / (M2 - S2) is 2.7 for the
  // mean lines; the Moon's distance and declination change it (perigee was January 19).
  // Measured ratios 1.8 to 3.1; limit 1.6.
  EXPECT_GT(newMoon, 1.6 * firstQuarter);
  EXPECT_GT(newMoon, 1.6 * lastQuarter);
  EXPECT_GT(fullMoon, 1.6 * firstQuarter);
  EXPECT_GT(fullMoon, 1.6 * lastQuarter);
  // A rigid earth's daily gravity range on the equator at spring tide: near 2 (M2 + S2), that is
  // 2 x 0.355 m x 2 g r / a^2 = 220 microgals (measured 249 with the Moon near perigee).
  EXPECT_GT(fullMoon, 180.0);
  EXPECT_LT(fullMoon, 300.0);
}

}  // namespace
}  // namespace tidegen
