// tidegen's gravity tide (type 1) against astronomical facts over the whole year 2024 at hourly
// steps: the periods of the dominant tidal constituents, spring tides at new and full moon and
// neap tides at the quarters, and the range allowed by the Moon's and the Sun's least distances.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"
#include "tools/validation/validation_checks.h"

namespace validation {
namespace {

// 2024 is a leap year of 366 days: 8784 hourly values from 1 January 0 h GMT.
constexpr std::int32_t STEPS = 8784;
constexpr double LATITUDE = 34.0;    // degrees north
constexpr double LONGITUDE = 242.0;  // degrees east (118 west)

tidegen::EphemerisTable ephemerisTable;
tidegen::SynthesisTable synthesisTable;
float gravity[STEPS];

void computeYear() {
  const double startHours = 0.0, intervalHours = 1.0, height = 0.0, azimuth = 0.0;
  const std::int32_t day = 1, yearsSince1900 = 124, steps = STEPS, gravityType = 1;
  tidegen::computeEphemeris(startHours, day, yearsSince1900, steps, intervalHours, ephemerisTable);
  double geocentricDistance = 0.0;
  tidegen::synthesizeTide(LATITUDE, LONGITUDE, height, gravityType, azimuth, steps, ephemerisTable,
                          synthesisTable, geocentricDistance);
  // The output file holds the total rounded to single precision.
  for (int k = 0; k < STEPS; ++k) {
    gravity[k] = static_cast<float>(synthesisTable[static_cast<std::size_t>(k)].total);
  }
}

// Hann-windowed amplitude (microgal) of the series at a frequency in cycles per day. The window
// keeps the side lobes of the large constituents (2.8 % at most) below the small ones.
double amplitudeAt(double cyclesPerDay, double mean) {
  const double w = 2.0 * std::numbers::pi * cyclesPerDay / 24.0;
  double re = 0.0, im = 0.0, weightSum = 0.0;
  for (int k = 0; k < STEPS; ++k) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (STEPS - 1));
    const double x = (gravity[k] - mean) * window;
    re += x * std::cos(w * k);
    im -= x * std::sin(w * k);
    weightSum += window;
  }
  return 2.0 * std::sqrt(re * re + im * im) / weightSum;
}

struct Constituent {
  const char* name;
  double periodHours;  // the constituent's standard period, from its Doodson number
  bool resolved;       // more than 2 cycles a year from a larger neighbour
};
// P1 and K2 lie 2 cycles a year from K1 and S2: one year of data cannot part them.
constexpr Constituent CONSTITUENTS[] = {
    {"Q1", 26.8683567, true}, {"O1", 25.8193417, true},  {"P1", 24.0658902, false},
    {"K1", 23.9344697, true}, {"N2", 12.6583482, true},  {"M2", 12.4206012, true},
    {"S2", 12.0000000, true}, {"K2", 11.9672348, false},
};
constexpr int CONSTITUENT_COUNT = 8;

// Finds the spectral peak nearest each constituent's frequency (within 0.002 cycles per day, a
// third of the window's main lobe) on a grid of 1e-5 cycles per day.
int dominantPeriods(double mean) {
  int failures = 0;
  std::printf("# constituent name period_hours measured_period_hours amplitude_microgal\n");
  double amplitude[CONSTITUENT_COUNT];
  for (int c = 0; c < CONSTITUENT_COUNT; ++c) {
    const double f0 = 24.0 / CONSTITUENTS[c].periodHours;
    double bestF = f0, bestA = -1.0;
    for (int i = -200; i <= 200; ++i) {
      const double f = f0 + i * 1e-5;
      const double a = amplitudeAt(f, mean);
      if (a > bestA) bestA = a, bestF = f;
    }
    amplitude[c] = bestA;
    const double measured = 24.0 / bestF;
    std::printf("constituent %s %.4f %.4f %.2f%s\n", CONSTITUENTS[c].name,
                CONSTITUENTS[c].periodHours, measured, bestA,
                CONSTITUENTS[c].resolved ? "" : " unresolved");
    if (!CONSTITUENTS[c].resolved) continue;
    char name[64];
    std::snprintf(name, sizeof name, "tide.period.%s", CONSTITUENTS[c].name);
    // A year of data places a peak to about a quarter of its resolution, 1/366 cycles per day.
    const double limit = (1.0 / (4.0 * 366.0)) / f0;
    failures += reportCheck(
        name, std::fabs(measured - CONSTITUENTS[c].periodHours) / CONSTITUENTS[c].periodHours,
        limit, true);
  }
  // Equilibrium tide at 34 degrees north: M2 first, then K1, O1 and S2, each larger than the
  // resolved small ones (Q1, N2).
  const double smallest = std::min({amplitude[1], amplitude[3], amplitude[5], amplitude[6]});
  const double largestSmall = std::max(amplitude[0], amplitude[4]);
  const double othersMax = std::max({amplitude[1], amplitude[3], amplitude[6], largestSmall});
  failures += reportCheck("tide.M2_over_next_largest", amplitude[5] / othersMax, 1.0, false);
  failures +=
      reportCheck("tide.least_major_over_largest_minor", smallest / largestSmall, 1.0, false);
  // The Sun's tidal force is 0.46 of the Moon's (S2/M2 = 0.4652 in equilibrium theory); in
  // 2024 the Moon's node lowers M2 by about 4 % and K2 leaks into S2: within 0.03.
  std::printf("ratio S2/M2 %.4f\n", amplitude[6] / amplitude[5]);
  failures += reportCheck("tide.S2_over_M2_near_0.4652",
                          std::fabs(amplitude[6] / amplitude[5] - 0.4652), 0.03, true);
  return failures;
}

