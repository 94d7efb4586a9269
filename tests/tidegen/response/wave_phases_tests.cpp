// tidegen response: the waves' phases stepped by rotation against cos and sin evaluated afresh,
// and the strain's rate from the neighbouring rows against the central difference of the strain
// at the instants half a minute either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tidegen/response/response_strain.h"
#include "tidegen/response/wave_phases.h"

namespace tidegen {
namespace {

constexpr double START = 1672531200.0;  // 2023-01-01T00:00Z
constexpr Station STATION = {36.25, -116.75, 0.0};

// Hours from the first of `count` times: `seconds` apart, each after the `gapAfter`th row
// followed by a gap of `gapSeconds`, and (irregular) steps drawn from 20 to 100 minutes.
struct TimesCase {
  std::string name;
  double seconds;
  std::size_t count;
  std::size_t gapAfter;  // 0: none
  double gapSeconds;
  bool irregular;
};

std::vector<double> unixTimes(const TimesCase& c) {
  std::mt19937_64 bits(11);
  std::vector<double> times;
  double t = START;
  for (std::size_t i = 0; i < c.count; ++i) {
    times.push_back(t);
    t += c.irregular ? 1200.0 + 240.0 * static_cast<double>(bits() % 21) : c.seconds;
    if (c.gapAfter > 0 && i + 1 == c.gapAfter) t += c.gapSeconds;
  }
  return times;
}

std::vector<double> hoursOf(const std::vector<double>& times) {
  std::vector<double> hours;
  for (const double t : times) hours.push_back((t - times.front()) / 3600.0);
  return hours;
}

// A year of 15-minute rows, one of 10-minute rows (whose steps in hours alternate between
// roundings of 1/6), a record with a two-day gap, and irregular steps.
const std::vector<TimesCase> PHASE_CASES = {
    {"year_15_minutes", 900.0, 365 * 96, 0, 0.0, false},
    {"year_10_minutes", 600.0, 365 * 144, 0, 0.0, false},
    {"gap_of_two_days", 900.0, 20000, 7000, 2 * 86400.0, false},
    {"irregular", 0.0, 20000, 0, 0.0, true},
};

TEST(WavePhases, StayWithinRoundingOfCosAndSinEvaluatedAfresh) {
  // The fitted waves' speeds and the ends of the tidal bands, degrees an hour.
  const std::vector<double> speeds = {12.0,       13.9430356, 15.0410686, 28.4397295,
                                      28.9841042, 30.0,       33.75};
  std::vector<double> omegas;
  for (const double s : speeds) omegas.push_back(s * std::numbers::pi / 180.0);
  for (const TimesCase& c : PHASE_CASES) {
    const std::vector<double> hours = hoursOf(unixTimes(c));
    WavePhases phases(omegas);
    double worst = 0.0;
    for (std::size_t i = 0; i < hours.size(); ++i) {
      phases.moveTo(hours, i);
      for (std::size_t k = 0; k < omegas.size(); ++k) {
        // In extended precision: omega t in double is itself off by its rounding (4.5e-13
        // radians at a year's phase of 5000 radians).
        const long double phase =
            static_cast<long double>(omegas[k]) * static_cast<long double>(hours[i]);
        const auto cosine = static_cast<double>(std::cos(phase));
        const auto sine = static_cast<double>(std::sin(phase));
        worst = std::max(
            {worst, std::abs(phases.cosines()[k] - cosine), std::abs(phases.sines()[k] - sine)});
      }
    }
    EXPECT_LT(worst, 1e-12) << c.name;
    // One wave's column at a time, the same values.
    std::vector<double> cosines(hours.size()), sines(hours.size());
    wavePhaseColumns(hours, omegas[4], cosines, sines);
    WavePhases again(omegas);
    std::size_t same = 0;
    for (std::size_t i = 0; i < hours.size(); ++i) {
      again.moveTo(hours, i);
      same += cosines[i] == again.cosines()[4] && sines[i] == again.sines()[4] ? 1 : 0;
    }
    EXPECT_EQ(same, hours.size()) << c.name;
  }
}

TEST(WavePhases, SumsOverTheRowsAreThoseOfCosAndSinEvaluatedAfresh) {
  const TimesCase& c = PHASE_CASES[0];
  const std::vector<double> hours = hoursOf(unixTimes(c));
  std::mt19937_64 bits(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> values;
  for (std::size_t i = 0; i < hours.size(); ++i) values.push_back(noise(bits));
  const std::vector<double> omegas = {0.2, 0.5, 0.55};
  std::vector<double> cosineSums(omegas.size()), sineSums(omegas.size());
  cosineSineSums(hours, values, omegas, cosineSums, sineSums);
  for (std::size_t k = 0; k < omegas.size(); ++k) {
    double a = 0.0, b = 0.0, size = 0.0;
    for (std::size_t i = 0; i < hours.size(); ++i) {
      a += values[i] * std::cos(omegas[k] * hours[i]);
      b += values[i] * std::sin(omegas[k] * hours[i]);
      size += std::abs(values[i]);
    }
    EXPECT_NEAR(cosineSums[k], a, 1e-12 * size) << k;
    EXPECT_NEAR(sineSums[k], b, 1e-12 * size) << k;
  }
}

// The sums over the rows as WavePhases steps them one row at a time, every speed at once.
void sumsRowByRow(const std::vector<double>& hours, const std::vector<double>& values,
                  const std::vector<double>& omegas, std::vector<double>& cosineSums,
                  std::vector<double>& sineSums) {
  cosineSums.assign(omegas.size(), 0.0);
  sineSums.assign(omegas.size(), 0.0);
  WavePhases phases(omegas);
  for (std::size_t i = 0; i < hours.size(); ++i) {
    phases.moveTo(hours, i);
    for (std::size_t k = 0; k < omegas.size(); ++k) {
      cosineSums[k] += values[i] * phases.cosines()[k];
      sineSums[k] += values[i] * phases.sines()[k];
    }
  }
}

std::vector<double> bandOmegas(std::size_t count) {
  std::vector<double> omegas;
  for (std::size_t k = 0; k < count; ++k) {
    omegas.push_back((26.25 + 0.117 * static_cast<double>(k)) * std::numbers::pi / 180.0);
  }
  return omegas;
}

TEST(WavePhases, SumsOfManySpeedsAreThoseOfTheRowByRowPhases) {
  // Speeds in passes of several at a time, the last pass part full (1, 7 and 61 speeds), over
  // records whose steps alternate, jump at a gap and wander.
  for (const std::size_t speeds : {1U, 7U, 61U}) {
    const std::vector<double> omegas = bandOmegas(speeds);
    for (const TimesCase& c : PHASE_CASES) {
      if (c.name == "year_15_minutes") continue;
      const std::vector<double> hours = hoursOf(unixTimes(c));
      std::mt19937_64 bits(3);
      std::normal_distribution<double> noise(0.0, 1.0);
      std::vector<double> values;
      for (std::size_t i = 0; i < hours.size(); ++i) values.push_back(noise(bits));
      std::vector<double> cosineSums(speeds), sineSums(speeds), a, b;
      cosineSineSums(hours, values, omegas, cosineSums, sineSums, 1);
      sumsRowByRow(hours, values, omegas, a, b);
      EXPECT_EQ(cosineSums, a) << c.name << " " << speeds;
      EXPECT_EQ(sineSums, b) << c.name << " " << speeds;
    }
  }
}

TEST(WavePhases, SumsAreTheSameBitForBitOnOneWorkerAndOnMany) {
  const std::vector<double> hours = hoursOf(unixTimes(PHASE_CASES[1]));
  std::vector<double> values;
  for (std::size_t i = 0; i < hours.size(); ++i) values.push_back(std::sin(0.37 * hours[i]));
  const std::vector<double> omegas = bandOmegas(61);
  std::vector<double> a1(61), b1(61), a3(61), b3(61);
  cosineSineSums(hours, values, omegas, a1, b1, 1);
  cosineSineSums(hours, values, omegas, a3, b3, 3);
  EXPECT_EQ(a1, a3);
  EXPECT_EQ(b1, b3);
}

TEST(StrainRate, FromTheNeighbouringRowsIsTheCentralDifferenceOverAMinute) {
  // Regular records of 5, 15 and 30 minutes with a gap (the rows about it and the ends take the
  // strain half a minute either side), hourly rows (all of them so) and irregular steps.
  const std::vector<TimesCase> cases = {
      {"5_minutes", 300.0, 3000, 1500, 7200.0, false},
      {"15_minutes", 900.0, 3000, 1000, 86400.0, false},
      {"30_minutes", 1800.0, 3000, 2000, 3.5 * 3600.0, false},
      {"hourly", 3600.0, 1000, 0, 0.0, false},
      {"irregular", 0.0, 1000, 0, 0.0, true},
  };
  for (const TimesCase& c : cases) {
    const std::vector<double> times = unixTimes(c);
    std::vector<double> strain(times.size()), rate(times.size());
    arealStrainAndRate(STATION, times, strain, rate);
    std::vector<double> before(times.size()), after(times.size()), direct(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
      before[i] = times[i] - 30.0;
      after[i] = times[i] + 30.0;
    }
    std::vector<double> strainBefore(times.size()), strainAfter(times.size());
    arealStrainAt(STATION, before, strainBefore);
    arealStrainAt(STATION, after, strainAfter);
    double largest = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      direct[i] = (strainAfter[i] - strainBefore[i]) * 60.0;
      largest = std::max(largest, std::abs(direct[i]));
      worst = std::max(worst, std::abs(rate[i] - direct[i]));
    }
    // Each strain carries the rounding of its instant's time argument (some 2e-12 radians of the
    // Moon's hour angle, 1e-10 nanostrain), which the difference over a minute divides by a
    // minute: the direct rate scatters by 1e-9 of the largest (measured 1.0e-9 to 1.2e-9); the
    // stencil's own error is some 2e-14 of it, and its rows' rounding averages out.
    EXPECT_LT(worst, 3e-9 * largest) << c.name;
    if (c.name == "hourly" || c.name == "irregular") {
      EXPECT_EQ(rate, direct) << c.name;
    }
  }
}

TEST(StrainRate, IsTheSameBitForBitOnOneWorkerAndOnMany) {
  // 120 days of 15-minute rows (blocks of 2048 rows or more on five workers) with a gap (the rows
  // about it evaluated half a minute either side).
  const std::vector<double> times = unixTimes({"15_minutes", 900.0, 11520, 700, 86400.0, false});
  std::vector<double> strain1(times.size()), rate1(times.size());
  std::vector<double> strain5(times.size()), rate5(times.size());
  arealStrainAndRate(STATION, times, strain1, rate1, 1);
  arealStrainAndRate(STATION, times, strain5, rate5, 5);
  EXPECT_EQ(strain1, strain5);
  EXPECT_EQ(rate1, rate5);
  // With the semidiurnal species beside them: the same strain and rate, and the species the same
  // on any number of workers.
  const StrainAtTimes one = strainAtTimes(STATION, times, 1);
  const StrainAtTimes five = strainAtTimes(STATION, times, 5);
  EXPECT_EQ(one.strain, strain1);
  EXPECT_EQ(one.rate, rate1);
  EXPECT_EQ(one.semidiurnal, five.semidiurnal);
  EXPECT_EQ(one.semidiurnalQuadrature, five.semidiurnalQuadrature);
}

}  // namespace
}  // namespace tidegen
