// tidegen response on records whose barometric response and faults are known exactly: a level
// that is the pressure of a known lag, a level step and a spike, a pressure that never changes,
// and lags that reach past the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_strain.h"

namespace tidegen {
namespace {

constexpr Station STATION = {35.9, -120.43, 450.0};
constexpr double START = 1704067200.0;  // 2024-01-01T00:00Z

// A pressure (metres of water) that wanders as the weather's does: a random walk of a fixed seed
// on a 5-minute grid from a day before the records start, linear between its points, and a
// daily wave.
double pressureAt(const double& t) {
  static const std::vector<double> walk = [] {
    std::mt19937_64 bits(3);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> w(100 * 288);
    double p = 0.0;
    for (double& v : w) v = p += 1e-3 * normal(bits);
    return w;
  }();
  const double x = (t - (START - 86400.0)) / 300.0;
  const auto i = static_cast<std::size_t>(x);
  const double f = x - static_cast<double>(i);
  return walk[i] + f * (walk[i + 1] - walk[i]) + 0.01 * std::sin((t - START) / 3600.0 * 0.2618);
}

// `days` of values every `step` seconds: the earth tide's level (2 mm per nanostrain), minus
// `efficiency` times the pressure `delay` seconds before, and white noise of `noise` metres.
ObservedRecord barometricRecord(const double& days, const double& step, const double& delay,
                                const double& efficiency, const double& noise) {
  ObservedRecord record;
  for (double t = START; t <= START + days * 86400.0; t += step) {
    record.unixSeconds.push_back(t);
    record.pressure.push_back(pressureAt(t));
  }
  std::vector<double> strain(record.unixSeconds.size());
  arealStrainAt(STATION, record.unixSeconds, strain);
  std::mt19937_64 bits(5);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (std::size_t i = 0; i < strain.size(); ++i) {
    record.level.push_back(-2e-3 * strain[i] -
                           efficiency * pressureAt(record.unixSeconds[i] - delay) +
                           noise * normal(bits));
  }
  return record;
}

ResponseOptions options(const double& lagHours, const bool& choose) {
  ResponseOptions o;
  o.station = STATION;
  o.radii = {0.07, 0.07};
  o.storativity = 1e-5;
  o.pressureLagHours = lagHours;
  o.chooseLags = choose;
  return o;
}

// The coefficient of the named lag column in the level's fit.
double coefficient(const ResponseResult& result, const std::string& name) {
  for (std::size_t k = 0; k < result.parameterNames.size(); ++k) {
    if (result.parameterNames[k] == name) return result.parameters[k];
  }
  ADD_FAILURE() << "no parameter " << name;
  return NAN;
}

TEST(ResponsePressure, TheWeightLandsAtTheLagOfTheResponse) {
  // Hourly, 30 days: the level is -0.6 p(t - 3 h). Six hours of lags put -0.6 on lag 3 and
  // nothing elsewhere; the first six rows lack a lagged pressure. Ten-minute values with 12 h of
  // lags: 72 steps capped at 48 of 15 minutes, the 3 h delay then lag 12.
  struct Case {
    double step, lagHours, delay;
    std::int32_t lags;
    double stepHours;
    std::int64_t firstFitted;
    std::string at;
  };
  for (const Case& c : {Case{3600.0, 6.0, 3 * 3600.0, 6, 1.0, 6, "pressure_lag_3"},
                        Case{600.0, 12.0, 3 * 3600.0, 48, 0.25, 72, "pressure_lag_12"}}) {
    const ResponseResult result = analyseResponse(barometricRecord(30.0, c.step, c.delay, 0.6, 0.0),
                                                  options(c.lagHours, false));
    ASSERT_EQ(result.status, ResponseStatus::Done) << result.statements.front();
    EXPECT_EQ(result.pressureLags, c.lags);
    EXPECT_DOUBLE_EQ(result.lagStepHours, c.stepHours);
    EXPECT_EQ(result.firstFitted, c.firstFitted);
    EXPECT_NEAR(coefficient(result, c.at), -0.6, 1e-4) << c.at;
    EXPECT_NEAR(coefficient(result, "pressure_lag_0"), 0.0, 1e-4);
    EXPECT_NEAR(coefficient(result, "pressure_lag_1"), 0.0, 1e-4);
    EXPECT_NEAR(result.efficiencyRegression.value, 0.6, 1e-6);
  }
}

TEST(ResponsePressure, TheReachChosenFromTheRecord) {
  // 15-minute values with 1 mm of noise: an immediate response needs lag 0 alone; one delayed
  // by 2 hours is reached by the lag at 2 h (every 15 minutes up to there), and the efficiency
  // is whole.
  for (const double delayHours : {0.0, 2.0}) {
    const ResponseResult result = analyseResponse(
        barometricRecord(30.0, 900.0, delayHours * 3600.0, 0.6, 1e-3), options(24.0, true));
    ASSERT_EQ(result.status, ResponseStatus::Done);
    ASSERT_TRUE(result.lagsChosen);
    // Lags 0 to 2 h every 15 minutes, then 2 h x 10^(k/8) to 20 h.
    ASSERT_EQ(result.lagHours.size(), 17U);
    EXPECT_DOUBLE_EQ(result.lagHours[8], 2.0);
    EXPECT_NEAR(result.lagHours[16], 20.0, 1e-9);
    const double reach = result.lagHours[static_cast<std::size_t>(result.pressureLags)];
    if (delayHours == 0.0) {
      EXPECT_EQ(result.pressureLags, 0);
    } else {
      EXPECT_GE(reach, 2.0);
      EXPECT_LE(reach, 3.6);
    }
    EXPECT_NEAR(result.efficiencyRegression.value, 0.6, 3.0 * result.efficiencyRegression.stdError);
  }
}

TEST(ResponsePressure, AConstantPressureIsNone) {
  ObservedRecord record = barometricRecord(20.0, 3600.0, 0.0, 0.0, 1e-3);
  for (double& p : record.pressure) p = 10.3;
  const ResponseResult result = analyseResponse(record, options(24.0, true));
  ASSERT_EQ(result.status, ResponseStatus::Done);
  EXPECT_TRUE(result.pressureConstant);
  EXPECT_EQ(result.pressureLags, -1);
  EXPECT_FALSE(result.efficiencyRegression.known);
}

TEST(ResponsePressure, LagsBeyondTheRecordLeaveItTooShort) {
  // 20 days of hourly rows and 500 h of lags: no row has every lag; 130 h leave 14.6 days, too
  // few to part M2 from S2. A chosen reach stays within what the record allows.
  for (const double hours : {500.0, 130.0}) {
    const ResponseResult result =
        analyseResponse(barometricRecord(20.0, 3600.0, 0.0, 0.5, 1e-3), options(hours, false));
    EXPECT_EQ(result.status, ResponseStatus::TooShort) << hours;
    ASSERT_EQ(result.statements.size(), 1U);
    EXPECT_NE(result.statements[0].find("The pressure's lags reach"), std::string::npos);
  }
  const ResponseResult chosen =
      analyseResponse(barometricRecord(20.0, 3600.0, 0.0, 0.5, 1e-3), options(744.0, true));
  EXPECT_EQ(chosen.status, ResponseStatus::Done);
  EXPECT_LE(chosen.lagMaxHours, (20.0 - 14.76) * 24.0);
}

TEST(ResponsePressure, AStepIsFittedAndASpikeLeftOut) {
  // Hourly, 60 days, 1 mm of noise: the logger re-hung 30 mm lower at day 30 and an 80 mm spike
  // of two rows at day 10, larger than the step (its edges are the largest jumps). Without the
  // search, the step is noise and the spike in the fit.
  ObservedRecord record = barometricRecord(60.0, 3600.0, 0.0, 0.5, 1e-3);
  const std::size_t stepRow = 30 * 24;
  for (std::size_t i = stepRow; i < record.level.size(); ++i) record.level[i] -= 0.03;
  record.level[240] += 0.08;
  record.level[241] += 0.08;
  const ResponseResult found = analyseResponse(record, options(0.0, false));
  ASSERT_EQ(found.status, ResponseStatus::Done);
  ASSERT_EQ(found.steps.size(), 1U);
  EXPECT_EQ(found.steps[0].row, static_cast<std::int64_t>(stepRow));
  EXPECT_NEAR(found.steps[0].size.value, -0.03, 3.0 * found.steps[0].size.stdError);
  EXPECT_EQ(found.spikeRuns, 1);
  EXPECT_EQ(found.spikeRows, 2);
  EXPECT_NEAR(found.levelResidualStd, 1e-3, 1e-4);
  EXPECT_NEAR(found.efficiencyRegression.value, 0.5, 3.0 * found.efficiencyRegression.stdError);
  EXPECT_EQ(found.parameterNames.back(), "step_1");

  ResponseOptions plain = options(0.0, false);
  plain.findSteps = false;
  const ResponseResult asIs = analyseResponse(record, plain);
  EXPECT_TRUE(asIs.steps.empty());
  EXPECT_EQ(asIs.spikeRuns, 0);
  EXPECT_GT(asIs.levelResidualStd, 5e-3);
}

TEST(ResponsePressure, ColouredErrorsFollowTheResiduals) {
  // The same record with white noise and with noise of lag-1 autocorrelation 0.9 an hour (the
  // same variance): the white errors of the efficiency are alike, the coloured ones several
  // times larger for the red noise, as (1 + phi) / (1 - phi) = 19 says for slow regressors.
  double coloured[2] = {0.0, 0.0};
  double white[2] = {0.0, 0.0};
  for (int red = 0; red < 2; ++red) {
    ObservedRecord record = barometricRecord(60.0, 3600.0, 0.0, 0.5, 0.0);
    std::mt19937_64 bits(9);
    std::normal_distribution<double> normal(0.0, 1.0);
    double e = 0.0;
    for (double& level : record.level) {
      e = red == 1 ? 0.9 * e + std::sqrt(1.0 - 0.81) * normal(bits) : normal(bits);
      level += 2e-3 * e;
    }
    const ResponseResult result = analyseResponse(record, options(0.0, false));
    ASSERT_EQ(result.status, ResponseStatus::Done);
    coloured[red] = result.efficiencyRegression.stdError;
    white[red] = result.efficiencyRegression.stdErrorWhite;
    if (red == 1) {
      EXPECT_NEAR(result.residualLag1, 0.9, 0.05);
    }
  }
  EXPECT_NEAR(white[1] / white[0], 1.0, 0.3);
  EXPECT_NEAR(coloured[0] / white[0], 1.0, 0.3);
  EXPECT_GT(coloured[1] / white[1], 2.5);
}

}  // namespace
}  // namespace tidegen