// Lunar phases of 2024 in UTC (month, day, hour, minute), as almanacs list them; the checks
// below look at 25-hour windows and do not depend on the minute.
struct Phase {
  int month, day, hour, minute;
};
constexpr Phase NEW_MOONS[] = {{1, 11, 11, 57}, {2, 9, 22, 59},  {3, 10, 9, 0},   {4, 8, 18, 21},
                               {5, 8, 3, 22},   {6, 6, 12, 38},  {7, 5, 22, 57},  {8, 4, 11, 13},
                               {9, 3, 1, 55},   {10, 2, 18, 49}, {11, 1, 12, 47}, {12, 1, 6, 21},
                               {12, 30, 22, 27}};
constexpr Phase FULL_MOONS[] = {{1, 25, 17, 54},  {2, 24, 12, 30},  {3, 25, 7, 0},
                                {4, 23, 23, 49},  {5, 23, 13, 53},  {6, 22, 1, 8},
                                {7, 21, 10, 17},  {8, 19, 18, 26},  {9, 18, 2, 34},
                                {10, 17, 11, 26}, {11, 15, 21, 28}, {12, 15, 9, 2}};
constexpr Phase FIRST_QUARTERS[] = {{1, 18, 3, 52},   {2, 16, 15, 1},  {3, 17, 4, 11},
                                    {4, 15, 19, 13},  {5, 15, 11, 48}, {6, 14, 5, 18},
                                    {7, 13, 22, 49},  {8, 12, 15, 19}, {9, 11, 6, 6},
                                    {10, 10, 18, 55}, {11, 9, 5, 55},  {12, 8, 15, 26}};
constexpr Phase LAST_QUARTERS[] = {
    {1, 4, 3, 30},   {2, 2, 23, 18},  {3, 3, 15, 23},  {4, 2, 3, 15},  {5, 1, 11, 27},
    {5, 30, 17, 13}, {6, 28, 21, 53}, {7, 28, 2, 51},  {8, 26, 9, 26}, {9, 24, 18, 50},
    {10, 24, 8, 3},  {11, 23, 1, 28}, {12, 22, 22, 18}};

double hoursIntoYear(const Phase& p) {
  constexpr int MONTH_START[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};  // 2024
  return (MONTH_START[p.month - 1] + p.day - 1) * 24.0 + p.hour + p.minute / 60.0;
}

// Range (maximum less minimum) over the 25 hours centred on an instant: one lunar day, so
// both the semidiurnal and the diurnal tides pass through their extremes.
double rangeAround(double hours) {
  const int centre = static_cast<int>(std::lround(hours));
  const int first = std::max(0, centre - 12), last = std::min(STEPS - 1, centre + 12);
  float lo = gravity[first], hi = gravity[first];
  for (int k = first; k <= last; ++k) lo = std::min(lo, gravity[k]), hi = std::max(hi, gravity[k]);
  return static_cast<double>(hi) - lo;
}

struct PhaseRange {
  double hours, range;
  bool syzygy;  // new or full moon
};
constexpr int PHASE_COUNT = 50;
PhaseRange phases[PHASE_COUNT];

template <int N>
void addPhases(const Phase (&list)[N], bool syzygy, int& count, double& sum) {
  sum = 0.0;
  for (const Phase& p : list) {
    const double hours = hoursIntoYear(p);
    phases[count++] = PhaseRange{hours, rangeAround(hours), syzygy};
    sum += phases[count - 1].range;
  }
  sum /= N;
}

