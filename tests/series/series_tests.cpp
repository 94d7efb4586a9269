// The observed series' reader: the shapes loggers' exports take (metadata, delimiters, units
// rows, decimal commas, two time columns), the times in their forms and zones, the values left
// out, and every refusal with its line. Expected values are exact arithmetic on the units'
// definitions and the calendar (1970-01-01 is day 0, 2024-01-01 day 19723).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "series/observed_series.h"
#include "series/text_fields.h"
#include "series/time_zones.h"
#include "series/well_record.h"

namespace series {
namespace {

// Days since 1970 times 86400 gives 1704067200 s. Whole seconds of this size are exact in a
// double, so the tests can compare times with EXPECT_EQ rather than a tolerance.
constexpr double DAY_2024 = 19723.0 * 86400.0;  // 2024-01-01T00:00Z

// The role doubles as the only header name looked for. It must be copied into names before it is
// moved into role; the other way round, names would get a moved-from string.
ValueColumn column(std::string role, Quantity quantity = Quantity::Length, bool needed = true) {
  ValueColumn c;
  c.names = {role};
  c.role = std::move(role);
  c.quantity = quantity;
  c.needed = needed;
  return c;
}

// Pressure is not required, so a file without that column still reads. It keeps needed = true, so
// where the column exists, a missing pressure leaves its row out.
SeriesOptions levelAndPressure() {
  SeriesOptions o;
  o.columns = {column("level"), column("pressure", Quantity::Pressure)};
  o.columns[1].required = false;
  return o;
}

// A failed parse is reported with EXPECT, since gtest's fatal assertions cannot be used in a
// function that returns a value. The test then goes on with whatever the parser left, so a caller
// that indexes rows should first assert their number.
ObservedSeries read(std::string_view text, const SeriesOptions& o) {
  ObservedSeries s;
  SeriesFault f;
  EXPECT_TRUE(parseObservedSeries(text, o, s, f)) << f.message;
  return s;
}

// Returns the whole message so that callers can compare it word for word, line number included. An
// accepted text fails the test here, before the caller's own comparison.
std::string refusal(std::string_view text, const SeriesOptions& o) {
  ObservedSeries s;
  SeriesFault f;
  EXPECT_FALSE(parseObservedSeries(text, o, s, f));
  return f.message;
}

TEST(TextFields, SplitsAtTheDelimiterWithQuotesAsSpreadsheetsWriteThem) {
  struct Case {
    std::string_view line;
    char delimiter;
    std::vector<std::string_view> fields;
  };
  // With a character delimiter each separator counts, so "a,," has three fields, the last two
  // empty. With BLANKS, a run of spaces and tabs is one separator and those at either end make no
  // field. Quotes protect the delimiter, and a doubled quote inside them stands for one.
  const Case cases[] = {
      {"a, b ,c", ',', {"a", "b", "c"}},
      {"a,,", ',', {"a", "", ""}},
      {"\"x, y\",2", ',', {"x, y", "2"}},
      {"\"say \"\"hi\"\"\";3", ';', {"say \"hi\"", "3"}},
      {"  2024-01-01T00:00   1.5\t2 ", BLANKS, {"2024-01-01T00:00", "1.5", "2"}},
      {"\"a b\"  c", BLANKS, {"a b", "c"}},
      {"5,091\t7", '\t', {"5,091", "7"}},
  };
  // The fields are views, and the text say "hi" does not occur contiguously in its line, where the
  // quotes are doubled. Such a field needs storage outside the line, so scratch has to outlive the
  // use of fields.
  std::vector<std::string_view> fields;
  std::string scratch;
  for (const Case& c : cases) {
    ASSERT_TRUE(splitFields(c.line, c.delimiter, fields, scratch)) << c.line;
    EXPECT_EQ(fields, c.fields) << c.line;
  }
  // Two malformed quotings: one never closed, and one with text between the closing quote and the
  // delimiter.
  EXPECT_FALSE(splitFields("\"open,1", ',', fields, scratch));
  EXPECT_FALSE(splitFields("\"a\"b,1", ',', fields, scratch));
  std::int32_t v = 0;
  // Reads exactly 3 digits from index 2. The two refusals below are a count that runs past the end
  // (one character is left where two are asked for) and a character that is not a digit.
  EXPECT_TRUE(digitsAt("ab123", 2, 3, v));
  EXPECT_EQ(v, 123);
  EXPECT_FALSE(digitsAt("12", 1, 2, v));
  EXPECT_FALSE(digitsAt("1x", 0, 2, v));
  EXPECT_EQ(trimmed(" \t x y\r"), "x y");
}

TEST(ObservedSeries, SemicolonExportWithMetadataTwoTimeColumnsAndDecimalCommas) {
  SeriesOptions o = levelAndPressure();
  o.timeColumn = "Date+Time";
  // The metadata lines also split at ';' into two fields, so the header must be found by its
  // column names and not by its field count. The rows end in CRLF while the lines above end in LF,
  // and both must read alike.
  const ObservedSeries s = read(
      "Serial number;12345\nLocation;Well 7\n\nDate;Time;LEVEL;Pressure\n"
      "01.01.2024;00:00:00;5,091;10,25\r\n01.01.2024;00:15:00;5,1;10\r\n",
      [&] {
        o.dateOrder = DateOrder::Dmy;
        return o;
      }());
  EXPECT_EQ(s.delimiter, ';');
  EXPECT_TRUE(s.decimalComma);
  // Lines count from 1 and the blank line counts too: two of metadata, one blank, then the header.
  EXPECT_EQ(s.headerLine, 4);
  ASSERT_EQ(s.times.size(), 2U);
  EXPECT_EQ(s.times[0], DAY_2024);
  EXPECT_EQ(s.times[1], DAY_2024 + 900.0);
  // Values are indexed by column first, in the order of the options' columns, and then by row.
  EXPECT_EQ(s.values[0][0], 5.091);
  EXPECT_EQ(s.values[1][0], 10.25);
}

TEST(ObservedSeries, TabExportWithAUnitsRowConvertsEachColumn) {
  // The text opens with a UTF-8 byte order mark, which must not become part of the first, quoted
  // name. The capitalised headings match the lower-case roles, and Temp, which was not asked for,
  // is passed over and has no entry in units.
  const ObservedSeries s = read(
      "\xEF\xBB\xBF\"Time\"\t\"Level\"\t\"Pressure\"\tTemp\nUTC\tcm\tkPa\tdegC\n"
      "2024-01-01T00:00Z\t150\t9.80665\t7.5\n",
      levelAndPressure());
  EXPECT_EQ(s.delimiter, '\t');
  EXPECT_EQ(s.units, (std::vector<std::string>{"cm", "kPa"}));
  // 150 cm is 1.5 m, and 9.80665 kPa is the pressure of 1 m of water, the unit in which pressures
  // are kept.
  EXPECT_EQ(s.values[0][0], 1.5);
  EXPECT_EQ(s.values[1][0], 1.0);
  // A unit given wins over the units row; a row of another kind of unit is refused.
  SeriesOptions o = levelAndPressure();
  o.columns[0].unit = "mm";
  // 150 read as mm gives 0.15; the cm of the units row would have given 1.5. The x in the time
  // column's units cell does no harm.
  EXPECT_EQ(read("time,level\nx,cm\n2024-01-01T00:00Z,150\n", o).values[0][0], 0.15);
  EXPECT_EQ(refusal("time,level\n-,kPa\n2024-01-01T00:00Z,1\n", levelAndPressure()),
            "line 2: the units row gives level in \"kPa\"; expected a length (m, cm, mm, ft, in)");
}

TEST(ObservedSeries, UnitsConvertByTheirDefinitions) {
  struct Case {
    std::string_view unit;
    Quantity quantity;
    double value;
    double metres;
  };
  // A pressure becomes metres of water by way of pascals, at 9806.65 Pa to the metre: 1013.25 hPa
  // / 98.0665 is about 10.33 m. The comparison is exact, so the expected expressions must round as
  // the conversion does; reordering their factors can change the last bit.
  const Case cases[] = {
      {"ft", Quantity::Length, 10.0, 10.0 * 0.3048},
      {"in", Quantity::Length, 10.0, 10.0 * 0.0254},
      {"mm", Quantity::Length, 1234.0, 1.234},
      {"[m]", Quantity::Length, 2.5, 2.5},
      {"hPa", Quantity::Pressure, 1013.25, 1013.25 / 98.0665},
      {"mbar", Quantity::Pressure, 1013.25, 1013.25 / 98.0665},
      {"Pa", Quantity::Pressure, 9806.65, 1.0},
      {"bar", Quantity::Pressure, 1.0, 100000.0 / 9806.65},
      {"psi", Quantity::Pressure, 14.7, 14.7 * 6894.757293168 / 9806.65},
      {"inHg", Quantity::Pressure, 29.92, 29.92 * 3386.389 / 9806.65},
      {"mmHg", Quantity::Pressure, 760.0, 760.0 * 133.322387415 / 9806.65},
      {"cm H2O", Quantity::Pressure, 50.0, 0.5},
      {"ftH2O", Quantity::Pressure, 1.0, 0.3048},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(knownUnit(c.unit, c.quantity)) << c.unit;
    EXPECT_EQ(toMetres(c.value, c.unit, c.quantity), c.metres) << c.unit;
  }
  // A unit is known only for its quantity: kPa is accepted as a pressure in the table above, but
  // not as a length.
  EXPECT_FALSE(knownUnit("kPa", Quantity::Length));
  EXPECT_FALSE(knownUnit("furlong", Quantity::Length));
}

TEST(ObservedSeries, TimesInEveryForm) {
  struct Case {
    std::string_view time;
    TimeFormat format;
    DateOrder order;
    double seconds;
  };
  // An offset is subtracted to reach UTC: 10:00+10:00 is midnight, and 00:00:30.25-0030 is 30
  // minutes later, 1830.25 s. Times without a zone count as UTC here. 12:30 AM is 1800 s into the
  // day. Spreadsheet serial 25569 is 1970-01-01, so 45292.25 is day 19723 plus a quarter of a day,
  // 21600 s. Deck times pass through unchanged.
  const Case cases[] = {
      {"2024-01-01T00:00Z", TimeFormat::Iso, DateOrder::Iso, DAY_2024},
      {"2024-01-01 10:00:00+10:00", TimeFormat::Iso, DateOrder::Iso, DAY_2024},
      {"2024-01-01T00:00:30.25-0030", TimeFormat::Iso, DateOrder::Iso, DAY_2024 + 1830.25},
      {"2024-01-01T01:00+01", TimeFormat::Iso, DateOrder::Iso, DAY_2024},
      {"25/06/2009 22:00", TimeFormat::Iso, DateOrder::Dmy, 14420.0 * 86400 + 79200},
      {"06/25/2009 10:00 PM", TimeFormat::Iso, DateOrder::Mdy, 14420.0 * 86400 + 79200},
      {"06/25/2009 12:30 AM", TimeFormat::Iso, DateOrder::Mdy, 14420.0 * 86400 + 1800},
      {"2009/06/25 22:00", TimeFormat::Iso, DateOrder::Ymd, 14420.0 * 86400 + 79200},
      {"1704067200", TimeFormat::Unix, DateOrder::Iso, DAY_2024},
      {"25569", TimeFormat::Spreadsheet, DateOrder::Iso, 0.0},
      {"45292.25", TimeFormat::Spreadsheet, DateOrder::Iso, DAY_2024 + 21600},
      {"3.75", TimeFormat::Deck, DateOrder::Iso, 3.75},
  };
  for (const Case& c : cases) {
    SeriesOptions o;
    o.timeFormat = c.format;
    o.dateOrder = c.order;
    // The year limits are opened wide so that these cases test only how a time is written. The
    // next test keeps the default limits and checks that they refuse.
    o.firstYear = 1;
    o.lastYear = 9999;
    o.columns = {column("level")};
    const std::string text = "time,level\n\"" + std::string(c.time) + "\",1\n";
    const ObservedSeries s = read(text, o);
    ASSERT_EQ(s.times.size(), 1U) << c.time;
    EXPECT_EQ(s.times[0], c.seconds) << c.time;
  }
}

TEST(ObservedSeries, TimesRefusedWithTheirLine) {
  struct Case {
    std::string_view time;
    TimeFormat format;
    FaultKind kind;
  };
  // The date without a time of day, 30 February, hour 24 and an offset of 24 hours are all
  // BadTime. The year 2101 and serial 60, which falls in early 1900, are well formed but lie
  // outside the default years, which is a separate kind of fault.
  const Case cases[] = {
      {"25/06/2009 22:00", TimeFormat::Iso, FaultKind::NeedsDateOrder},
      {"2024-01-01", TimeFormat::Iso, FaultKind::BadTime},
      {"2024-02-30T00:00", TimeFormat::Iso, FaultKind::BadTime},
      {"2024-01-01T24:00", TimeFormat::Iso, FaultKind::BadTime},
      {"2024-01-01T00:00+24:00", TimeFormat::Iso, FaultKind::BadTime},
      {"2101-01-01T00:00Z", TimeFormat::Iso, FaultKind::OutsideYears},
      {"60", TimeFormat::Spreadsheet, FaultKind::OutsideYears},
      {"x", TimeFormat::Unix, FaultKind::BadTime},
  };
  for (const Case& c : cases) {
    SeriesOptions o;
    o.timeFormat = c.format;
    o.columns = {column("level")};
    ObservedSeries s;
    SeriesFault f;
    const std::string text = "time,level\n2000-01-01T00:00Z,1\n" + std::string(c.time) + ",1\n";
    if (c.format != TimeFormat::Iso) o.headerLine = 1;
    const bool ok = parseObservedSeries(
        c.format == TimeFormat::Iso ? text : "time,level\n" + std::string(c.time) + ",1\n", o, s,
        f);
    EXPECT_FALSE(ok) << c.time;
    EXPECT_EQ(f.kind, c.kind) << c.time << ": " << f.message;
    EXPECT_EQ(f.line, c.format == TimeFormat::Iso ? 3 : 2) << c.time;
  }
}

TEST(ObservedSeries, CivilTimesInANamedZoneRepeatAndSkipAtItsChanges) {
  const date::time_zone* berlin = nullptr;
  // An empty string means the zone was found and berlin now points to it. The assertion is fatal
  // because everything below depends on that pointer.
  ASSERT_EQ(tidegen::checkNamedZone("Europe/Berlin", berlin), "");
  SeriesOptions o;
  o.zone = berlin;
  o.zoneName = "Europe/Berlin";
  o.columns = {column("level")};
  // 2024-10-27: clocks go back from 03:00 CEST to 02:00 CET; the hour 02:00-03:00 is read twice,
  // its second pass found by the time stepping back by the change's hour.
  const ObservedSeries s = read(
      "time,level\n2024-10-27 01:30,1\n2024-10-27 02:00,1\n2024-10-27 02:30,1\n"
      "2024-10-27 02:00,1\n2024-10-27 02:30,1\n2024-10-27 03:00,1\n",
      o);
  const double first = 20023.0 * 86400 - 1800;  // 2024-10-27T01:30+02:00 is 2024-10-26T23:30Z
  ASSERT_EQ(s.times.size(), 6U);
  // The clock reads 01:30, 02:00, 02:30, 02:00, 02:30, 03:00, yet the instants are evenly 1800 s
  // apart: the first 02:00 is 00:00Z and the second 01:00Z. Taking both passes at the same offset
  // would make the fourth time equal the second.
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(s.times[i], first + 1800.0 * static_cast<double>(i));
  // 2024-03-31: 02:00 to 03:00 does not exist.
  ObservedSeries t;
  SeriesFault f;
  // 01:30 is a valid time before the change; 02:30 falls inside the skipped hour and is refused
  // rather than moved to either side of it.
  EXPECT_FALSE(
      parseObservedSeries("time,level\n2024-03-31 01:30,1\n2024-03-31 02:30,1\n", o, t, f));
  EXPECT_EQ(f.kind, FaultKind::SkippedTime);
  EXPECT_EQ(f.message,
            "line 3: time \"2024-03-31 02:30\" does not exist in Europe/Berlin (a change of offset "
            "skips it)");
  // A step back of other than the change's amount is out of order.
  EXPECT_EQ(refusal("time,level\n2024-10-27 03:30,1\n2024-10-27 01:00,1\n", o),
            "line 3: time \"2024-10-27 01:00\" comes before the time on line 2; expected times in "
            "increasing order");
}

TEST(ObservedSeries, MissingValuesLeaveRowsOutAndAreCounted) {
  SeriesOptions o = levelAndPressure();
  // The marker adds to those the reader already knows: the empty field, NaN, null and NA below are
  // taken as missing without being listed.
  o.missing = {"-9999"};
  o.keepLines = true;
  const ObservedSeries s = read(
      "time,level,pressure\n2024-01-01T00:00Z,1,2\n2024-01-01T01:00Z,,2\n"
      "2024-01-01T02:00Z,NaN,null\n2024-01-01T03:00Z,-9999,2\n2024-01-01T04:00Z,1,NA\n"
      "2024-01-01T05:00Z,1,2\n",
      o);
  EXPECT_EQ(s.times.size(), 2U);
  EXPECT_EQ(s.lines, (std::vector<std::int32_t>{2, 7}));
  EXPECT_EQ(s.leftOut, (std::vector<std::int64_t>{3, 2}));
  // The gap is measured between kept rows, here 00:00 and 05:00, and not between the rows of the
  // file.
  EXPECT_EQ(s.longestGapSeconds, 5 * 3600.0);
  // A column not needed keeps its row, NaN where missing.
  o.columns[1].needed = false;
  const ObservedSeries t = read("time,level,pressure\n2024-01-01T00:00Z,1,-\n", o);
  EXPECT_TRUE(std::isnan(t.values[1][0]));
}

TEST(ObservedSeries, HeadersAndRowsRefusedWithTheirLine) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // Each kind of bad number has its own message: 0.1x does not parse, 1e999 overflows a double,
  // and 2e6 is finite but beyond the limit of 1000000 m. In the last case 01:00+01:00 is 00:00Z,
  // so the order is checked on instants and not on the written times.
  const Case cases[] = {
      {"", "empty file; expected a header line"},
      {"time;x\n2024-01-01T00:00Z;1\n", "line 1: the header, split at ';', has no column level"},
      {"time,level,depth\n",
       "line 1: the header has two columns for level: level and depth; "
       "expected one"},
      {"time,level,Level\n", "line 1: column Level is named twice"},
      {"time,level\n2024-01-01T00:00Z,1,2\n", "line 2: 3 fields; expected 2 as in the header"},
      {"time level\n2024-01-01 00:00 1\n",
       "line 2: 3 fields; expected 2 as in the header (split at blanks: write the times with a T, "
       "or name the date and the time columns as Date+Time)"},
      {"time,level\n2024-01-01T00:00Z,0.1x\n", "line 2: level \"0.1x\" is not a number"},
      {"time,level\n2024-01-01T00:00Z,1e999\n", "line 2: level \"1e999\" is not a finite number"},
      {"time,level\n2024-01-01T00:00Z,2e6\n",
       "line 2: level \"2e6\" is out of range; expected at most 1000000 m either way"},
      {"time,level\n2024-01-01T00:00Z,\"1\n", "line 2: a quoted field is not closed"},
      {"time,level\n\n", "line 2: no values after the header"},
      {"time,level\n2024-01-01T00:00Z,1\n2024-01-01T01:00+01:00,1\n",
       "line 3: time \"2024-01-01T01:00+01:00\" is the same instant as the time on line 2; "
       "expected times in increasing order"},
  };
  SeriesOptions o;
  o.columns = {column("level")};
  // Either name will do for the level, which is why a header with both is refused as ambiguous.
  // Messages still call the column by its role, level.
  o.columns[0].names = {"level", "depth"};
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text, o), c.message) << c.text;
  // Semicolon files read decimal commas; comma files refuse them as numbers.
  EXPECT_EQ(refusal("time;level\n2024-01-01T00:00Z;1,5\n",
                    [&] {
                      // The copy leaves o as it was. Asking for the decimal point overrides the
                      // comma that a semicolon file would otherwise get, so 1,5 is no number here.
                      SeriesOptions p = o;
                      p.decimal = Decimal::Point;
                      return p;
                    }()),
            "line 2: level \"1,5\" is not a number");
}

