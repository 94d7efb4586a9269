// Sun and Moon from mean-element series (the largest periodic terms of the Moon's longitude,
// latitude and parallax; a two-term equation of centre for the Sun) and the potential terms.
#include "tidegen/tide/ephemeris.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "cmdline/worker_threads.h"
#include "tidegen/tide/tide_constants.h"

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

// The obliquity of the ecliptic and the eccentricity of the Earth's orbit change too slowly to
// matter within a run: they are taken once, at T0.
struct SlowElements {
  double sinObl, cosObl;  // obliquity of the ecliptic
  double e;               // eccentricity of the Earth's orbit
  double twoE, e2Term;    // the equation-of-centre factors 2e and (5/4) e^2
};

void slowElements(const double& T0, SlowElements& slow) {
  const double obliquity = (23.45229 - 0.01301 * T0) / DEGREES_PER_RADIAN;
  sinCos(obliquity, slow.sinObl, slow.cosObl);
  slow.e = 0.01675104 - 4.18e-5 * T0;
  slow.twoE = slow.e + slow.e;
  slow.e2Term = (1.25 * slow.e) * slow.e;
}

// Mean longitudes (radians) of the Moon (s), the Sun (h), the lunar perigee (p), the lunar node
// (N) and the solar perigee (p1) at T.
struct MeanElements {
  double s, h, p, N, p1;
};

void meanElements(const double& T, MeanElements& mean) {
  const double T2 = T * T;
  const double T3 = T * (T * T);
  mean.s = ((481267.88314 * T + 270.43416) - 0.00113 * T2) / DEGREES_PER_RADIAN;
  mean.h = ((36000.76892 * T + 279.69668) + 0.0003 * T2) / DEGREES_PER_RADIAN;
  mean.p = (((4069.03403 * T + 334.32956) - 0.01032 * T2) - 1e-5 * T3) / DEGREES_PER_RADIAN;
  mean.N = ((259.18328 - 1934.14201 * T) + 0.00208 * T2) / DEGREES_PER_RADIAN;
  mean.p1 = ((1.71918 * T + 281.22083) + 0.00045 * T2) / DEGREES_PER_RADIAN;
}

// The fundamental arguments and the sines and cosines that both a lunar series and the Sun use,
// each pair from one combined evaluation.
struct SeriesArguments {
  double D, l, F, lp;  // elongation, Moon's and Sun's mean anomalies, argument of latitude
  double sinL, cosL, sinLm2D, cosLm2D, sin2D, cos2D, sin2L, cos2L, sinLp, cosLp;
  double sinLLp2D, cosLLp2D, sinLp2D, cosLp2D, sinLmLp, cosLmLp, sinD, cosD, sinLLp, cosLLp;
  double sinLpl2D, cosLpl2D, sin2Lp, cos2Lp;
};

// Multiples are built by repeated addition in the order the series are written, and 3l, 4D and
// 2l' are products: each argument is one fixed chain of double operations.
void seriesArguments(const MeanElements& mean, SeriesArguments& a) {
  a.D = mean.s - mean.h;
  a.l = mean.s - mean.p;
  a.F = mean.s - mean.N;
  a.lp = mean.h - mean.p1;
  const double D = a.D, l = a.l, lp = a.lp;
  sinCos(l, a.sinL, a.cosL);
  sinCos((l - D) - D, a.sinLm2D, a.cosLm2D);
  sinCos(D + D, a.sin2D, a.cos2D);
  sinCos(l + l, a.sin2L, a.cos2L);
  sinCos(lp, a.sinLp, a.cosLp);
  sinCos(((l + lp) - D) - D, a.sinLLp2D, a.cosLLp2D);
  sinCos((l + D) + D, a.sinLpl2D, a.cosLpl2D);
  sinCos((lp - D) - D, a.sinLp2D, a.cosLp2D);
  sinCos(l - lp, a.sinLmLp, a.cosLmLp);
  sinCos(D, a.sinD, a.cosD);
  sinCos(l + lp, a.sinLLp, a.cosLLp);
  sinCos(lp * 2.0, a.sin2Lp, a.cos2Lp);
}

// The Moon's ecliptic longitude and latitude (radians) and the reciprocal of its distance
// (cm^-1), from its series; the Sun's true longitude and reciprocal distance.
struct EclipticPositions {
  double moonLongitude, moonLatitude, moonRho;
  double sunLongitude, sunRho;
};

