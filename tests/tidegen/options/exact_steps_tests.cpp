// Exact steps: intervals with a unit read as whole seconds (digit by digit, so 0.1h is 360 s), and
// the ephemeris of exactly spaced steps the same however a run is cut, and the same instants'
// terms as the dialog's arithmetic to rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tidegen/options/exact_steps.h"
#include "tidegen/tide/ephemeris.h"

namespace tidegen {
namespace {

TEST(ExactSteps, IntervalsWithAUnitAreWholeSeconds) {
  struct Case {
    const char* text;
    std::int64_t seconds;
  };
  for (const Case& c : {Case{"15s", 15}, Case{"15SEC", 15}, Case{"10min", 600}, Case{"1.5min", 90},
                        Case{"0.1h", 360}, Case{"0.25h", 900}, Case{"1h", 3600},
                        Case{"+2d", 172800}, Case{"0.5d", 43200}, Case{"3600.0s", 3600}}) {
    StepInterval interval;
    ASSERT_EQ(checkStepInterval(c.text, interval), "") << c.text;
    EXPECT_EQ(interval.seconds, c.seconds) << c.text;
    EXPECT_EQ(interval.hours, static_cast<float>(static_cast<double>(c.seconds) / 3600.0));
  }
  for (const char* bad : {"0.1s", "0s", "0min", "10m", "1e3s", "-5min", "min", "1.5.5h", "5 min",
                          "99999999999999999999d", "1hour"}) {
    StepInterval interval;
    EXPECT_NE(checkStepInterval(bad, interval), "") << bad;
  }
  // A plain number is hours, in single precision, as the dialog holds it.
  StepInterval plain;
  ASSERT_EQ(checkStepInterval("0.16666667", plain), "");
  EXPECT_EQ(plain.seconds, 0);
  EXPECT_EQ(plain.hours, 0.16666667F);
}

TEST(ExactSteps, EphemerisOfExactStepsIsTheSameInAnyBlocks) {
  std::vector<EphemerisTerms> whole(300);
  std::vector<EphemerisTerms> cut(300);
  computeExactEphemerisSteps(6.5, 60, 124, 600, 1, whole);
  computeExactEphemerisSteps(6.5, 60, 124, 600, 1, std::span(cut).first(123));
  computeExactEphemerisSteps(6.5, 60, 124, 600, 124, std::span(cut).subspan(123));
  for (std::size_t i = 0; i < whole.size(); ++i) {
    ASSERT_EQ(whole[i].d2m0, cut[i].d2m0);
    ASSERT_EQ(whole[i].d3m3s, cut[i].d3m3s);
  }
  // Hourly steps: the dialog's arithmetic (a time argument summed step by step) gives the same
  // terms to its rounding, about 1e-12 of their size over 300 steps.
  std::vector<EphemerisTerms> dialog(300);
  double T = 0.0;
  double dT = 0.0;
  timeArgument(6.5, 60, 124, 1.0, T, dT);
  computeEphemerisSteps(6.5, 60, 124, 1.0, 1, T, dialog);
  std::vector<EphemerisTerms> hourly(300);
  computeExactEphemerisSteps(6.5, 60, 124, 3600, 1, hourly);
  for (std::size_t i = 0; i < hourly.size(); ++i) {
    EXPECT_NEAR(hourly[i].d2m2c, dialog[i].d2m2c, 1e-9 * std::abs(dialog[i].d2m0) + 1e-30);
  }
}

}  // namespace
}  // namespace tidegen
