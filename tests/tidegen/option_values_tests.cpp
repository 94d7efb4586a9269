// The options mode's values against outside facts: calendar dates and their days of the year,
// decimal numbers rounded once to single precision, zone offsets carried into the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tidegen/ephemeris.h"
#include "tidegen/option_values.h"
#include "tidegen/tide_dialog.h"
#include "tidegen/tide_run.h"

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
                          "2024-03-01T00:00+01:00", "2100-366T00:00", "1899-12-31T00:00",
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
