// Option values: the conversion and check of one value of the options mode (a time, a count, an
// angle, a tide type, a zone, a layout), the same for the command line and the stations table.
// Each check returns an empty text and stores the value, or says what the text is and what is
// expected. Called by the command line and the stations table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tidegen/run_request.h"
#include "tidegen/time_zones.h"

namespace tidegen {

// A time in UTC as the dialog holds a start (hours, minute, day of the year, year), and the
// same instant in minutes from 1970-01-01T00:00.
struct UtcTime {
  std::int32_t year = 0;
  std::int32_t day = 0;
  std::int32_t hours = 0;
  std::int32_t minute = 0;
  std::int64_t minutesSinceEpoch = 0;
};

// YYYY-MM-DDTHH:MM or YYYY-DDDTHH:MM, then optionally :00 and Z or an offset +HH:MM / -HH:MM
// (the local time that far east of Greenwich, turned into UTC).
std::string checkTime(std::string_view text, UtcTime& time);
// A whole number of steps, 1 or more.
std::string checkSteps(std::string_view text, std::int64_t& steps);
// Hours, more than 0, rounded once to single precision.
std::string checkInterval(std::string_view text, float& hours);
std::string checkLatitude(std::string_view text, float& degrees);
std::string checkLongitude(std::string_view text, float& degrees);
std::string checkHeight(std::string_view text, float& metres);
std::string checkAzimuth(std::string_view text, float& degrees);
// 1 to 9, or the type's name (gravity, tilt, strain, ...).
std::string checkTideType(std::string_view text, std::int32_t& tideType);
// UTC, GMT, PST, or +HH:MM / -HH:MM: minutes east of Greenwich.
std::string checkZone(std::string_view text, std::int32_t& zoneMinutes);
// The same, or an IANA name (time_zones.h): then `namedZone` is set and zoneMinutes is 0 until
// the start is known. A fixed zone sets namedZone to null.
std::string checkZone(std::string_view text, std::int32_t& zoneMinutes,
                      const date::time_zone*& namedZone);
std::string checkFormat(std::string_view text, OutputFormat& format);
std::string checkJobs(std::string_view text, std::int32_t& jobs);
std::string checkOutput(std::string_view text);

// The name of a tide type for the manual and the CSV header: "gravity" for 1 and so on.
std::string_view tideTypeName(const std::int32_t& tideType);
// The quantity and unit of a tide type's values, as the CSV header names them.
std::string_view tideQuantity(const std::int32_t& tideType);

}  // namespace tidegen
