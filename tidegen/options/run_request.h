// Run request: the plain values of a run in options mode (the time base, one pass per output
// file, the workers). Filled by the command line and the stations table; read by the tide run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "series/time_zones.h"
#include "tidegen/tide/elastic_earth.h"

namespace tidegen {

enum class OutputFormat : std::uint8_t {
  Legacy,  // the dialog's file: (F10.6, F12.4), CR LF
  Csv,     // a header, then ISO 8601 time, the legacy day column and the tide value; LF
  ByName,  // no layout asked for: Csv for an output whose name ends in .csv, else Legacy
};

// The layout of an output: the one asked for, or without one that of its name's ending.
inline OutputFormat formatOfOutput(const OutputFormat& asked, const std::string& output) {
  if (asked != OutputFormat::ByName) return asked;
  const std::size_t n = output.size();
  const bool csv = n >= 4 && output[n - 4] == '.' && (output[n - 3] | 0x20) == 'c' &&
                   (output[n - 2] | 0x20) == 's' && (output[n - 1] | 0x20) == 'v';
  return csv ? OutputFormat::Csv : OutputFormat::Legacy;
}

// The time base as the dialog holds it: the start in Greenwich time (hours, minute, day of the
// year, four-digit year), the number of steps and the interval in single precision.
struct TimeBase {
  std::int32_t startHours = 0;
  std::int32_t startMinute = 0;
  std::int32_t startDay = 1;
  std::int32_t year = 2000;
  std::int64_t stepCount = 0;
  float stepInterval = 1.0F;
  // An interval given with a unit: exactly this many seconds between steps, every step's time
  // and tides at the start plus whole multiples of it; 0 for the dialog's single-precision hours.
  std::int64_t stepSeconds = 0;
};

// One column of a table of several tide types: the type and its azimuth (degrees, single
// precision as the dialog holds it); hasAzimuth when the list gave it (tilt@90).
struct TypeColumn {
  std::int32_t tideType = 1;
  bool hasAzimuth = false;
  float azimuth = 0.0F;
};

// One output file: the station and tide type as the dialog holds them (single-precision height
// in metres, decimal degrees north and east, azimuth in degrees), the zone of the time column as
// minutes east of Greenwich (Pacific standard time is -480), the layout and the file ("-" is
// standard output).
struct StationPass {
  float height = 0.0F;
  float latitude = 0.0F;
  float longitude = 0.0F;
  std::int32_t tideType = 1;
  float azimuth = 0.0F;
  std::int32_t zoneMinutes = 0;
  // An IANA zone (time_zones.h), whose offset changes; zoneMinutes is then its offset at the
  // start, and null for a fixed zone.
  const date::time_zone* namedZone = nullptr;
  OutputFormat format = OutputFormat::Legacy;
  std::string output;
  std::int32_t line = 0;  // its line in the stations table; 0 for the command line's station
  // Several tide types (type_lists.h): one CSV column each, in this order; empty for the one
  // type of tideType and azimuth.
  std::vector<TypeColumn> columns;
};

struct RunRequest {
  TimeBase time;
  std::vector<StationPass> passes;
  std::int32_t jobs = 1;                 // worker threads
  EarthModel earth = EarthModel::Rigid;  // every pass's earth, with its Love numbers
  LoveNumbers love = NOMINAL_LOVE_NUMBERS;
};

}  // namespace tidegen
