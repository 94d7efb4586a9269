// The dialog's conversions: angles typed in parts, the first time of the time column in GMT and
// PST, the end answer, the dilatation factor and the tide values in single precision. The dialog
// itself, with its fixed columns and implied decimal points, is run as a user runs it in the
// end-to-end cases.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tidegen/dialog/tide_dialog.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"
#include "tidegen/tide/tide_tables.h"

namespace tidegen {
namespace {

TEST(AngleParts, MinutesAndSecondsAddToTheDegreesAsTyped) {
  struct Case {
    std::int32_t d, m, s;
    double expected;  // exact decimal value
  };
  constexpr Case CASES[] = {
      {45, 30, 0, 45.5},
      {-33, 15, 30, -32.741666666666667},  // the parts are not given the sign of the degrees
      {0, -30, 0, -0.5},
      {122, 19, 48, 122.33},
      {90, 0, 0, 90.0},
      {0, 0, 1, 1.0 / 3600.0},
      {0, 0, 0, 0.0},
  };
  for (const Case& c : CASES) {
    float degrees = 0.0F;
    anglePartsToDegrees(c.d, c.m, c.s, degrees);
    // Single precision: within one rounding of each of the three operations, 3 ulps of the
    // result at most (2.3e-5 at 122 degrees).
    EXPECT_NEAR(degrees, c.expected, 3.0 * std::abs(c.expected) * 6e-8 + 1e-12)
        << c.d << " " << c.m << " " << c.s;
  }
  // Every operation rounds to single precision: -62 32 9 (exactly -61.46416666...) gives
  // -61.4641647, one float away from -61.4641685, the double value rounded once.
  float degrees = 0.0F;
  anglePartsToDegrees(-62, 32, 9, degrees);
  EXPECT_EQ(degrees, -61.4641647F);
  EXPECT_NE(degrees, static_cast<float>(-62.0 + (32.0 + 9.0 / 60.0) / 60.0));
}

TEST(TimeColumn, FirstTimeInGreenwichAndPacificStandardTime) {
  struct Case {
    std::int32_t hours, minute, day, zone;
    double expected;  // day of the year plus the fraction of the day
  };
  constexpr Case CASES[] = {
      {12, 0, 100, 0, 100.5},
      {8, 5, 32, 0, 32.0 + 8.0 / 24.0 + 5.0 / 1440.0},
      {3, 0, 45, 1, 44.0 + 19.0 / 24.0},     // PST: 8 hours earlier, into the day before
      {3, 0, 1, 1, 0.0 + 19.0 / 24.0},       // day 0, not the last day of the year before
      {8, 30, 10, 1, 10.0 + 30.0 / 1440.0},  // 00:30 PST, the same day
      {20, 0, 10, 1, 10.5},
      {3, 0, 45, 2, 45.125},  // only exactly 1 shifts
      {3, 0, 45, -1, 45.125},
      {0, 0, 0, 0, 0.0},
  };
  for (const Case& c : CASES) {
    double t = -1.0;
    firstTimeColumn(c.hours, c.minute, c.day, dialogZoneMinutes(c.zone), t);
    EXPECT_NEAR(t, c.expected, 2e-14)
        << c.hours << ":" << c.minute << " day " << c.day << " zone " << c.zone;  // rounding only
  }
}

TEST(EndAnswer, StopOrStopWithTrailingBlanksOnly) {
  struct Case {
    const char* typed;  // as the A6 read leaves it: the line cut or filled with blanks to 6
    bool ends;
  };
  constexpr Case CASES[] = {
      {"STOP  ", true},  {"stop  ", true},  {"Stop  ", false}, {" STOP ", false},
      {"STOPS ", false}, {"STOP X", false}, {"      ", false}, {"sTOP  ", false},
  };
  for (const Case& c : CASES) {
    char answer[6];
    std::memcpy(answer, c.typed, 6);
    EXPECT_EQ(isEndAnswer(answer), c.ends) << '"' << c.typed << '"';
  }
}

TEST(Dilatation, FactorIsPointSevenFourEightOverGravityTimesDistanceInPpb) {
  // 0.748 / (979.8 cm s^-2 x 1e-9 x r), the three constants held in single precision and the
  // product of the last two formed in double: at the equator r = 637816000 cm.
  double factor = 0.0;
  dilatationFactorAt(637816000.0, factor);
  EXPECT_NEAR(factor, 0.748 / (979.8e-9 * 637816000.0), 1e-9);  // single-precision constants
  EXPECT_DOUBLE_EQ(factor,
                   static_cast<double>(0.748F) /
                       (637816000.0 * (static_cast<double>(979.8F) * static_cast<double>(1e-9F))));
}

// Regression pins, not outside values: the bits of tide values this program computed and
// printed (to F12.4, in types 5 and 8 of the e2e case all_tide_types_260_east): 40 N, 260 E,
// 50 m, 6-hourly from 12:00 on day 182 of 2020. The printed digits do not show the last bits;
// the pins do. Each potential is rounded to single precision before the dilatation factor
// scales it: scaled in double and rounded once, the first dilatation would be 0x1.cb5c36p+1.
TEST(TideValues, RegressionPinsOfTheSinglePrecisionRoundings) {
  static EphemerisTable ephemeris;
  static SynthesisTable synthesis;
  static TideValues potential;
  static TideValues dilatation;
  constexpr std::int32_t STEPS = 4;
  computeEphemeris(12.0, 182, 120, STEPS, 6.0, ephemeris);
  double r = 0.0;
  synthesizeTide(40.0, 260.0, 50.0, 5, 30.0, STEPS, ephemeris, synthesis, r);
  tideValuesFrom(synthesis, STEPS, false, r, potential);
  tideValuesFrom(synthesis, STEPS, true, r, dilatation);
  constexpr float POTENTIAL[STEPS] = {0x1.764662p+11F, 0x1.f9b1d2p+13F, -0x1.d46fe2p+13F,
                                      -0x1.b732bap+13F};  // 2994.1995 ... cm^2 s^-2
  constexpr float DILATATION[STEPS] = {0x1.cb5c38p+1F, 0x1.3653f8p+4F, -0x1.1f76dap+4F,
                                       -0x1.0d8576p+4F};  // 3.5888 ... ppb
  for (std::size_t k = 0; k < STEPS; ++k) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(potential[k]),
              std::bit_cast<std::uint32_t>(POTENTIAL[k]))
        << "step " << k + 1;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(dilatation[k]),
              std::bit_cast<std::uint32_t>(DILATATION[k]))
        << "step " << k + 1;
  }
}

}  // namespace
}  // namespace tidegen