// Each series is summed from its first row to its last.
void moonSeries(const double& meanMoon, const SeriesArguments& a, EclipticPositions& ecliptic) {
  const double D = a.D, l = a.l, F = a.F;
  const double longitudeSines[13] = {a.sinL,
                                     a.sinLm2D,
                                     a.sin2D,
                                     a.sin2L,
                                     a.sinLp,
                                     std::sin(F + F),
                                     std::sin((((l + l) - D) - D)),
                                     a.sinLLp2D,
                                     a.sinLpl2D,
                                     a.sinLp2D,
                                     a.sinLmLp,
                                     a.sinD,
                                     a.sinLLp};
  double longitudeSum = 0.0;
  for (std::size_t row = 0; row < 13; ++row) {
    longitudeSum += static_cast<double>(LONGITUDE_COEFFS[row]) * longitudeSines[row];
  }
  ecliptic.moonLongitude = meanMoon + longitudeSum;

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
  ecliptic.moonLatitude = moonLatitude;

  const double parallaxCosines[13] = {a.cosL,
                                      a.cosLm2D,
                                      a.cos2D,
                                      a.cos2L,
                                      a.cosLpl2D,
                                      a.cosLp2D,
                                      a.cosLLp2D,
                                      a.cosLmLp,
                                      a.cosD,
                                      a.cosLLp,
                                      std::cos((l - F) - F),
                                      std::cos(3.0 * l),
                                      std::cos(l - D * 4.0)};
  double parallax = static_cast<double>(PARALLAX_COEFFS[0]) * parallaxCosines[0] +
                    static_cast<double>(PARALLAX_CONSTANT);
  for (std::size_t row = 1; row < 13; ++row) {
    parallax += static_cast<double>(PARALLAX_COEFFS[row]) * parallaxCosines[row];
  }
  ecliptic.moonRho = parallax / static_cast<double>(PARALLAX_DIVISOR);
}

// The Sun's true longitude by the equation of centre (its latitude is taken as zero) and its
// reciprocal distance from the eccentricity.
void sunSeries(const double& meanSun, const SlowElements& slow, const SeriesArguments& a,
               EclipticPositions& ecliptic) {
  ecliptic.sunLongitude = (slow.twoE * a.sinLp + slow.e2Term * a.sin2Lp) + meanSun;
  ecliptic.sunRho = ((slow.e * a.cosLp + 1.0) + static_cast<double>(SUN_DISTANCE_TERM) * a.cos2Lp) *
                    static_cast<double>(SUN_RECIPROCAL_DISTANCE);
}

// Declinations (as sine and cosine) and right ascensions (radians) of both bodies.
struct EquatorialCoordinates {
  double sds, cds, sunRA;
  double sdm, cdm, moonRA;
};

void equatorialCoordinates(const SlowElements& slow, const EclipticPositions& ecliptic,
                           EquatorialCoordinates& equatorial) {
  const double sinObl = slow.sinObl, cosObl = slow.cosObl;
  double sinLs, cosLs, sinLm, cosLm, sinBm, cosBm;
  sinCos(ecliptic.sunLongitude, sinLs, cosLs);
  sinCos(ecliptic.moonLongitude, sinLm, cosLm);
  sinCos(ecliptic.moonLatitude, sinBm, cosBm);
  equatorial.sds = sinObl * sinLs;
  equatorial.cds = std::sqrt(1.0 - equatorial.sds * equatorial.sds);
  equatorial.sunRA = std::atan2(sinLs * cosObl, cosLs);
  equatorial.sdm = cosObl * sinBm + (sinObl * cosBm) * sinLm;
  equatorial.cdm = std::sqrt(1.0 - equatorial.sdm * equatorial.sdm);
  equatorial.moonRA = std::atan2((cosObl * cosBm) * sinLm - sinBm * sinObl, cosBm * cosLm);
}

// Cosines and sines of the hour-angle arguments (negatives of the Greenwich hour angles) and of
// their multiples: twice for both bodies, three times for the Moon.
struct HourAngles {
  double cosHs, sinHs, cos2Hs, sin2Hs;
  double cosHm, sinHm, cos2Hm, sin2Hm, cos3Hm, sin3Hm;
};

void hourAngles(const double& theta, const EquatorialCoordinates& equatorial, HourAngles& H) {
  sinCos(equatorial.sunRA - theta, H.sinHs, H.cosHs);
  sinCos(equatorial.moonRA - theta, H.sinHm, H.cosHm);
  H.cos2Hs = H.cosHs * H.cosHs - H.sinHs * H.sinHs;
  H.sin2Hs = (H.sinHs + H.sinHs) * H.cosHs;
  H.cos2Hm = H.cosHm * H.cosHm - H.sinHm * H.sinHm;
  H.sin2Hm = (H.sinHm + H.sinHm) * H.cosHm;
  H.cos3Hm = (4.0 * H.cosHm * H.cosHm - 3.0) * H.cosHm;
  H.sin3Hm = (3.0 - 4.0 * H.sinHm * H.sinHm) * H.sinHm;
}

