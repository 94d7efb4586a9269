// Observed time series: one reader for the tables that loggers, gauges and spreadsheets export (a
// well's level and barometric pressure, a stream's stage, observed heads), each column found by
// name or number and converted to metres, the times to seconds in UTC. Called by `tidegen
// response`, `kaven fit` and the Python package, each with its own settings.
//
// What is read:
// - lines ending in LF or CR LF, at most MAX_LINE characters; a byte-order mark before the first;
//   blank lines and lines starting with # skipped wherever they are;
// - the delimiter: comma, semicolon, tab or runs of blanks, found from the header line (the first
//   of these, in the order tab, semicolon, comma, blanks, at which the header holds the named
//   columns) unless given;
// - the header: the first line that holds every named column (lines of metadata before it are
//   skipped), or the line given; none with headerLine 0 (then every column is given by number);
//   names compared without regard to case, quoted or not; `skipLines` lines after the header are
//   skipped; the first line under the header is the units row when each of its cells is empty or
//   a unit this reader knows (a unit of length or pressure, or degC, %, V and the like);
// - numbers with a decimal point, or a decimal comma in a semicolon file (or as `decimal` says);
//   no thousands separators; empty cells and NaN, NA, N/A, #N/A, null and - (in any case), and
//   the `missing` texts, are missing values;
// - times as `timeFormat` says (see TimeFormat), in `zone` when written without an offset.
//
// Every refusal is a SeriesFault: the line, what is wrong, and the one line of its message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "series/text_fields.h"  // MAX_LINE, the longest line read

namespace date {
class time_zone;
}

