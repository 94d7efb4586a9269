// The options mode's values against outside facts: calendar dates and their days of the year,
// decimal numbers rounded once to single precision, zone offsets carried into the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tidegen/dialog/tide_dialog.h"
#include "tidegen/options/option_values.h"
#include "tidegen/options/tide_run.h"
#include "tidegen/tide/ephemeris.h"

namespace tidegen {
namespace {

TEST(OptionValues, TimesInBothFormsGiveTheDialogsStart) {
  struct Case {
    const char* text;
    std::int32_t year, day, hours, minute;
  };
  constexpr Case CASES[] = {
      {"2024-03-01T00:00", 2024, 61, 0, 0},  // leap year: 31 + 29 + 1
      {"2023-03-01T00:00Z", 2023, 60, 0, 0},
      {"2024-061T00:00", 2024, 61, 0, 0},
      {"2024-12-31T23:59:00Z", 2024, 366, 23, 59},
      {"1900-03-01T12:30", 1900, 60, 12, 30},  // 1900 is not a leap year
      {"2000-02-29T08:05", 2000, 60, 8, 5},    // 2000 is
      // Local times with their offset are the same instants in UTC, into the day or year before
      // or after.
      {"2024-03-01T00:00+01:00", 2024, 60, 23, 0},
      {"2024-06-01T00:00+10:00", 2024, 152, 14, 0},
      {"2023-12-31T20:30-04:30", 2024, 1, 1, 0},
      {"2024-001T00:00-00:00", 2024, 1, 0, 0},
      {"2100-365T00:00", 2100, 365, 0, 0},
  };
  for (const Case& c : CASES) {
    UtcTime t;
    EXPECT_EQ(checkTime(c.text, t), "") << c.text;
    EXPECT_EQ(t.year, c.year) << c.text;
    EXPECT_EQ(t.day, c.day) << c.text;
    EXPECT_EQ(t.hours, c.hours) << c.text;
    EXPECT_EQ(t.minute, c.minute) << c.text;
  }
  UtcTime epoch;
  ASSERT_EQ(checkTime("1970-01-02T01:01", epoch), "");
  EXPECT_EQ(epoch.minutesSinceEpoch, 1440 + 61);
  for (const char* bad : {"2024-3-01T00:00", "2024-03-01 00:00", "2024-03-01T00:00:01",
                          "2024-03-01T00:00+1:00", "2100-366T00:00", "1899-12-31T00:00",
                          "2024-00-10T00:00", "2024-000T00:00", "2024-03-01T12:60", ""}) {
    UtcTime t;
    EXPECT_NE(checkTime(bad, t), "") << bad;
  }
}

TEST(OptionValues, DecimalsAreRoundedOnceToSinglePrecision) {
  float v = 0.0F;
  float dialog = 0.0F;
  ASSERT_EQ(checkLatitude("45.5", v), "");
  anglePartsToDegrees(45, 30, 0, dialog);
  EXPECT_EQ(v, dialog);
  // Just above the midpoint 1 + 2^-24 between two floats: rounded once it is 1 + 2^-23; through
  // a double (which holds the midpoint exactly) it would tie down to 1.
  ASSERT_EQ(checkHeight("1.0000000596046448", v), "");
  EXPECT_EQ(v, 1.00000012F);
  ASSERT_EQ(checkInterval("0.1", v), "");
  EXPECT_EQ(v, 0.1F);
  EXPECT_EQ(checkLongitude("-180", v), "");
  EXPECT_EQ(checkLongitude("360", v), "");
  EXPECT_NE(checkLongitude("360.0001", v), "");
  EXPECT_NE(checkLatitude("nan", v), "");
  EXPECT_NE(checkHeight("inf", v), "");
  EXPECT_NE(checkInterval("1e-50", v), "");  // below the smallest float: not above 0 as held
}

// The range is the decimal's as written: a text that rounds onto a bound in single precision
// (or even in double) but lies beyond it is refused, one on the bound in any spelling is not.
TEST(OptionValues, RangesAreCheckedBeforeRounding) {
  float v = 0.0F;
  for (const char* inside : {"90", "+90", "90.000", "9e1", "0.9e2", "900e-1", "-90", "-0.0"}) {
    EXPECT_EQ(checkLatitude(inside, v), "") << inside;
  }
  for (const char* beyond : {"90.000003", "90.0000000000000000000000001", "9.00000000000000001e1",
                             "-90.000001", "1e39", "-1e300"}) {
    EXPECT_EQ(checkLatitude(beyond, v), std::string("\"") + beyond +
                                            "\" is out of range; expected " +
                                            std::string(LATITUDE_EXPECTED))
        << beyond;
  }
  EXPECT_EQ(checkLongitude("3.6e2", v), "");
  EXPECT_NE(checkLongitude("360.00001", v), "");  // 360 in single precision
  EXPECT_NE(checkLongitude("-180.000001", v), "");
  // Heights from 12 km below sea level to 100 km above it.
  for (const char* inside : {"-12000", "100000", "1e5", "0", "-11999.9999", "690"}) {
    EXPECT_EQ(checkHeight(inside, v), "") << inside;
  }
  for (const char* beyond : {"-12000.0001", "100000.001", "1e30", "-1e7"}) {
    EXPECT_EQ(checkHeight(beyond, v), std::string("\"") + beyond + "\" is out of range; expected " +
                                          std::string(HEIGHT_EXPECTED))
        << beyond;
  }
}

// Each fault says what the text is: a number beyond single precision or too near 0 for it, a
// whole number too large, an impossible day, not "not a number".
TEST(OptionValues, FaultsSayWhatIsWrong) {
  float v = 0.0F;
  EXPECT_EQ(checkInterval("1e39", v),
            std::string("\"1e39\" is out of range: beyond single precision (3.4e38); expected ") +
                std::string(INTERVAL_EXPECTED));
  EXPECT_EQ(checkLatitude("1e-50", v),
            "\"1e-50\" is out of range: nearer 0 than single precision holds (1.4e-45); expected " +
                std::string(LATITUDE_EXPECTED));
  EXPECT_EQ(checkInterval("-1e39", v),
            std::string("\"-1e39\" is not above 0; expected ") + std::string(INTERVAL_EXPECTED));
  EXPECT_EQ(checkAzimuth("1e-40", v), "");  // a subnormal float is one
  EXPECT_EQ(checkLatitude("ten", v), std::string("\"ten\" is not a decimal number; expected ") +
                                         std::string(LATITUDE_EXPECTED));
  std::int64_t steps = 0;
  EXPECT_EQ(checkSteps("9223372036854775807", steps), "");
  EXPECT_EQ(checkSteps("9223372036854775808", steps),
            "\"9223372036854775808\" is too large: more than the 9223372036854775807 steps a run "
            "counts; expected " +
                std::string(STEPS_EXPECTED));
  EXPECT_EQ(checkSteps("-9223372036854775809", steps),
            "\"-9223372036854775809\" is not 1 or more; expected " + std::string(STEPS_EXPECTED));
  EXPECT_EQ(checkSteps("1.5", steps),
            std::string("\"1.5\" is not a whole number; expected ") + std::string(STEPS_EXPECTED));
  UtcTime t;
  EXPECT_EQ(checkTime("2024-000T00:00", t),
            "\"2024-000T00:00\" is an impossible date; expected a day of the year from 001 to 366");
  EXPECT_EQ(checkTime("2023-00-10T00:00", t),
            "\"2023-00-10T00:00\" is an impossible date; expected a day of the calendar");
}

// The count of steps up to an end against a plain walk over the steps, each step's time the
// exact multiple of the single-precision interval rounded to the nearest second (halves up), as
// the CSV's time column shows it. 0.7 hours is 2519.99995708... s in single precision: its
// steps show 00:42:00, 01:24:00, never 00:41:59.
TEST(OptionValues, StepsUpToTheEndAreEveryStepNotAfterIt) {
  UtcTime first;
  ASSERT_EQ(checkTime("2024-03-01T00:00", first), "");
  for (const float hours : {0.7F, 0.1F, 1.0F / 3.0F, 0.25F, 24.0F, 0.0083F, 1e-3F, 7.3e-4F,
                            0.999999F, 1.000001F, 0x1.8p-12F}) {
    for (const std::int64_t minutes : {0, 1, 41, 42, 59, 60, 61, 300, 1439, 2881, 10079}) {
      UtcTime last = first;
      last.minutesSinceEpoch += minutes;
      std::int64_t walked = 0;
      // Exact in double: a 24-bit significand times 3600 times a count below 2^17.
      const double step = static_cast<double>(hours) * 3600.0;
      while (std::floor(static_cast<double>(walked) * step + 0.5) <=
             static_cast<double>(minutes * 60)) {
        ++walked;
      }
      std::int64_t steps = 0;
      ASSERT_EQ(stepsUpToTheEnd(first, last, hours, steps), StepCount::Counted);
      EXPECT_EQ(steps, walked) << hours << " h up to " << minutes << " min";
    }
  }
}

// The last step may fall on 9999-12-31T23:59 (minute 4223371679 from 1970), not a minute later.
TEST(OptionValues, StepsEndByTheYear9999) {
  UtcTime first;
  ASSERT_EQ(checkTime("2100-01-01T00:00", first), "");
  const std::int64_t lastMinute = 4223371679;
  const std::int64_t hourly = (lastMinute - first.minutesSinceEpoch) / 60 + 1;
  EXPECT_TRUE(stepsEndByTheYear9999(first, hourly, 1.0F));
  EXPECT_FALSE(stepsEndByTheYear9999(first, hourly + 1, 1.0F));
  EXPECT_TRUE(stepsEndByTheYear9999(first, 1, 3.4e38F));  // the start alone
  EXPECT_FALSE(stepsEndByTheYear9999(first, 2, 3.4e38F));
}

TEST(OptionValues, StepsUpToTheEndThatNoCountHolds) {
  UtcTime first;
  UtcTime last;
  ASSERT_EQ(checkTime("2024-03-01T00:00", first), "");
  ASSERT_EQ(checkTime("2024-03-02T00:00", last), "");
  std::int64_t steps = -1;
  EXPECT_EQ(stepsUpToTheEnd(last, first, 1.0F, steps), StepCount::EndBeforeStart);
  for (const float tiny : {1e-30F, 1e-40F, 1e-45F}) {
    EXPECT_EQ(stepsUpToTheEnd(first, last, tiny, steps), StepCount::IntervalTooShort) << tiny;
    // Even with the end at the start: every step rounds to its first second.
    EXPECT_EQ(stepsUpToTheEnd(first, first, tiny, steps), StepCount::IntervalTooShort) << tiny;
  }
  for (const float huge : {1e16F, 1e30F, 3.4e38F}) {
    EXPECT_EQ(stepsUpToTheEnd(first, last, huge, steps), StepCount::IntervalTooLong) << huge;
  }
  EXPECT_EQ(steps, -1);
  // The longest interval that counts: one step, the start.
  ASSERT_EQ(stepsUpToTheEnd(first, last, 1e15F, steps), StepCount::Counted);
  EXPECT_EQ(steps, 1);
  // 1e-12 hours (3.6 ns) up to a day on: 86400.5 s over the step, about 2.4e13 steps, counted.
  ASSERT_EQ(stepsUpToTheEnd(first, last, 1e-12F, steps), StepCount::Counted);
  const double expected = 86400.5 / (static_cast<double>(1e-12F) * 3600.0);
  EXPECT_NEAR(static_cast<double>(steps), expected, 1.0);
}

TEST(OptionValues, ZoneOffsetsShiftTheFirstTimeWithTheirCarries) {
  struct Case {
    std::int32_t hours, minute, day, zoneMinutes;
    double expected;  // exact: the shifted day plus its fraction
  };
  constexpr Case CASES[] = {
      {18, 0, 152, 600, 153.0 + 4.0 / 24.0},  // +10:00 into the next day
      {1, 15, 1, -210, 0.0 + 21.75 / 24.0},   // -03:30 back to day 0
      {23, 30, 10, 345, 11.0 + 5.25 / 24.0},  // +05:45, minutes and hours carried
      {0, 0, 61, -450, 60.0 + 16.5 / 24.0},   // -07:30
      {12, 59, 100, 1, 100.0 + 13.0 / 24.0},  // a minute east
  };
  for (const Case& c : CASES) {
    double t = 0.0;
    firstTimeColumn(c.hours, c.minute, c.day, c.zoneMinutes, t);
    EXPECT_NEAR(t, c.expected, 2e-14) << c.hours << ":" << c.minute << " " << c.zoneMinutes;
  }
  // Greenwich and Pacific standard time are the dialog's own columns, bit for bit.
  for (std::int32_t h = 0; h < 24; ++h) {
    for (std::int32_t m = 0; m < 60; m += 7) {
      for (const std::int32_t day : {1, 59, 366}) {
        double dialog = 0.0;
        double zoned = 0.0;
        firstTimeColumn(h, m, day, dialogZoneMinutes(0), dialog);
        firstTimeColumn(h, m, day, 0, zoned);
        EXPECT_EQ(zoned, dialog);
        firstTimeColumn(h, m, day, dialogZoneMinutes(1), dialog);
        firstTimeColumn(h, m, day, -480, zoned);
        EXPECT_EQ(zoned, dialog);
      }
    }
  }
}

TEST(EphemerisSteps, AnySplitIntoBlocksHoldsTheSameRecords) {
  constexpr std::size_t STEPS = 3000;
  const double startHours = 8.0 + 5.0 / 60.0;
  const double interval = 0.25;
  std::vector<EphemerisTerms> whole(STEPS);
  double T0 = 0.0;
  double dT = 0.0;
  timeArgument(startHours, 32, 90, interval, T0, dT);
  double T = T0;
  computeEphemerisSteps(startHours, 32, 90, interval, 1, T, whole);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1024}}) {
    std::vector<EphemerisTerms> split(STEPS);
    double Tsplit = T0;
    for (std::size_t at = 0; at < STEPS; at += piece) {
      const std::size_t n = std::min(piece, STEPS - at);
      // Every other block starts from T advanced from T0 without the astronomy, as a worker
      // that takes up a later block does.
      if ((at / piece) % 2 == 1) {
        double Tblock = T0;
        advanceTimeArgument(dT, static_cast<std::int64_t>(at), Tblock);
        computeEphemerisSteps(startHours, 32, 90, interval, static_cast<std::int64_t>(at) + 1,
                              Tblock, std::span(split).subspan(at, n));
        advanceTimeArgument(dT, static_cast<std::int64_t>(n), Tsplit);
      } else {
        computeEphemerisSteps(startHours, 32, 90, interval, static_cast<std::int64_t>(at) + 1,
                              Tsplit, std::span(split).subspan(at, n));
      }
    }
    EXPECT_EQ(Tsplit, T) << "piece " << piece;
    // Bit for bit: every field of every record.
    bool same = true;
    for (std::size_t k = 0; k < STEPS; ++k) {
      using Bits = std::array<std::uint64_t, 12>;
      same = same && std::bit_cast<Bits>(split[k]) == std::bit_cast<Bits>(whole[k]);
    }
    EXPECT_TRUE(same) << "piece " << piece;
  }
}

}  // namespace
}  // namespace tidegen
