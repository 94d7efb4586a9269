// The analyses' number formatters on the values that break a fixed buffer or a careless
// printf: the largest magnitudes, negative zero, NaN and the smallest subnormal. The expected
// texts are the exact decimal expansions (Python's Decimal of the same doubles) and C's %g.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "format/report_numbers.h"

namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double SUBNORMAL = std::numeric_limits<double>::denorm_min();

// The exact value of the double nearest 1e300.
const std::string E300 =
    "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375"
    "080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830"
    "233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838"
    "115669472196386865459400540160";

TEST(ReportNumbers, EveryFormatterOnTheHardValues) {
  struct Case {
    double value;
    std::string significant4, report4, fixed6, shortest, json;
  };
  for (const Case& c : {
           Case{1e300, "1e+300", "1e+300", E300 + ".000000", "1e+300", "1e+300"},
           Case{-1e300, "-1e+300", "-1e+300", "-" + E300 + ".000000", "-1e+300", "-1e+300"},
           Case{-0.0, "-0", "-0", "-0.000000", "-0", "-0"},
           Case{NAN_VALUE, "nan", "not determined", "", "nan", "null"},
           Case{SUBNORMAL, "4.941e-324", "4.941e-324", "0.000000", "5e-324", "5e-324"},
           Case{-std::numeric_limits<double>::infinity(), "-inf", "-inf", "-inf", "-inf", "null"},
           Case{0.00123456, "0.001235", "0.001235", "0.001235", "0.00123456", "0.00123456"},
       }) {
    EXPECT_EQ(rec::significantDigits(c.value, 4), c.significant4) << c.shortest;
    EXPECT_EQ(rec::reportNumber(c.value, 4), c.report4) << c.shortest;
    EXPECT_EQ(rec::csvFixed(c.value, 6), c.fixed6) << c.shortest;
    EXPECT_EQ(rec::shortestRoundTrip(c.value), c.shortest);
    EXPECT_EQ(rec::jsonNumber(c.value), c.json) << c.shortest;
  }
}

TEST(ReportNumbers, TheWidestTextsFit) {
  // The largest double has 309 digits before the point; 17 decimals is the most asked for.
  const std::string widest = rec::csvFixed(-std::numeric_limits<double>::max(), 17);
  EXPECT_EQ(widest.size(), 1U + 309U + 1U + 17U);
  EXPECT_EQ(widest.substr(0, 8), "-1797693");
  EXPECT_EQ(rec::significantDigits(-1e-300 / 3.0, 17), "-3.3333333333333334e-301");
  EXPECT_EQ(rec::shortestRoundTrip(-2.2250738585072009e-308), "-2.225073858507201e-308");
}

}  // namespace