// The twelve terms from the bodies' strengths (gravitational parameter over distance cubed, s^-2)
// and their declinations and hour angles; the degree-3 terms carry the Moon alone.
void potentialTerms(const EclipticPositions& ecliptic, const EquatorialCoordinates& equatorial,
                    const HourAngles& H, EphemerisTerms& terms) {
  const double moonRho = ecliptic.moonRho;
  const double sunRho = ecliptic.sunRho;
  const double Km = ((static_cast<double>(MOON_GM) * moonRho) * moonRho) * moonRho;
  const double Ks = ((static_cast<double>(SUN_GM) * sunRho) * sunRho) * sunRho;
  const double Qm = Km * moonRho;
  const double sds = equatorial.sds, cds = equatorial.cds;
  const double sdm = equatorial.sdm, cdm = equatorial.cdm;

  terms.d2m0 = ((3.0 * sds * sds - 1.0) * Ks + (3.0 * sdm * sdm - 1.0) * Km) * 0.25;
  const double sunOrder1 = ((3.0 * Ks) * cds) * sds;
  const double moonOrder1 = ((3.0 * Km) * cdm) * sdm;
  terms.d2m1c = sunOrder1 * H.cosHs + moonOrder1 * H.cosHm;
  terms.d2m1s = sunOrder1 * H.sinHs + moonOrder1 * H.sinHm;
  const double moonOrder2 = (0.75 * Km) * (cdm * cdm);
  const double sunOrder2 = (0.75 * Ks) * (cds * cds);
  terms.d2m2c = moonOrder2 * H.cos2Hm + sunOrder2 * H.cos2Hs;
  terms.d2m2s = moonOrder2 * H.sin2Hm + sunOrder2 * H.sin2Hs;
  terms.d3m0 = ((0.25 * Qm) * sdm) * (5.0 * (sdm * sdm) - 3.0);
  const double moon3Order1 = ((0.375 * Qm) * cdm) * (5.0 * (sdm * sdm) - 1.0);
  terms.d3m1c = moon3Order1 * H.cosHm;
  terms.d3m1s = moon3Order1 * H.sinHm;
  const double moon3Order2 = ((3.75 * Qm) * (cdm * cdm)) * sdm;
  terms.d3m2c = moon3Order2 * H.cos2Hm;
  terms.d3m2s = moon3Order2 * H.sin2Hm;
  const double moon3Order3 = (0.625 * Qm) * (cdm * (cdm * cdm));
  terms.d3m3c = moon3Order3 * H.cos3Hm;
  terms.d3m3s = moon3Order3 * H.sin3Hm;
}

// The terms of one instant: its time argument T and its hours from noon of the start's day, which
// with the Sun's mean longitude give the Greenwich angle of the instant, unreduced (the elapsed
// hours are a product or an exact quotient, never a sum).
void termsOfInstant(const double& T, const double& hoursFromNoon, const SlowElements& slow,
                    EphemerisTerms& terms) {
  MeanElements mean{};
  meanElements(T, mean);
  SeriesArguments arguments{};
  seriesArguments(mean, arguments);
  EclipticPositions ecliptic{};
  moonSeries(mean.s, arguments, ecliptic);
  sunSeries(mean.h, slow, arguments, ecliptic);
  EquatorialCoordinates equatorial{};
  equatorialCoordinates(slow, ecliptic, equatorial);
  const double theta = (hoursFromNoon * 15.0) / DEGREES_PER_RADIAN + mean.h;
  HourAngles H{};
  hourAngles(theta, equatorial, H);
  potentialTerms(ecliptic, equatorial, H, terms);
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
  if (stepCount < 1) return;
  computeEphemerisSteps(startHours, dayOfYear, yearsSince1900, intervalHours, 1, T,
                        std::span(ephemerisTable).first(static_cast<std::size_t>(stepCount)));
}

