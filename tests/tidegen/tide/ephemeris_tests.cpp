// The ephemeris: its time argument against calendar facts, and which records it writes.
// Its astronomy is checked through the tide values in astronomy_tests.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tidegen/tide/ephemeris.h"

namespace tidegen {
namespace {

// 42 seconds in Julian centuries, which the time argument adds to the Greenwich time.
constexpr double FORTY_TWO_SECONDS = 42.0 / 86400.0 / 36525.0;

struct CalendarCase {
  std::int32_t yearsSince1900;
  std::int32_t dayOfYear;
  double startHours;
  double daysSinceEpoch;  // days since 1899 December 31, 12 h (JD 2415020.0), from the calendar
};

// Day counts from the Gregorian calendar (Julian dates: 1980 Jan 1 0 h is JD 2444239.5, J2000
// is JD 2451545.0): the leap-day count has no century rule, which is right from 1901 to 2099
// and for 1900 itself because (Y - 1) / 4 truncates to 0 there.
constexpr CalendarCase CALENDAR[] = {
    {0, 1, 12.0, 1.0},        // 1900 January 1, noon: no leap day before it, not -1
    {1, 1, 0.0, 365.5},       // 1901
    {4, 60, 6.0, 1519.75},    // 1904 February 29, 6 h: the first leap day counted
    {80, 1, 0.0, 29219.5},    // 1980 January 1
    {100, 1, 12.0, 36525.0},  // J2000: exactly one century
    {100, 366, 18.0, 36890.25}, {199, 365, 0.0, 73048.5},  // 2099 December 31
};

TEST(TimeArgument, FirstInstantMatchesTheCalendarWhateverTheInterval) {
  for (const CalendarCase& c : CALENDAR) {
    const double expected = c.daysSinceEpoch / 36525.0 + FORTY_TWO_SECONDS;
    for (const double interval : {0.0, 0.00001, 1.0, 0.25, 24.0}) {
      double T0 = 0.0;
      double dT = 0.0;
      timeArgument(c.startHours, c.dayOfYear, c.yearsSince1900, interval, T0, dT);
      // T0 is one interval before the first instant; adding the step back differs from the
      // calendar value by rounding only: limit 4 ulps of a value below 2 (4.4e-16 centuries).
      EXPECT_NEAR(T0 + dT, expected, 4.5e-16) << "year " << 1900 + c.yearsSince1900 << " day "
                                              << c.dayOfYear << " interval " << interval;
      EXPECT_DOUBLE_EQ(dT * 36525.0 * 24.0, interval);
    }
  }
}

// Records beyond stepCount keep what they held: a sentinel shows every record written or not.
class EphemerisRecords : public ::testing::Test {
 protected:
  static EphemerisTable table;
  void SetUp() override {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < 4; ++k)
      table[k] = EphemerisTerms{nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  }
};
EphemerisTable EphemerisRecords::table;

TEST_F(EphemerisRecords, CountBelowOneWritesNothing) {
  for (const std::int32_t count : {0, -1, -21001}) {
    computeEphemeris(6.0, 100, 90, count, 1.0, table);
    EXPECT_TRUE(std::isnan(table[0].d2m0)) << count;
  }
}

TEST_F(EphemerisRecords, WritesExactlyTheRecordsAskedFor) {
  computeEphemeris(6.0, 100, 90, 2, 1.0, table);
  EXPECT_FALSE(std::isnan(table[0].d3m3s));
  EXPECT_FALSE(std::isnan(table[1].d3m3s));
  EXPECT_TRUE(std::isnan(table[2].d2m0));
}

TEST_F(EphemerisRecords, LastRecordOfAFullTableIsTheSameInstantAsAStartThere) {
  // Step k lies (k - 1) intervals after the start: the 21000th hourly step of a run from day 1
  // of 1990 is 20999 hours later, day 875 at 23 h. The two differ only because a run keeps the
  // obliquity and eccentricity of its start, which drift by 3e-4 degree and 1e-6 over the 2.4
  // years: measured 5e-6 relative; limit 2e-5 (an hour's shift would change them by 50 %).
  static EphemerisTable full;
  computeEphemeris(0.0, 1, 90, MAX_TIDE_STEPS, 1.0, full);
  computeEphemeris(23.0, 875, 90, 1, 1.0, table);
  const EphemerisTerms& a = full[MAX_TIDE_STEPS - 1];
  const EphemerisTerms& b = table[0];
  const double scale2 = std::hypot(a.d2m2c, a.d2m2s);
  EXPECT_NEAR(a.d2m0, b.d2m0, 2e-5 * scale2);
  EXPECT_NEAR(a.d2m2c, b.d2m2c, 2e-5 * scale2);
  EXPECT_NEAR(a.d2m2s, b.d2m2s, 2e-5 * scale2);
}

// Shared out over workers, the table holds the records of one thread bit for bit (the blocks'
// start from the serial additions of the time argument); records beyond the count stay as they
// were, whatever the split.
TEST(EphemerisWorkers, AnyNumberOfWorkersHoldsTheRecordsOfOne) {
  static EphemerisTable one;
  static EphemerisTable shared;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const EphemerisTerms sentinel{nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
  for (const std::int32_t steps : {1, 4095, 9001, MAX_TIDE_STEPS}) {
    computeEphemeris(6.5, 100, 90, steps, 0.25, one);
    for (const std::int32_t workers : {0, 1, 2, 3, MAX_EPHEMERIS_WORKERS, 64}) {
      shared.fill(sentinel);
      computeEphemerisOnWorkers(6.5, 100, 90, steps, 0.25, workers, shared);
      const auto n = static_cast<std::size_t>(steps);
      EXPECT_EQ(std::memcmp(one.data(), shared.data(), n * sizeof(EphemerisTerms)), 0)
          << steps << " steps on " << workers << " workers";
      if (n < shared.size()) {
        EXPECT_TRUE(std::isnan(shared[n].d2m0)) << steps << " steps";
      }
    }
  }
}

}  // namespace
}  // namespace tidegen