TEST(ObservedSeries, LinesAreBounded) {
  SeriesOptions o;
  o.columns = {column("level")};
  // The time and its comma add 18 characters to a value of MAX_LINE digits, so the line is over
  // the limit by 18.
  const std::string row = "2024-01-01T00:00Z," + std::string(MAX_LINE, '1');
  EXPECT_EQ(refusal("time,level\n" + row + "\n", o),
            "line 2: longer than 65536 characters; expected one row");
  // Time, comma and digit are 19 characters, so the padding brings the line to exactly MAX_LINE.
  // It is still accepted with CRLF after it, so the line end does not count, and the trailing
  // blanks do not spoil the number.
  const std::string fits = "2024-01-01T00:00Z,1" + std::string(MAX_LINE - 19, ' ');
  EXPECT_EQ(read("time,level\n" + fits + "\r\n", o).times.size(), 1U);
}

TEST(ObservedSeries, ColumnsByNumberWithoutAHeaderAndTimesPerSeries) {
  SeriesOptions o;
  // Zero means there is no header: the first line is already data, and columns are chosen by
  // number, counted from 1. The delimiter has to be found from the data rows alone.
  o.headerLine = 0;
  o.timeColumn = "2";
  o.columns = {column("level")};
  o.columns[0].choice = "1";
  const ObservedSeries s = read("5;2024-01-01T00:00Z\n6;2024-01-01T00:01Z\n", o);
  EXPECT_EQ(s.times.size(), 2U);
  EXPECT_EQ(s.values[0][1], 6.0);
  // The fit's wells: times restart with each value of x, and are checked within each.
  SeriesOptions fit;
  fit.timeFormat = TimeFormat::Deck;
  fit.seriesRole = "x";
  fit.columns = {column("head", Quantity::Plain), column("x", Quantity::Plain, false)};
  // The time falls from 1 back to 0.5 on the third row, which is accepted because x changes from
  // 10 to 20 there. In the refusal below, x stays at 10 and the same kind of step is an error.
  EXPECT_EQ(read("time,x,head\n0.5,10,1\n1,10,1\n0.5,20,1\n1,20,1\n", fit).times.size(), 4U);
  EXPECT_EQ(refusal("time,x,head\n0.5,10,1\n1,10,1\n0.75,10,1\n", fit),
            "line 4: time \"0.75\" comes before the time on line 3; expected times in increasing "
            "order");
  // Gaps are a well's own: a missing last head of one well spans to that row only, not to the
  // first time of a later-starting well; a well's leading run counts from its own first row.
  struct Gap {
    const char* text;
    double longest;
  };
  // In the first case the missing head at 2 gives 2 - 1 = 1, not 10 - 1 = 9. In the third, the
  // well at x = 20 has its first head at 13 but its first row at 10, so its gap is 3.
  const Gap gaps[] = {
      {"time,x,head\n0,10,1\n1,10,1\n2,10,\n10,20,1\n11,20,1\n", 1.0},
      {"time,x,head\n0,10,1\n1,10,\n2,10,\n10,20,1\n11,20,1\n", 2.0},
      {"time,x,head\n0,10,1\n1,10,1\n10,20,\n12,20,\n13,20,1\n", 3.0},
      {"time,x,head\n0,10,1\n1,10,\n2,10,1\n5,20,1\n", 2.0},
  };
  for (const Gap& g : gaps) {
    const ObservedSeries s2 = read(g.text, fit);
    EXPECT_EQ(s2.longestGapSeconds, g.longest) << g.text;
  }
}

