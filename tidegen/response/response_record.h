// The observed record of `tidegen response`: a CSV with a header naming time, level and
// optionally pressure, read and checked whole before anything is computed. Called by the
// response command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "series/time_zones.h"

namespace tidegen {

enum class PressureUnit : std::uint8_t { MetresOfWater, KiloPascal, HectoPascal };

struct RecordOptions {
  std::int32_t zoneMinutes = 0;  // offset of times written without one, minutes east
  // Or an IANA zone for them: each time's own offset, daylight saving included.
  const date::time_zone* namedZone = nullptr;
  bool depth = false;  // the level column is depth to water (down positive)
  PressureUnit pressureUnit = PressureUnit::MetresOfWater;
};

// The record as the analysis takes it: times in seconds from 1970-01-01T00:00 UTC, strictly
// increasing; the level in metres, up positive; the pressure in metres of water (empty when the
// record has no pressure column); the text of each time as written, and its line.
struct ObservedRecord {
  std::vector<double> unixSeconds;
  std::vector<double> level;
  std::vector<double> pressure;
  std::vector<std::string> timeText;
};

// Reads and checks the file. Returns an empty text, or the one line that says where and why the
// record is refused ("line 7: level \"x\" is not a number; expected metres").
std::string readObservedRecord(const std::string& path, const RecordOptions& options,
                               ObservedRecord& record);

// An ISO 8601 time (YYYY-MM-DDTHH:MM[:SS[.s]] with a space allowed for the T, then Z or an
// offset +HH:MM, -HH:MM, +HHMM or +HH, or none: then zoneMinutes) into seconds from 1970.
bool parseObservedTime(std::string_view text, const std::int32_t& zoneMinutes, double& unixSeconds);
// The same with a named zone for the times without an offset (null: zoneMinutes). A civil time
// that a change of offset repeats is read as its first instant; one that it skips, with the
// offset before the change.
bool parseObservedTime(std::string_view text, const std::int32_t& zoneMinutes,
                       const date::time_zone* namedZone, double& unixSeconds);

}  // namespace tidegen