void computeEphemerisOnWorkers(const double& startHours, const std::int32_t& dayOfYear,
                               const std::int32_t& yearsSince1900, const std::int32_t& stepCount,
                               const double& intervalHours, const std::int32_t& workers,
                               EphemerisTable& ephemerisTable) {
  double T = 0.0;
  double dT = 0.0;
  timeArgument(startHours, dayOfYear, yearsSince1900, intervalHours, T, dT);
  if (stepCount < 1) return;
  // A block shorter than this costs more to hand to a thread than its astronomy takes.
  constexpr std::int32_t LEAST_BLOCK_STEPS = 2048;
  const std::int32_t blocks =
      std::clamp(std::min(workers, stepCount / LEAST_BLOCK_STEPS), 1, MAX_EPHEMERIS_WORKERS);
  // Block b holds steps first[b] + 1 to first[b + 1]; startT[b] is the time argument before it.
  std::array<std::int32_t, MAX_EPHEMERIS_WORKERS + 1> first{};
  std::array<double, MAX_EPHEMERIS_WORKERS> startT{};
  for (std::int32_t b = 0; b < blocks; ++b) {
    first[static_cast<std::size_t>(b)] =
        static_cast<std::int32_t>(static_cast<std::int64_t>(stepCount) * b / blocks);
  }
  first[static_cast<std::size_t>(blocks)] = stepCount;
  for (std::int32_t b = 0; b < blocks; ++b) {
    startT[static_cast<std::size_t>(b)] = T;
    const auto at = static_cast<std::size_t>(b);
    advanceTimeArgument(dT, first[at + 1] - first[at], T);
  }
  const auto block = [&](const std::size_t b) {
    double blockT = startT[b];
    computeEphemerisSteps(startHours, dayOfYear, yearsSince1900, intervalHours, first[b] + 1,
                          blockT,
                          std::span(ephemerisTable)
                              .subspan(static_cast<std::size_t>(first[b]),
                                       static_cast<std::size_t>(first[b + 1] - first[b])));
  };
  cmdline::shareTasks<MAX_EPHEMERIS_WORKERS>(static_cast<std::size_t>(blocks),
                                             static_cast<std::size_t>(blocks),
                                             [&](std::size_t b, std::size_t) { block(b); });
}

void computeEphemerisSteps(const double& startHours, const std::int32_t& dayOfYear,
                           const std::int32_t& yearsSince1900, const double& intervalHours,
                           const std::int64_t& firstStep, double& T,
                           std::span<EphemerisTerms> records) {
  double T0 = 0.0;
  double dT = 0.0;
  timeArgument(startHours, dayOfYear, yearsSince1900, intervalHours, T0, dT);
  SlowElements slow{};
  slowElements(T0, slow);

  std::int64_t k = firstStep;
  for (EphemerisTerms& terms : records) {
    // The time argument advances by addition, one interval per instant.
    T = T + dT;
    // Hours from noon of the start's day, (k - 1) intervals formed by multiplication.
    const double hoursFromNoon = static_cast<double>(k - 1) * intervalHours + (startHours - 12.0);
    termsOfInstant(T, hoursFromNoon, slow, terms);
    ++k;
  }
}

void computeExactEphemerisSteps(const double& startHours, const std::int32_t& dayOfYear,
                                const std::int32_t& yearsSince1900, const std::int64_t& stepSeconds,
                                const std::int64_t& firstStep, std::span<EphemerisTerms> records) {
  const double intervalHours = static_cast<double>(stepSeconds) / 3600.0;
  double T0 = 0.0;
  double dT = 0.0;
  timeArgument(startHours, dayOfYear, yearsSince1900, intervalHours, T0, dT);
  SlowElements slow{};
  slowElements(T0, slow);
  // The first instant's time argument, as timeArgument forms it before it steps back.
  const std::int32_t leap = (yearsSince1900 - 1) / 4;
  const double days = (((365.0 * yearsSince1900 - 0.5) + dayOfYear) + leap) + startHours / 24.0;
  const double T1 = days / 36525.0 + TIME_OFFSET;

  std::int64_t k = firstStep;
  for (EphemerisTerms& terms : records) {
    // Whole seconds from the start, exact as an integer; each step's arguments from them alone.
    const std::int64_t elapsed = (k - 1) * stepSeconds;
    const double T = T1 + (static_cast<double>(elapsed) / 86400.0) / 36525.0;
    const double elapsedHours = static_cast<double>(elapsed) / 3600.0;
    termsOfInstant(T, elapsedHours + (startHours - 12.0), slow, terms);
    ++k;
  }
}

void advanceTimeArgument(const double& dT, const std::int64_t& steps, double& T) {
  for (std::int64_t k = 0; k < steps; ++k) T = T + dT;
}

}  // namespace tidegen