namespace series {

enum class Delimiter : std::uint8_t { Found, Comma, Semicolon, Tab, Blanks };
enum class Decimal : std::uint8_t { Found, Point, Comma };

// iso: YYYY-MM-DD, a T or a blank, HH:MM, optionally :SS and a fraction, then Z, an offset
//      (+HH:MM, +HHMM, +HH) or none; with a date order also DD/MM/YYYY, MM/DD/YYYY or
//      YYYY/MM/DD (/ . or - between), HH:MM[:SS] and optionally AM or PM;
// unix: seconds from 1970-01-01T00:00Z, a plain number;
// spreadsheet: serial days of the 1900 date system (25569 is 1970-01-01T00:00), civil times as
//      the zone says; serials below 61 (before 1900-03-01, where that system counts a day that
//      never was) are refused;
// deck: plain numbers in the deck's own units, taken as they are.
enum class TimeFormat : std::uint8_t { Iso, Unix, Spreadsheet, Deck };
enum class DateOrder : std::uint8_t { Iso, Dmy, Mdy, Ymd };

// What a column's values are, and so which units convert them to metres.
//   length: m, cm, mm, ft (0.3048 m), in (0.0254 m);
//   pressure, as metres of water (1000 kg/m^3 at standard gravity, 9806.65 Pa a metre): m, cm, mm
//   (also written mH2O, cmH2O, mmH2O), ftH2O, Pa, kPa, hPa, mbar, bar, psi (6894.757293168 Pa),
//   inHg (3386.389 Pa), mmHg (133.322387415 Pa);
//   plain: no unit (a distance in the deck's units, a standard deviation).
enum class Quantity : std::uint8_t { Length, Pressure, Plain };

// One value column the caller asks for.
struct ValueColumn {
  std::string role;                // its name in messages: level, pressure, stage, head, x, sigma
  std::vector<std::string> names;  // header names that are this column (any one; two refused)
  std::string choice;              // the user's column: a name, or a number from 1; empty: names
  Quantity quantity = Quantity::Plain;
  std::string unit;      // the unit given; empty: the units row's, else metres
  bool required = true;  // a header without this column is refused
  bool needed = true;    // a row without its value is left out (and counted)
  double limit = 1e6;    // |value| after the unit at most this, else refused
  std::string expected;  // what a value should be, for messages ("metres")
};

struct SeriesOptions {
  Delimiter delimiter = Delimiter::Found;
  Decimal decimal = Decimal::Found;
  std::int32_t headerLine = -1;  // 1-based line of the header; 0: none; -1: found
  std::int32_t skipLines = 0;    // lines after the header left unread
  // The time column: a name, a number from 1, or two joined by + (Date+Time, 2+3): a date and a
  // time of day in two columns.
  std::string timeColumn = "time";
  TimeFormat timeFormat = TimeFormat::Iso;
  DateOrder dateOrder = DateOrder::Iso;
  bool dateAlone = false;                 // YYYY-MM-DD alone is midnight; otherwise refused
  std::int32_t zoneMinutes = 0;           // offset of times written without one, minutes east
  const date::time_zone* zone = nullptr;  // or an IANA zone for them (daylight saving included)
  std::string zoneName;                   // its name, for messages
  std::vector<std::string> missing;       // more texts that mark a missing value (-9999)
  std::int32_t firstYear = 1900;          // the years times may lie in
  std::int32_t lastYear = 2100;
  // The order of times: each time after the one before (equal ones refused too when strictly).
  // With `seriesRole` (the fit's x) the order is checked within each run of rows of one value of
  // that column: the wells follow one another, their times restarting.
  bool strictlyIncreasing = true;
  std::string seriesRole;
  bool keepLines = false;      // fill ObservedSeries::lines
  bool keepTimeTexts = false;  // fill ObservedSeries::timeTexts
  std::vector<ValueColumn> columns;
};

// A series in compact form: one time and one double for each column a row, rows without a
// needed value left out.
struct ObservedSeries {
  std::vector<double> times;                // seconds from 1970-01-01T00:00Z (deck: as written)
  std::vector<std::vector<double>> values;  // for each ValueColumn, in metres; NaN where missing
  std::vector<std::int32_t> lines;          // each row's line in the file (with keepLines)
  // The times as written, one after the other (with keepTimeTexts): row i is
  // timeTexts.substr(timeEnds[i-1], timeEnds[i] - timeEnds[i-1]), the first from 0.
  std::string timeTexts;
  std::vector<std::uint32_t> timeEnds;
  std::string firstTime;  // the first and the last row's time as written
  std::string lastTime;
  std::vector<std::int64_t> leftOut;  // for each ValueColumn, rows without its value
  double longestGapSeconds = 0.0;     // the longest span of rows left out (between rows kept)
  char delimiter = ',';               // the delimiter read (' ' for blanks)
  bool decimalComma = false;          // whether numbers were read with a decimal comma
  std::int32_t headerLine = 0;        // the header's line (0: none)
  std::vector<std::string> units;     // for each ValueColumn, the unit applied ("" plain)
  std::vector<std::string> names;     // for each ValueColumn, its header name ("" not found)
};

enum class FaultKind : std::uint8_t {
  Unreadable,      // the file cannot be opened or read
  LineTooLong,     // a line beyond MAX_LINE
  NoHeader,        // no line holds the columns (or the file is empty)
  MissingColumn,   // the header lacks a column
  TwoColumns,      // two header columns are candidates for one, or a name is given twice
  BadChoice,       // a column number beyond the header, a unit not known or of the wrong kind
  FieldCount,      // a row with another number of fields than the header
  OpenQuote,       // a quoted field not closed
  BadTime,         // a time that cannot be read
  NeedsDateOrder,  // a day/month date without a date order
  OutsideYears,    // a time outside the years allowed
  SkippedTime,     // a civil time that a change of offset skips
  SameTime,        // a time equal to the one before
  EarlierTime,     // a time before the one before
  BadNumber,       // a value that is not a number
  NotFinite,       // a value beyond the doubles
  OutOfRange,      // a value beyond the column's limit
  NoRows,          // nothing after the header
};

struct SeriesFault {
  FaultKind kind = FaultKind::Unreadable;
  std::int64_t line = 0;       // 0: the file as a whole
  std::string role;            // the column ("time" for times)
  std::string text;            // the field as written
  std::int64_t otherLine = 0;  // the line of the earlier time (SameTime, EarlierTime)
  std::size_t fields = 0;      // the row's fields and the header's (FieldCount)
  std::size_t headerFields = 0;
  std::string message;  // the whole message: "line 7: level \"x\" is not a number"
};

// Reads the file at `path` ("-" is not special). True and `out` filled, or false and `fault`.
bool readObservedSeries(const std::string& path, const SeriesOptions& options, ObservedSeries& out,
                        SeriesFault& fault);
// The same from text in memory.
bool parseObservedSeries(std::string_view text, const SeriesOptions& options, ObservedSeries& out,
                         SeriesFault& fault);

// Whether `unit` names a unit of the quantity (in any case; brackets and blanks around it and
// "H2O" after a length are allowed: "[kPa]", "cm H2O").
bool knownUnit(std::string_view unit, const Quantity& quantity);
// The value in metres (of water for a pressure); the unit one that knownUnit accepts. Each
// conversion is one division or one multiplication by the unit's defining number (kPa: x /
// 9.80665, ft: x * 0.3048), or for the units defined through pascals (bar, psi, inHg, mmHg) the
// value in pascals divided by 9806.65.
double toMetres(double value, std::string_view unit, const Quantity& quantity);

// One ISO 8601 time (the forms of TimeFormat::Iso with the date order) as seconds from 1970; a
// time without an offset in the zone (fixed minutes, or named). `previous` (NaN for none) is the
// instant before in the series: a civil time repeated at a change of offset is its second pass
// when the first pass would not come after `previous`. Empty text, or what is wrong (without the
// line): "is not a time", "does not exist in Europe/Berlin".
std::string parseTime(std::string_view text, const SeriesOptions& options, double previous,
                      double& seconds, FaultKind& kind);

}  // namespace series