TEST(WellRecord, DepthDatumAbsoluteAndASeparateBarometer) {
  const std::string dir = ::testing::TempDir();
  // Writes in binary mode so that the line ends reach the reader exactly as given, and returns the
  // path for the call that reads the file.
  const auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  };
  SeriesOptions o;
  // One record serves all the reads below, so each read has to replace what the last one left: the
  // second depth read must give one level, not two.
  WellRecord r;
  SeriesFault f;
  // A depth column is depth, down positive: below a datum of 100 m.
  const std::string depth = write("depth.csv", "time,depth\n2024-01-01T00:00Z,2.5\n");
  WellOptions w;
  ASSERT_TRUE(readWellRecord(depth, o, w, r, f)) << f.message;
  EXPECT_EQ(r.level, std::vector<double>{-2.5});
  EXPECT_TRUE(r.pressure.empty());
  w.datum = 100.0;
  ASSERT_TRUE(readWellRecord(depth, o, w, r, f)) << f.message;
  // The level is the datum less the depth, 100 - 2.5. Without a datum it was the depth with its
  // sign changed, -2.5.
  EXPECT_EQ(r.level, std::vector<double>{97.5});
  // An absolute transducer in kPa with its barometer: the water column over the sensor.
  const std::string absolute =
      write("absolute.csv", "time,level,pressure\n2024-01-01T00:00Z,29.41995,9.80665\n");
  WellOptions a;
  a.absolute = true;
  // The file has no units row, so this unit has to serve the level column as well, which holds the
  // absolute pressure.
  a.pressureUnit = "kPa";
  ASSERT_TRUE(readWellRecord(absolute, o, a, r, f)) << f.message;
  // 29.41995 kPa is 3 m of water and the barometer's 9.80665 kPa is 1 m, which leaves 2 m over the
  // sensor.
  EXPECT_EQ(r.level[0], 29.41995 / 9.80665 - 1.0);
  EXPECT_EQ(r.pressure[0], 1.0);
  // A barometer read hourly, put on 15-minute levels; rows more than 1 h from a reading left out.
  const std::string levels =
      write("levels.csv",
            "time,level\n2024-01-01T00:00Z,1\n2024-01-01T00:15Z,1\n2024-01-01T00:30Z,1\n"
            "2024-01-01T04:00Z,1\n2024-01-01T06:00Z,1\n");
  const std::string baro = write("baro.txt",
                                 "# barometer\nTime\tPressure\n\thPa\n2023-12-31T23:00Z\t980.665\n"
                                 "2024-01-01T00:00Z\t1078.7315\n2024-01-01T01:00Z\t980.665\n"
                                 "2024-01-01T06:00Z\t980.665\n");
  WellOptions b;
  b.pressureFile = baro;
  b.maxGapSeconds = 3600.0;
  o.keepTimeTexts = true;
  ASSERT_TRUE(readWellRecord(levels, o, b, r, f)) << f.message;
  ASSERT_EQ(r.times.size(), 4U);
  EXPECT_EQ(r.pressure[0], 1078.7315 / 98.0665);
  // 980.665 hPa is 10 m of water and 1078.7315 hPa is 11 m. At 00:15, a quarter of the way from
  // the 00:00 reading to the 01:00 one, linear interpolation gives 11 - 0.25 = 10.75 m.
  EXPECT_EQ(r.pressure[1], 1078.7315 / 98.0665 + 0.25 * (10.0 - 1078.7315 / 98.0665));
  EXPECT_EQ(r.times[3], DAY_2024 + 6 * 3600.0);
  // The 04:00 level is the row left out: it lies 3 h after the 01:00 reading and 2 h before the
  // 06:00 one. The longest gap therefore runs from 00:30 to 06:00, 5.5 h.
  EXPECT_EQ(r.leftOutPressure, 1);
  EXPECT_EQ(r.longestGapSeconds, 5.5 * 3600.0);
  // The kept rows' time texts stand end to end in one string, and timeEnds holds where each stops,
  // so row 3 lies between the ends of rows 2 and 3. Rows left out have no entry.
  EXPECT_EQ(r.timeTexts.substr(r.timeEnds[2], r.timeEnds[3] - r.timeEnds[2]), "2024-01-01T06:00Z");
}

}  // namespace
}  // namespace series
