// Run request: the plain values of a run in options mode (the time base, one pass per output
// file, the workers). Filled by the command line and the stations table; read by the tide run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tidegen/elastic_earth.h"

namespace tidegen {

enum class OutputFormat : std::uint8_t {
  Legacy,  // the dialog's file: (F10.6, F12.4), CR LF
  Csv,     // a header, then ISO 8601 time, the legacy day column and the tide value; LF
};

// The time base as the dialog holds it: the start in Greenwich time (hours, minute, day of the
// year, four-digit year), the number of steps and the interval in single precision.
struct TimeBase {
  std::int32_t startHours = 0;
  std::int32_t startMinute = 0;
  std::int32_t startDay = 1;
  std::int32_t year = 2000;
  std::int64_t stepCount = 0;
  float stepInterval = 1.0F;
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
  OutputFormat format = OutputFormat::Legacy;
  std::string output;
  std::int32_t line = 0;  // its line in the stations table; 0 for the command line's station
};

struct RunRequest {
  TimeBase time;
  std::vector<StationPass> passes;
  std::int32_t jobs = 1;                 // worker threads
  EarthModel earth = EarthModel::Rigid;  // every pass's earth, with its Love numbers
  LoveNumbers love = NOMINAL_LOVE_NUMBERS;
};

}  // namespace tidegen
