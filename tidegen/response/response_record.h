// The observed record of `tidegen response`: a well's level and the barometric pressure read by
// the observed series' reader (series/), checked whole before anything is computed, and handed to
// the analysis as times, level and pressure. Called by the response command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "series/series_options.h"
#include "series/time_zones.h"

namespace tidegen {

struct RecordOptions {
  std::int32_t zoneMinutes = 0;  // offset of times written without one, minutes east
  // Or an IANA zone for them: each time's own offset, daylight saving included.
  const date::time_zone* namedZone = nullptr;
  std::string zoneName;
  bool depth = false;          // the level column is depth to water (down positive)
  bool keepTimeTexts = false;  // every time as written, for the CSV
  // The reader's options as the command line gave them (delimiter, header, columns, units,
  // datum, a barometer of its own file); the zone above wins over theirs.
  series::SeriesChoices choices;
};

// The record as the analysis takes it: times in seconds from 1970-01-01T00:00 UTC, strictly
// increasing; the level in metres, up positive; the pressure in metres of water (empty when the
// record has no pressure). 24 bytes a row; the times as written only with keepTimeTexts.
struct ObservedRecord {
  std::vector<double> unixSeconds;
  std::vector<double> level;
  std::vector<double> pressure;
  std::string firstTime;  // the first and the last time as written
  std::string lastTime;
  // With keepTimeTexts: row i's time is timeTexts from timeEnds[i-1] (0 for the first) to
  // timeEnds[i].
  std::string timeTexts;
  std::vector<std::uint32_t> timeEnds;
  // Rows left out for a missing level or pressure (or one beyond the barometer's reach), and the
  // longest span of them.
  std::int64_t leftOutLevel = 0;
  std::int64_t leftOutPressure = 0;
  double longestGapSeconds = 0.0;
};

// Row i's time as written (keepTimeTexts).
std::string_view timeTextOf(const ObservedRecord& record, std::size_t i);

// Reads and checks the file. Returns an empty text, or the one line that says where and why the
// record is refused ("line 7: level \"x\" is not a number; expected metres").
std::string readObservedRecord(const std::string& path, const RecordOptions& options,
                               ObservedRecord& record);

// An ISO 8601 time (YYYY-MM-DDTHH:MM[:SS[.s]] with a space allowed for the T, then Z or an
// offset +HH:MM, -HH:MM, +HHMM or +HH, or none: then zoneMinutes) into seconds from 1970.
bool parseObservedTime(std::string_view text, std::int32_t zoneMinutes, double& unixSeconds);
// The same with a named zone for the times without an offset (null: zoneMinutes), read as the
// first of a series: a civil time repeated at a change of offset is its first pass; one that
// the change skips is refused.
bool parseObservedTime(std::string_view text, std::int32_t zoneMinutes,
                       const date::time_zone* namedZone, double& unixSeconds);

}  // namespace tidegen