int springsAndNeaps() {
  int count = 0;
  double newMean = 0, fullMean = 0, fqMean = 0, lqMean = 0;
  addPhases(NEW_MOONS, true, count, newMean);
  addPhases(FULL_MOONS, true, count, fullMean);
  addPhases(FIRST_QUARTERS, false, count, fqMean);
  addPhases(LAST_QUARTERS, false, count, lqMean);
  // Into time order (insertion: fifty entries).
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && phases[j - 1].hours > phases[j].hours; --j) {
      std::swap(phases[j - 1], phases[j]);
    }
  }
  // Lunation by lunation: the range at each new or full moon over the larger of the ranges at
  // the quarters before and after it.
  double leastRatio = 1e300, springSum = 0.0, neapSum = 0.0, leastSpring = 1e300, mostNeap = 0.0;
  for (int i = 0; i < count; ++i) {
    if (!phases[i].syzygy) {
      neapSum += phases[i].range;
      mostNeap = std::max(mostNeap, phases[i].range);
      continue;
    }
    springSum += phases[i].range;
    leastSpring = std::min(leastSpring, phases[i].range);
    double neighbour = 0.0;
    if (i > 0) neighbour = std::max(neighbour, phases[i - 1].range);
    if (i + 1 < count) neighbour = std::max(neighbour, phases[i + 1].range);
    leastRatio = std::min(leastRatio, phases[i].range / neighbour);
  }
  std::printf("# phase name count mean_range (microgal, 25 h window)\n");
  std::printf("phase new_moon 13 %.1f\nphase full_moon 12 %.1f\n", newMean, fullMean);
  std::printf("phase first_quarter 12 %.1f\nphase last_quarter 13 %.1f\n", fqMean, lqMean);
  std::printf("spring least %.1f neap most %.1f\n", leastSpring, mostNeap);
  int failures = reportCheck("tide.spring_over_neap_mean_range",
                             (springSum / 25.0) / (neapSum / 25.0), 1.5, false);
  failures += reportCheck("tide.each_spring_over_its_neaps", leastRatio, 1.0, false);
  return failures;
}

// The degree-2 gravity tide of a body of gravitational parameter GM at distance d is
// GM r (3 cos^2 z - 1) / d^3 toward the earth's centre, at most 2 GM r / d^3 below zero (body at
// the zenith) and GM r / d^3 above (body at the horizon); the Moon's degree 3 adds at most
// 3 GM r^2 / d^4. Least distances: the Moon's perigee of 356 400 km and the Sun at perihelion,
// 147.1 million km; the gravitational parameters of the Moon and the Sun are 4902.8 and
// 1.32712e11 km^3/s^2; r = 6371.0 km. In microgal (1e-6 cm/s^2).
int amplitudeRange() {
  const double r = 6.371e8, moonGM = 4.9028e18, sunGM = 1.32712e26;  // cm, cm^3/s^2
  const double moonD = 3.564e10, sunD = 1.471e13;                    // cm
  const double moon2 = moonGM * r / (moonD * moonD * moonD) * 1e6;
  const double sun2 = sunGM * r / (sunD * sunD * sunD) * 1e6;
  const double moon3 = 3.0 * moonGM * r * r / (moonD * moonD * moonD * moonD) * 1e6;
  const double lowest = -(2.0 * moon2 + 2.0 * sun2 + moon3);
  const double highest = moon2 + sun2 + moon3;
  float lo = gravity[0], hi = gravity[0];
  for (int k = 0; k < STEPS; ++k) lo = std::min(lo, gravity[k]), hi = std::max(hi, gravity[k]);
  std::printf("# amplitude least greatest bound_least bound_greatest (microgal)\n");
  std::printf("amplitude %.1f %.1f %.1f %.1f\n", static_cast<double>(lo), static_cast<double>(hi),
              lowest, highest);
  int failures = reportCheck("tide.least_within_bound", -lo / -lowest, 1.0, true);
  failures += reportCheck("tide.greatest_within_bound", hi / highest, 1.0, true);
  // At 34 degrees north the Moon (declination up to 28.7 degrees in 2024) passes within six
  // degrees of the zenith: the year's least value comes close to the bound.
  failures += reportCheck("tide.least_reaches_80_percent", -lo / -lowest, 0.8, false);
  return failures;
}

}  // namespace

int tideValidation() {
  computeYear();
  double sum = 0.0;
  for (float g : gravity) sum += g;
  const double mean = sum / STEPS;
  std::printf("# tide gravity type 1, 2024, hourly, %g N %g E, mean %.3f microgal\n", LATITUDE,
              LONGITUDE, mean);
  int failures = dominantPeriods(mean);
  failures += springsAndNeaps();
  failures += amplitudeRange();
  return failures;
}

}  // namespace validation
