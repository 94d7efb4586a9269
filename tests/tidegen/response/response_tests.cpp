// tidegen response: the analysis on records whose response is known exactly (the elastic earth's
// strain itself, delayed and scaled, on irregular times with a gap), the waves a record's length
// resolves, and the record's times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_fit.h"
#include "tidegen/response/response_output.h"
#include "tidegen/response/response_record.h"
#include "tidegen/response/response_strain.h"

namespace tidegen {
namespace {

constexpr Station STATION = {35.9, -120.43, 450.0};
constexpr double START = 1704067200.0;  // 2024-01-01T00:00Z

// A level that is the negative strain delayed by `lag` seconds, times `scale` metres per
// nanostrain: its response at a wave of speed w is scale at a phase of -w lag, exactly.
ObservedRecord delayedStrainRecord(const std::vector<double>& times, const double& lag,
                                   const double& scale) {
  ObservedRecord record;
  record.unixSeconds = times;
  std::vector<double> shifted(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) shifted[i] = times[i] - lag;
  std::vector<double> strain(times.size());
  arealStrainAt(STATION, shifted, strain);
  for (std::size_t i = 0; i < times.size(); ++i) {
    record.level.push_back(-scale * strain[i]);
  }
  return record;
}

ResponseOptions options() {
  ResponseOptions o;
  o.station = STATION;
  o.radii = {0.07, 0.07};
  o.storativity = 1e-5;
  return o;
}

TEST(ResponseAnalysis, DelayedStrainOnIrregularTimesWithAGap) {
  // 60 days at steps of 20 to 100 minutes drawn from a fixed seed, days 20 to 23 missing.
  std::mt19937_64 bits(7);
  std::vector<double> times;
  for (double t = START; t < START + 60 * 86400.0;
       t += 1200.0 + 240.0 * static_cast<double>(bits() % 21)) {
    if (t > START + 20 * 86400.0 && t < START + 23 * 86400.0) continue;
    times.push_back(t);
  }
  const double lag = 600.0;
  const double scale = 2e-3;
  const ResponseResult result = analyseResponse(delayedStrainRecord(times, lag, scale), options());
  ASSERT_EQ(result.status, ResponseStatus::Done);
  for (const WaveResponse& wave : result.waves) {
    ASSERT_TRUE(wave.fitted) << wave.name;
    const double expectedPhase = -wave.speedDegPerHour * lag / 3600.0;
    // The waves outside the five (P1 beside K1, K2 beside S2, nu2 beside N2) are only partly
    // parted from them in 60 days; measured: 0.042 degrees at N2, 0.034 at S2, 0.020 at M2, and
    // 0.09 % in amplitude at most.
    EXPECT_NEAR(wave.phase.value, expectedPhase, 0.1) << wave.name;
    EXPECT_NEAR(wave.amplitude.value / scale, 1.0, 5e-3) << wave.name;
  }
  // A lagging level: the open-well model, T from the phase for the S given.
  EXPECT_EQ(result.aquifer.model, "open well");
  EXPECT_TRUE(result.aquifer.transmissivity.known);
}

// A level whose response differs by band, as a well's does: the strain's semidiurnal species
// scaled and turned by a phase of its own (the species and its quadrature combined), the rest of
// the strain (the diurnal lines, the long-period ones) scaled and turned by another (with the
// diurnal species' quadrature). The waves' responses are then those two, and the rest of the tide
// (P1, Q1, K2, L2, ...) follows each band, so that the residual of this noise-free level is only
// the fit's rounding.
TEST(ResponseAnalysis, TheRestOfTheTideFollowsEachBandsResponse) {
  std::vector<double> times;
  for (double t = START; t < START + 60 * 86400.0; t += 3600.0) times.push_back(t);
  const StrainAtTimes strain = strainAtTimes(STATION, times);
  struct Case {
    double diurnal, diurnalPhaseDeg, semidiurnal, semidiurnalPhaseDeg;
  };
  const double degree = std::numbers::pi / 180.0;
  for (const Case c : {Case{2e-3, 0.0, 1.5e-3, 20.0}, Case{2e-3, 15.0, 2e-3, -12.0},
                       Case{1e-3, -8.0, 3e-3, 0.0}}) {
    ObservedRecord record;
    record.unixSeconds = times;
    for (std::size_t i = 0; i < times.size(); ++i) {
      // The diurnal turn leaves the long-period and third-order lines unturned (the quadrature
      // holds only the diurnal ones); both stay in the columns' span.
      const double rest =
          std::cos(c.diurnalPhaseDeg * degree) * (strain.strain[i] - strain.semidiurnal[i]) +
          std::sin(c.diurnalPhaseDeg * degree) * strain.diurnalQuadrature[i];
      const double semidiurnal =
          std::cos(c.semidiurnalPhaseDeg * degree) * strain.semidiurnal[i] +
          std::sin(c.semidiurnalPhaseDeg * degree) * strain.semidiurnalQuadrature[i];
      record.level.push_back(-c.diurnal * rest - c.semidiurnal * semidiurnal);
    }
    const ResponseResult result = analyseResponseWithStrain(record, strain, options());
    ASSERT_EQ(result.status, ResponseStatus::Done);
    for (const WaveResponse& wave : result.waves) {
      ASSERT_TRUE(wave.fitted) << wave.name;
      const bool semi = wave.speedDegPerHour > 20.0;
      // Within 0.17 degrees and 0.25 % (measured): the lines a wave's columns cannot part from
      // it in 60 days (nu2 beside N2, K2 beside S2) lean on the wave's estimates; on the
      // level's and the strain's alike only where the band's phase is 0.
      EXPECT_NEAR(wave.phase.value, semi ? c.semidiurnalPhaseDeg : c.diurnalPhaseDeg, 0.25)
          << wave.name;
      EXPECT_NEAR(wave.amplitude.value / (semi ? c.semidiurnal : c.diurnal), 1.0, 4e-3)
          << wave.name;
    }
    // The rest of the tide follows both bands: the residual is the fit's rounding (measured
    // 2e-17 m). With one response for the whole rest it was 0.43 to 2.5 mm on such levels with a
    // diurnal phase of 0.
    EXPECT_LT(result.levelResidualStd, 1e-9) << c.semidiurnalPhaseDeg;
  }
}

// On AR(1) noise the residual's power falls across each tidal band, so a wave's noise is its
// own speed's, not the band's mean: the ratio of two waves' coloured-over-white variances is the
// AR(1) spectrum's, 1 / (1 - 2 phi cos w + phi^2) at w radians an hour. For phi = 0.9 that is
// exp(0.128) for O1 over K1 and exp(0.100) for N2 over S2; the band's mean gives exp(0). One
// record's slope is good to about 0.1 in the log, so the logs are averaged over 12 records.
TEST(ResponseAnalysis, EachWavesNoiseIsItsOwnSpeedsOnARedResidual) {
  std::vector<double> times;
  for (double t = START; t < START + 180 * 86400.0; t += 3600.0) times.push_back(t);
  const StrainAtTimes strain = strainAtTimes(STATION, times);
  const double phi = 0.9;
  const auto spectrum = [phi](double degPerHour) {
    return 1.0 / (1.0 - 2.0 * phi * std::cos(degPerHour * std::numbers::pi / 180.0) + phi * phi);
  };
  std::mt19937_64 generator(20240101);
  std::normal_distribution<double> innovation(0.0, 0.003 * std::sqrt(1.0 - phi * phi));
  constexpr int RECORDS = 12;
  double diurnalLog = 0.0, semidiurnalLog = 0.0;
  std::vector<double> speeds;
  for (int r = 0; r < RECORDS; ++r) {
    ObservedRecord record;
    record.unixSeconds = times;
    double noise = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      noise = phi * noise + innovation(generator);
      record.level.push_back(-3e-3 * strain.strain[i] + noise);
    }
    const ResponseResult result = analyseResponseWithStrain(record, strain, options());
    ASSERT_EQ(result.status, ResponseStatus::Done);
    const auto factor = [&result](std::size_t w) {
      const WaveResponse& wave = result.waves[w];
      const double ratio = wave.amplitude.stdError / wave.amplitude.stdErrorWhite;
      return ratio * ratio;
    };
    ASSERT_EQ(result.waves.size(), 5U);
    speeds.clear();
    for (const WaveResponse& wave : result.waves) speeds.push_back(wave.speedDegPerHour);
    diurnalLog += std::log(factor(0) / factor(1)) / RECORDS;
    semidiurnalLog += std::log(factor(2) / factor(4)) / RECORDS;
  }
  EXPECT_NEAR(diurnalLog, std::log(spectrum(speeds[0]) / spectrum(speeds[1])), 0.08);
  EXPECT_NEAR(semidiurnalLog, std::log(spectrum(speeds[2]) / spectrum(speeds[4])), 0.08);
}

// The errors of a wave's amplitude and phase by first-order propagation, worked by hand for
// z = 3 + 4i (|z| = 5): the modulus' gradient is (x, y)/|z| = (0.6, 0.8) and the argument's
// (-y, x)/|z|^2 = (-0.16, 0.12). The fit's sine coefficient b enters z = a - i b with the
// opposite sign, so cov(Re z, Im z) = -cov(a, b): a wrong sign there, or in either cross term,
// moves both errors.
TEST(ResponseAnalysis, PolarErrorsOfAWaveByHand) {
  HarmonicFit fit;
  fit.parameters = Eigen::Vector2d(3.0, -4.0);
  fit.covariance.resize(2, 2);
  fit.covariance << 0.04, -0.018, -0.018, 0.09;
  std::complex<double> z;
  double c[2][2];
  waveAmplitude(fit, 0, z, c);
  EXPECT_EQ(z, std::complex<double>(3.0, 4.0));
  EXPECT_EQ(c[0][1], 0.018);
  EXPECT_EQ(c[1][0], 0.018);
  double modulusError = 0.0;
  double phaseError = 0.0;
  polarErrors(z, c, modulusError, phaseError);
  // 0.36 * 0.04 + 2 * 0.48 * 0.018 + 0.64 * 0.09 and 0.0256 * 0.04 - 2 * 0.0192 * 0.018 +
  // 0.0144 * 0.09, the latter in degrees.
  EXPECT_NEAR(modulusError, std::sqrt(0.08928), 1e-15);
  EXPECT_NEAR(phaseError, std::sqrt(0.0016288) * 180.0 / std::numbers::pi, 1e-13);
}

// The JSON's level fit lists one name for each of its values.
TEST(ResponseOutput, TheLevelFitNamesEveryValue) {
  std::vector<double> times;
  for (double t = START; t < START + 30 * 86400.0; t += 3600.0) times.push_back(t);
  const ObservedRecord record = delayedStrainRecord(times, 600.0, 2e-3);
  const ResponseResult result = analyseResponse(record, options());
  ASSERT_EQ(result.status, ResponseStatus::Done);
  ResponseSetting setting;
  setting.observed = "well.csv";
  setting.options = options();
  const std::string json = responseJson(setting, record, result);
  const std::size_t at = json.find("\"level_fit\"");
  ASSERT_NE(at, std::string::npos);
  const auto items = [&](const std::string& key) {
    const std::size_t open = json.find(key + ": [", at);
    const std::size_t close = json.find(']', open);
    EXPECT_NE(open, std::string::npos) << key;
    const std::string list = json.substr(open, close - open);
    return 1 + static_cast<std::size_t>(std::count(list.begin(), list.end(), ','));
  };
  const std::size_t names = items("\"names\"");
  EXPECT_GT(names, 10U);
  EXPECT_EQ(names, items("\"values\""));
}

TEST(ResponseAnalysis, TheModelThePhaseSupports) {
  // 40 days hourly, with 1 mm of noise of a fixed seed: a level that leads the strain by ten
  // minutes, one in step with it, and noise alone.
  std::vector<double> times;
  for (double t = START; t < START + 40 * 86400.0; t += 3600.0) times.push_back(t);
  struct Case {
    double lag;
    double scale;
    const char* model;
  };
  for (const Case c :
       {Case{-600.0, 2e-3, "leaky"}, Case{0.0, 2e-3, "open well"}, Case{0.0, 0.0, "none"}}) {
    ObservedRecord record = delayedStrainRecord(times, c.lag, c.scale);
    std::mt19937_64 bits(11);
    std::normal_distribution<double> noise(0.0, 1e-3);
    for (double& level : record.level) level += noise(bits);
    const ResponseResult result = analyseResponse(record, options());
    ASSERT_EQ(result.status, ResponseStatus::Done);
    EXPECT_EQ(result.aquifer.model, c.model) << c.lag << " " << c.scale;
    const WaveResponse& m2 = result.waves[3];
    if (c.lag < 0.0) {
      // With the casing's storage neglected the leaky model's phase is that of i w S / (i w S
      // + K'/b'): K'/b' = w S tan(phase), S the 1e-5 given.
      const double omega = m2.speedDegPerHour * std::numbers::pi / 180.0 / 3600.0;
      const double expected = omega * 1e-5 * std::tan(m2.phase.value * std::numbers::pi / 180.0);
      ASSERT_TRUE(result.aquifer.conductance.known);
      EXPECT_NEAR(result.aquifer.conductance.value / expected, 1.0, 1e-3);
    }
    if (c.lag == 0.0 && c.scale > 0.0) {
      // In step: the level is the static head, 2e-3 m per nanostrain, so Ss = (1 - 2 nu) /
      // ((1 - nu) 2e6) = 3.333e-7 1/m for nu 0.25; T lies above the bound the phase's error sets.
      EXPECT_TRUE(result.aquifer.fromAmplitude);
      EXPECT_NEAR(result.aquifer.specificStorage.value / (0.5 / (0.75 * 2e6)), 1.0, 2e-3);
      EXPECT_GT(result.aquifer.transmissivityAbove, 0.0);
      EXPECT_FALSE(result.aquifer.transmissivity.known);
    }
    const bool weak = c.scale == 0.0;
    bool saysWeak = false;
    for (const std::string& s : result.statements) {
      saysWeak = saysWeak || s.find("too weak to say anything") != std::string::npos;
    }
    EXPECT_EQ(saysWeak, weak) << c.scale;
  }
}

TEST(ResponseAnalysis, WavesFittedByTheRecordsLength) {
  // Hourly records of 14, 20 and 28 days: M2 and S2 need 14.77 days, N2 and M2 27.55.
  struct Case {
    double days;
    ResponseStatus status;
    bool n2;
  };
  for (const Case c :
       {Case{14.0, ResponseStatus::TooShort, false}, Case{20.0, ResponseStatus::Done, false},
        Case{28.0, ResponseStatus::Done, true}}) {
    std::vector<double> times;
    for (double t = START; t <= START + c.days * 86400.0; t += 3600.0) times.push_back(t);
    const ResponseResult result =
        analyseResponse(delayedStrainRecord(times, 900.0, 1e-3), options());
    EXPECT_EQ(result.status, c.status) << c.days;
    if (result.status != ResponseStatus::Done) continue;
    EXPECT_EQ(result.waves[2].name, "N2");
    EXPECT_EQ(result.waves[2].fitted, c.n2) << c.days;
    EXPECT_TRUE(result.waves[3].fitted);
  }
}

TEST(ResponseAnalysis, SeparationDaysOfThePairs) {
  const auto speed = [](std::size_t w) { return waveSpeed(RESPONSE_WAVES[w]); };
  // The inverse frequency differences: M2/S2 14.77 days, O1/K1 13.66, N2/M2 27.55.
  EXPECT_NEAR(separationDays(speed(3), speed(4)), 14.765, 1e-3);
  EXPECT_NEAR(separationDays(speed(0), speed(1)), 13.661, 1e-3);
  EXPECT_NEAR(separationDays(speed(2), speed(3)), 27.555, 1e-3);
  // Speeds from the Doodson numbers: M2 28.9841042 and S2 exactly 30 degrees an hour.
  EXPECT_NEAR(speed(3), 28.9841042, 1e-6);
  EXPECT_NEAR(speed(4), 30.0, 1e-9);
}

TEST(ResponseRecord, ASpreadsheetsFile) {
  // A byte-order mark, quoted fields, CR LF, a column of its own, depth to water and kPa.
  const std::string path = ::testing::TempDir() + "response_record.csv";
  {
    std::ofstream out(path, std::ios::binary);
    out << "\xEF\xBB\xBF\"Logger\",\"Time\",\"Depth\",\"Pressure\"\r\n"
        << "# comment\r\n"
        << "7,\"2024-01-01 00:00\",12.5,98.0665\r\n"
        << "\r\n"
        << "7,2024-01-01T00:15:00Z,12.25,100\r\n";
  }
  RecordOptions options;
  options.depth = true;
  options.choices.well.pressureUnit = "kPa";
  ObservedRecord record;
  ASSERT_EQ(readObservedRecord(path, options, record), "");
  ASSERT_EQ(record.level.size(), 2U);
  EXPECT_EQ(record.unixSeconds[1] - record.unixSeconds[0], 900.0);
  EXPECT_EQ(record.level[0], -12.5);
  EXPECT_NEAR(record.pressure[0], 10.0, 1e-12);  // 98.0665 kPa is 10 m of water
  EXPECT_EQ(record.firstTime, "2024-01-01 00:00");
  std::remove(path.c_str());
}

TEST(ResponseRecord, CivilTimesInANamedZone) {
  // Sydney in 2024: +11:00 to April 7, 03:00 (02:00 to 03:00 comes twice: read alone, the first
  // pass), +10:00 from then to October 6, 02:00 (02:00 to 03:00 does not exist: refused).
  const date::time_zone* sydney = nullptr;
  ASSERT_EQ(checkNamedZone("Australia/Sydney", sydney), "");
  const auto utc = [](const char* text) {
    double t = 0.0;
    EXPECT_TRUE(parseObservedTime(text, 0, t)) << text;
    return t;
  };
  struct Case {
    const char* civil;
    const char* instant;
  };
  for (const Case c : {Case{"2024-01-15T10:00", "2024-01-14T23:00Z"},
                       Case{"2024-07-15T10:00", "2024-07-15T00:00Z"},
                       Case{"2024-04-07T02:30", "2024-04-06T15:30Z"},  // the first of two
                       Case{"2024-04-07T03:30", "2024-04-06T17:30Z"},
                       Case{"2024-10-06T03:30", "2024-10-05T16:30Z"},
                       Case{"2024-07-15T10:00+02:00", "2024-07-15T08:00Z"}}) {
    double t = 0.0;
    ASSERT_TRUE(parseObservedTime(c.civil, 0, sydney, t)) << c.civil;
    EXPECT_EQ(t, utc(c.instant)) << c.civil;
  }
  double t = 0.0;
  EXPECT_FALSE(parseObservedTime("2024-10-06T02:30", 0, sydney, t));
}

TEST(ResponseRecord, TimesWithOffsetsAndZones) {
  double t = 0.0;
  ASSERT_TRUE(parseObservedTime("2024-01-01T00:00Z", 0, t));
  EXPECT_EQ(t, START);
  ASSERT_TRUE(parseObservedTime("2024-01-01T10:00:00+10:00", 0, t));
  EXPECT_EQ(t, START);
  ASSERT_TRUE(parseObservedTime("2023-12-31 16:00", -480, t));
  EXPECT_EQ(t, START);
  ASSERT_TRUE(parseObservedTime("2024-01-01T00:00:30.25-0030", 0, t));
  EXPECT_EQ(t, START + 1830.25);
  for (const char* bad : {"2024-02-30T00:00Z", "2024-01-01T24:00Z", "2024-01-01T00:00+1",
                          "2024-01-01", "2024-01-01T00:00 Z", "2024-01-01T00:60"}) {
    EXPECT_FALSE(parseObservedTime(bad, 0, t)) << bad;
  }
}

}  // namespace
}  // namespace tidegen
