// Sun and Moon from mean-element series (the largest periodic terms of the Moon's longitude,
// latitude and parallax; a two-term equation of centre for the Sun) and the potential terms.
#include "tidegen/ephemeris.h"

#include <cmath>
#include <cstddef>

#include "tidegen/tide_constants.h"

namespace tidegen {

namespace {

// 42 seconds, in Julian centuries, added to the Greenwich time given.
constexpr double TIME_OFFSET = 1.3308996881892159e-8;

// The series coefficients, the parallax divisor, the solar distance constants and the two
// gravitational parameters are held in single precision and widened when used: the arithmetic is
// double, but each constant carries the binary value of its single-precision number (0.10976F is
// 0.10976000130...), which sets the last digits of the tide values.

// Moon's ecliptic longitude (radians), rows in the order they are summed.
constexpr float LONGITUDE_COEFFS[13] = {0.10976F, -0.02224F, 0.01149F, 0.00373F, -0.00324F,
                                        -0.002F,  -0.00103F, -0.001F,  0.00093F, -0.0008F,
                                        0.00072F, -0.00061F, -0.00053F};
// Moon's ecliptic latitude (radians).
constexpr float LATITUDE_COEFFS[7] = {0.0895F,  0.0049F,   -0.00485F, -0.00303F,
                                      0.00097F, -0.00081F, 0.00057F};
// Moon's horizontal parallax (arcseconds): the constant, then the rows.
constexpr float PARALLAX_CONSTANT = 3422.45F;
constexpr float PARALLAX_COEFFS[13] = {186.54F, 34.31F, 28.23F, 10.17F, 3.09F, 1.92F, 1.44F,
                                       1.15F,   -0.98F, -0.95F, -0.71F, 0.62F, 0.6F};
// Parallax in arcseconds over reciprocal distance in cm^-1.
constexpr float PARALLAX_DIVISOR = 1.31559e14F;
constexpr float SUN_DISTANCE_TERM = 0.00028F;
constexpr float SUN_RECIPROCAL_DISTANCE = 6.68449e-14F;  // 1 / astronomical unit, cm^-1
constexpr float MOON_GM = 4.90287e18F;                   // cm^3 s^-2
constexpr float SUN_GM = 1.32718e26F;                    // cm^3 s^-2

// Sine and cosine of one angle; the compiler evaluates the pair in one combined call.
inline void sinCos(double angle, double& sine, double& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

}  // namespace

void timeArgument(const double& startHours, const std::int32_t& dayOfYear,
                  const std::int32_t& yearsSince1900, const double& intervalHours, double& T0,
                  double& dT) {
  // Leap days since 1900 without the century rule (right for 1901 to 2099); the division
  // truncates toward zero, so 1900 itself counts none.
  const std::int32_t leap = (yearsSince1900 - 1) / 4;
  // Days from 1900 January 0.5, added in this order.
  const double days = (((365.0 * yearsSince1900 - 0.5) + dayOfYear) + leap) + startHours / 24.0;
  T0 = (days / 36525.0 + TIME_OFFSET) - (intervalHours / 24.0) / 36525.0;
  dT = (intervalHours / 36525.0) / 24.0;
}

void computeEphemeris(const double& startHours, const std::int32_t& dayOfYear,
                      const std::int32_t& yearsSince1900, const std::int32_t& stepCount,
                      const double& intervalHours, EphemerisTable& ephemerisTable) {
  double T = 0.0;
  double dT = 0.0;
  timeArgument(startHours, dayOfYear, yearsSince1900, intervalHours, T, dT);

  // Obliquity and eccentricity change too slowly to matter within a run: taken once, at T0.
  const double obliquity = (23.45229 - 0.01301 * T) / DEGREES_PER_RADIAN;
  double sinObl = 0.0;
  double cosObl = 0.0;
  sinCos(obliquity, sinObl, cosObl);
  const double e = 0.01675104 - 4.18e-5 * T;
  const double twoE = e + e;
  const double e2Term = (1.25 * e) * e;
  if (stepCount < 1) return;

  for (std::int32_t k = 1; k <= stepCount; ++k) {
    // The time argument advances by addition, one interval per instant.
    T = T + dT;
    const double T2 = T * T;
    const double T3 = T * (T * T);

    // Mean elements: Moon, Sun, lunar perigee, lunar node, solar perigee.
    const double s = ((481267.88314 * T + 270.43416) - 0.00113 * T2) / DEGREES_PER_RADIAN;
    const double h = ((36000.76892 * T + 279.69668) + 0.0003 * T2) / DEGREES_PER_RADIAN;
    const double p =
        (((4069.03403 * T + 334.32956) - 0.01032 * T2) - 1e-5 * T3) / DEGREES_PER_RADIAN;
    const double N = ((259.18328 - 1934.14201 * T) + 0.00208 * T2) / DEGREES_PER_RADIAN;
    const double p1 = ((1.71918 * T + 281.22083) + 0.00045 * T2) / DEGREES_PER_RADIAN;

    // Fundamental arguments: elongation, Moon's and Sun's mean anomalies, argument of latitude.
    // Multiples are built by repeated addition in the order the series are written (the last
    // bits of the tide values depend on it); 3l, 4D and 2l' are products.
    const double D = s - h;
    const double l = s - p;
    const double F = s - N;
    const double lp = h - p1;

    double sinL, cosL, sinLm2D, cosLm2D, sin2D, cos2D, sin2L, cos2L, sinLp, cosLp;
    double sinLLp2D, cosLLp2D, sinLp2D, cosLp2D, sinLmLp, cosLmLp, sinD, cosD, sinLLp, cosLLp;
    double sinLpl2D, cosLpl2D, sin2Lp, cos2Lp;
    sinCos(l, sinL, cosL);
    sinCos((l - D) - D, sinLm2D, cosLm2D);
    sinCos(D + D, sin2D, cos2D);
    sinCos(l + l, sin2L, cos2L);
    sinCos(lp, sinLp, cosLp);
    sinCos(((l + lp) - D) - D, sinLLp2D, cosLLp2D);
    sinCos((l + D) + D, sinLpl2D, cosLpl2D);
    sinCos((lp - D) - D, sinLp2D, cosLp2D);
    sinCos(l - lp, sinLmLp, cosLmLp);
    sinCos(D, sinD, cosD);
    sinCos(l + lp, sinLLp, cosLLp);
    sinCos(lp * 2.0, sin2Lp, cos2Lp);

    const double longitudeSines[13] = {
        sinL,     sinLm2D,  sin2D,   sin2L,   sinLp, std::sin(F + F), std::sin((((l + l) - D) - D)),
        sinLLp2D, sinLpl2D, sinLp2D, sinLmLp, sinD,  sinLLp};
    double longitudeSum = 0.0;
    for (std::size_t row = 0; row < 13; ++row) {
      longitudeSum += static_cast<double>(LONGITUDE_COEFFS[row]) * longitudeSines[row];
    }
    const double moonLongitude = s + longitudeSum;

    const double latitudeSines[7] = {std::sin(F),
                                     std::sin(l + F),
                                     std::sin(F - l),
                                     std::sin((F - D) - D),
                                     std::sin(((D - l) + F) + D),
                                     std::sin(((l + F) - D) - D),
                                     std::sin((F + D) + D)};
    double moonLatitude = 0.0;
    for (std::size_t row = 0; row < 7; ++row) {
      moonLatitude += static_cast<double>(LATITUDE_COEFFS[row]) * latitudeSines[row];
    }

    const double parallaxCosines[13] = {cosL,
                                        cosLm2D,
                                        cos2D,
                                        cos2L,
                                        cosLpl2D,
                                        cosLp2D,
                                        cosLLp2D,
                                        cosLmLp,
                                        cosD,
                                        cosLLp,
                                        std::cos((l - F) - F),
                                        std::cos(3.0 * l),
                                        std::cos(l - D * 4.0)};
    double parallax = static_cast<double>(PARALLAX_COEFFS[0]) * parallaxCosines[0] +
                      static_cast<double>(PARALLAX_CONSTANT);
    for (std::size_t row = 1; row < 13; ++row) {
      parallax += static_cast<double>(PARALLAX_COEFFS[row]) * parallaxCosines[row];
    }

    // The Sun's true longitude by the equation of centre; its latitude is taken as zero.
    const double sunLongitude = (twoE * sinLp + e2Term * sin2Lp) + h;

    // Reciprocal distances (cm^-1) and gravitational parameter over distance cubed (s^-2).
    const double moonRho = parallax / static_cast<double>(PARALLAX_DIVISOR);
    const double Km = ((static_cast<double>(MOON_GM) * moonRho) * moonRho) * moonRho;
    const double sunRho = ((e * cosLp + 1.0) + static_cast<double>(SUN_DISTANCE_TERM) * cos2Lp) *
                          static_cast<double>(SUN_RECIPROCAL_DISTANCE);
    const double Ks = ((static_cast<double>(SUN_GM) * sunRho) * sunRho) * sunRho;
    const double Qm = Km * moonRho;

    // Ecliptic to equatorial: declinations (as sine and cosine) and right ascensions.
    double sinLs, cosLs, sinLm, cosLm, sinBm, cosBm;
    sinCos(sunLongitude, sinLs, cosLs);
    sinCos(moonLongitude, sinLm, cosLm);
    sinCos(moonLatitude, sinBm, cosBm);
    const double sds = sinObl * sinLs;
    const double cds = std::sqrt(1.0 - sds * sds);
    const double sunRA = std::atan2(sinLs * cosObl, cosLs);
    const double sdm = cosObl * sinBm + (sinObl * cosBm) * sinLm;
    const double cdm = std::sqrt(1.0 - sdm * sdm);
    const double moonRA = std::atan2((cosObl * cosBm) * sinLm - sinBm * sinObl, cosBm * cosLm);

    // Greenwich angle of the instant, unreduced: the elapsed hours are a product, not a sum.
    const double theta =
        ((static_cast<double>(k - 1) * intervalHours + (startHours - 12.0)) * 15.0) /
            DEGREES_PER_RADIAN +
        h;

    // Hour-angle arguments (negatives of the Greenwich hour angles) and their multiples.
    double sinHs, cosHs, sinHm, cosHm;
    sinCos(sunRA - theta, sinHs, cosHs);
    sinCos(moonRA - theta, sinHm, cosHm);
    const double cos2Hs = cosHs * cosHs - sinHs * sinHs;
    const double sin2Hs = (sinHs + sinHs) * cosHs;
    const double cos2Hm = cosHm * cosHm - sinHm * sinHm;
    const double sin2Hm = (sinHm + sinHm) * cosHm;
    const double cos3Hm = (4.0 * cosHm * cosHm - 3.0) * cosHm;
    const double sin3Hm = (3.0 - 4.0 * sinHm * sinHm) * sinHm;

    EphemerisTerms& terms = ephemerisTable[static_cast<std::size_t>(k - 1)];
    terms.d2m0 = ((3.0 * sds * sds - 1.0) * Ks + (3.0 * sdm * sdm - 1.0) * Km) * 0.25;
    const double sunOrder1 = ((3.0 * Ks) * cds) * sds;
    const double moonOrder1 = ((3.0 * Km) * cdm) * sdm;
    terms.d2m1c = sunOrder1 * cosHs + moonOrder1 * cosHm;
    terms.d2m1s = sunOrder1 * sinHs + moonOrder1 * sinHm;
    const double moonOrder2 = (0.75 * Km) * (cdm * cdm);
    const double sunOrder2 = (0.75 * Ks) * (cds * cds);
    terms.d2m2c = moonOrder2 * cos2Hm + sunOrder2 * cos2Hs;
    terms.d2m2s = moonOrder2 * sin2Hm + sunOrder2 * sin2Hs;
    terms.d3m0 = ((0.25 * Qm) * sdm) * (5.0 * (sdm * sdm) - 3.0);
    const double moon3Order1 = ((0.375 * Qm) * cdm) * (5.0 * (sdm * sdm) - 1.0);
    terms.d3m1c = moon3Order1 * cosHm;
    terms.d3m1s = moon3Order1 * sinHm;
    const double moon3Order2 = ((3.75 * Qm) * (cdm * cdm)) * sdm;
    terms.d3m2c = moon3Order2 * cos2Hm;
    terms.d3m2s = moon3Order2 * sin2Hm;
    const double moon3Order3 = (0.625 * Qm) * (cdm * (cdm * cdm));
    terms.d3m3c = moon3Order3 * cos3Hm;
    terms.d3m3s = moon3Order3 * sin3Hm;
  }
}

}  // namespace tidegen
