// Calendar time: ISO 8601 instants against days counted by hand from 1970-01-01, offsets turned
// into UTC, impossible dates refused, and a deck's time axis laid on the calendar: a year of
// 1/24-day steps lands on every hour, and the way back gives the deck time again.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "kaven/run/calendar_time.h"

namespace kaven {
namespace {

std::int64_t msOf(std::string_view text) {
  Instant t{};
  const std::string why = readIsoInstant(text, t);
  EXPECT_EQ(why, "") << text;
  return t.time_since_epoch().count();
}

std::string isoOf(std::int64_t ms, bool milliseconds = false) {
  char text[32];
  const std::size_t n = writeIsoUtc(Instant{std::chrono::milliseconds{ms}}, milliseconds, text);
  return {text, n};
}

// 2024-03-01 is day 19783 after 1970-01-01 (54 years, 13 leap days 1972..2020, and the 31 + 29
// days of January and February 2024).
constexpr std::int64_t DAY = 86400000;
constexpr std::int64_t MARCH_2024 = 19783 * DAY;

TEST(CalendarTime, ReadsEveryFormAndOffset) {
  EXPECT_EQ(msOf("1970-01-01"), 0);
  EXPECT_EQ(msOf("2024-03-01"), MARCH_2024);
  EXPECT_EQ(msOf("2024-03-01T06:30"), MARCH_2024 + (6 * 60 + 30) * 60000);
  EXPECT_EQ(msOf("2024-03-01 06:30:15"), MARCH_2024 + ((6 * 60 + 30) * 60 + 15) * 1000);
  EXPECT_EQ(msOf("2024-03-01T06:30:15.25Z"), MARCH_2024 + ((6 * 60 + 30) * 60 + 15) * 1000 + 250);
  // Local time east of Greenwich is earlier in UTC, west of it later; across midnight too.
  EXPECT_EQ(msOf("2024-03-01T06:00+10:00"), MARCH_2024 - 4 * 3600000);
  EXPECT_EQ(msOf("2024-02-29T20:00-04:30"), MARCH_2024 + 30 * 60000);
  EXPECT_EQ(msOf("1969-12-31T23:59:59.999Z"), -1);
  EXPECT_EQ(msOf("0001-01-01"), -62135596800000);
}

TEST(CalendarTime, RefusesWhatIsNoInstant) {
  for (const char* text :
       {"2023-02-29", "2100-02-29", "2024-13-01", "2024-03-01T24:00", "2024-03-01T06:60",
        "2024-03-01T06:00:60", "0000-01-01", "2024-3-1", "2024-03-01T06", "2024-03-01T06:00+1000",
        "2024-03-01T06:00:00.1234", "2024-03-01T06:00 UTC", "", "yesterday"}) {
    Instant t{};
    EXPECT_NE(readIsoInstant(text, t), "") << text;
  }
}

TEST(CalendarTime, UnitsByNameInAnyCase) {
  TimeUnit u{};
  for (const auto& [text, seconds] : {std::pair{"s", 1},
                                      {"SEC", 1},
                                      {"min", 60},
                                      {"Minutes", 60},
                                      {"h", 3600},
                                      {"hours", 3600},
                                      {"d", 86400},
                                      {"Day", 86400}}) {
    ASSERT_EQ(readTimeUnit(text, u), "") << text;
    EXPECT_EQ(secondsPerUnit(u), seconds) << text;
  }
  EXPECT_NE(readTimeUnit("m", u), "");  // minutes or months: neither is guessed
  EXPECT_NE(readTimeUnit("week", u), "");
}

TEST(CalendarTime, WritesUtcToTheSecondOrMillisecond) {
  EXPECT_EQ(isoOf(MARCH_2024 - 1000), "2024-02-29T23:59:59Z");
  EXPECT_EQ(isoOf(MARCH_2024 + 1, true), "2024-03-01T00:00:00.001Z");
  EXPECT_EQ(isoOf(-1, true), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(isoOf(-62135596800000), "0001-01-01T00:00:00Z");
}

// Hourly steps in days (DELT = 1/24, 0.041666666666666664): the time (k-1) DELT is never exactly
// k-1 hours, but its instant is, to the millisecond, over a whole leap year; and the deck time of
// that instant is the step's time again to rounding.
TEST(CalendarTime, HourlyStepsInDaysLandOnTheHours) {
  CalendarAxis axis;
  (void)readIsoInstant("2024-01-01T00:00Z", axis.origin);
  axis.unit = TimeUnit::Day;
  const double delt = 1.0 / 24.0;
  for (int k = 1; k <= 8784; ++k) {
    const double T = static_cast<double>(k - 1) * delt + 0.0;
    Instant t{};
    ASSERT_TRUE(instantOfDeckTime(axis, T, t));
    ASSERT_EQ((t - axis.origin).count(), static_cast<std::int64_t>(k - 1) * 3600000) << k;
    ASSERT_NEAR(deckTimeOfInstant(axis, t), T, 1e-12);
  }
}

TEST(CalendarTime, InstantsBeyondTheFourDigitYearsAreNone) {
  CalendarAxis axis;
  (void)readIsoInstant("9999-12-31T23:00Z", axis.origin);
  axis.unit = TimeUnit::Hour;
  Instant t{};
  EXPECT_TRUE(instantOfDeckTime(axis, 0.5, t));
  EXPECT_FALSE(instantOfDeckTime(axis, 1.0, t));
  EXPECT_FALSE(instantOfDeckTime(axis, 1e300, t));
  EXPECT_FALSE(instantOfDeckTime(axis, -1e300, t));
  EXPECT_FALSE(instantOfDeckTime(axis, std::numeric_limits<double>::quiet_NaN(), t));
}

}  // namespace
}  // namespace kaven
