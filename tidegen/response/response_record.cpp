// The observed record: the reader's settings for a well (a time column, a level or depth and an
// optional pressure; the years the ephemeris covers), its faults in the response's words.
#include "tidegen/response/response_record.h"

#include <cmath>
#include <limits>

#include "series/observed_series.h"
#include "series/well_record.h"

namespace tidegen {

namespace {

constexpr std::string_view COLUMNS_EXPECTED = "expected time,level and optionally pressure";

series::SeriesOptions seriesOptions(const RecordOptions& options) {
  series::SeriesOptions s = options.choices.reading;
  // The command line's reading choices are copied whole first, so the assignments below must stay
  // after this line: they replace the copy's zone, years and order check.
  s.zoneMinutes = options.zoneMinutes;
  s.zone = options.namedZone;
  s.zoneName = options.zoneName;
  // The years of the ephemeris (1900-01-01T00:00 to 2101-01-01T00:00).
  s.firstYear = 1900;
  // The last year counts in full, which matches ephemerisCovers, whose upper bound is the first
  // instant of 2101 and is itself excluded.
  s.lastYear = 2100;
  s.strictlyIncreasing = true;
  s.keepTimeTexts = options.keepTimeTexts;
  return s;
}

// The reader's fault in the response's words where they have always been these.
std::string worded(const series::SeriesFault& f) {
  const std::string at = f.line > 0 ? "line " + std::to_string(f.line) + ": " : std::string();
  switch (f.kind) {
    case series::FaultKind::MissingColumn:
      // The choice rests on the wording of the reader's message: if that phrase changes there,
      // this branch is silently passed over and the reader's own text is used. A missing depth
      // column is reported as level.
      if (f.message.find("split at ','") != std::string::npos) {
        return at + "no column " + (f.role == "depth" ? std::string("level") : f.role) +
               " in the header; " + std::string(COLUMNS_EXPECTED);
      }
      return f.message + "; " + std::string(COLUMNS_EXPECTED);
    case series::FaultKind::NoHeader:
      if (f.line == 0) {
        return "empty file; expected a header time,level and optionally pressure";
      }
      return f.message;
    case series::FaultKind::NeedsDateOrder:
      return at + "time \"" + f.text +
             "\" is a day/month date; expected ISO 8601 (YYYY-MM-DD), or --date-order dmy, mdy "
             "or ymd";
    case series::FaultKind::OutsideYears:
      return at + "time \"" + f.text +
             "\" is outside the ephemeris; expected the years 1900 to 2100";
    default:
      break;
  }
  return f.message;
}

}  // namespace

std::string_view timeTextOf(const ObservedRecord& record, std::size_t i) {
  // Only the ends are stored, so a row starts where the one before it ended: with ends 16 and 32,
  // row 1 is the 16 characters from 16. The index must be below timeEnds' size, and the view
  // points into the record's own text, so it lasts only as long as that text is unchanged.
  const std::uint32_t from = i == 0 ? 0 : record.timeEnds[i - 1];
  return std::string_view(record.timeTexts).substr(from, record.timeEnds[i] - from);
}

bool parseObservedTime(std::string_view text, std::int32_t zoneMinutes, double& unixSeconds) {
  return parseObservedTime(text, zoneMinutes, nullptr, unixSeconds);
}

bool parseObservedTime(std::string_view text, std::int32_t zoneMinutes,
                       const date::time_zone* namedZone, double& unixSeconds) {
  series::SeriesOptions s;
  s.zoneMinutes = zoneMinutes;
  s.zone = namedZone;
  series::FaultKind kind = series::FaultKind::BadTime;
  // An empty fault text means the time was read; the text and the kind are dropped, so the caller
  // learns only that it failed.
  return series::parseTime(text, s, std::numeric_limits<double>::quiet_NaN(), unixSeconds, kind)
      .empty();
}

std::string readObservedRecord(const std::string& path, const RecordOptions& options,
                               ObservedRecord& record) {
  // Cleared before reading, so a refused file leaves an empty record and not the rows of an
  // earlier one.
  record = ObservedRecord{};
  series::WellOptions well = options.choices.well;
  // Either source can turn depth on, and neither can turn it off for the other.
  well.depth = well.depth || options.depth;
  well.levelExpected = "metres";
  well.pressureExpected = "the barometric pressure";
  series::WellRecord r;
  series::SeriesFault fault;
  if (!series::readWellRecord(path, seriesOptions(options), well, r, fault)) {
    return worded(fault);
  }
  record.unixSeconds = std::move(r.times);
  record.level = std::move(r.level);
  record.pressure = std::move(r.pressure);
  record.timeTexts = std::move(r.timeTexts);
  record.timeEnds = std::move(r.timeEnds);
  record.leftOutLevel = r.leftOutLevel;
  record.leftOutPressure = r.leftOutPressure;
  record.longestGapSeconds = r.longestGapSeconds;
  record.firstTime = std::move(r.firstTime);
  record.lastTime = std::move(r.lastTime);
  return {};
}

}  // namespace tidegen
