// Option values: the conversion and check of one value of the options mode (a time, a count, an
// angle, a tide type, a zone, a layout), the same for the command line and the stations table,
// and the count of steps up to an end. Each check returns an empty text and stores the value, or
// says what the text is and what is expected (the texts below, which the help's faults use too).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "series/time_zones.h"
#include "tidegen/options/run_request.h"

namespace tidegen {

// What each value is, after "expected" in a fault.
inline constexpr std::string_view TIME_EXPECTED =
    "YYYY-MM-DDTHH:MM or YYYY-DDDTHH:MM in UTC (:00 seconds and Z allowed), or with an offset "
    "+HH:MM or -HH:MM";
inline constexpr std::string_view STEPS_EXPECTED = "a whole number of steps, 1 or more";
inline constexpr std::string_view INTERVAL_EXPECTED =
    "the hours between steps, a decimal number above 0";
inline constexpr std::string_view LATITUDE_EXPECTED =
    "decimal degrees from -90 to 90, north positive";
inline constexpr std::string_view LONGITUDE_EXPECTED =
    "decimal degrees from -180 to 360, east positive";
// From the deepest mines to the edge of space: below -12 km the station would be inside the
// crust's deepest boreholes, above 100 km out of the atmosphere; a value outside is a slip.
inline constexpr std::string_view HEIGHT_EXPECTED =
    "the height above sea level in metres, from -12000 to 100000";
inline constexpr std::string_view AZIMUTH_EXPECTED = "degrees from north through east";
inline constexpr std::string_view TIDE_TYPE_EXPECTED =
    "1 to 9 or gravity, tilt, strain, strain2, potential, gravity-ellipsoid, tilt-ellipsoid, "
    "dilatation, shear";
inline constexpr std::string_view ZONE_EXPECTED =
    "UTC, GMT, PST, an offset +HH:MM or -HH:MM, or an IANA name such as Australia/Sydney";
inline constexpr std::string_view FORMAT_EXPECTED = "legacy or csv";
inline constexpr std::string_view OUTPUT_EXPECTED = "a file name, or - for standard output";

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
// Decimal numbers whose range is checked on the decimal as written, before it is rounded to
// single precision (90.000003 is no latitude, though it rounds to 90).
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
std::string checkOutput(std::string_view text);

// A station's values by the names the command line's options (with "--") and the stations
// table's columns give them, each with its check into the pass.
struct StationField {
  std::string_view name;
  std::string (*check)(std::string_view text, StationPass& pass);
};
extern const std::array<StationField, 6> STATION_FIELDS;  // lat, lon, height, type, azimuth, zone

enum class StepCount : std::uint8_t {
  Counted,
  EndBeforeStart,
  IntervalTooShort,  // more steps than a 64-bit count holds
  IntervalTooLong,   // one step is more seconds than a 64-bit count holds
};
// The longest interval an end can be counted with: INT64_MAX seconds, in whole hours.
inline constexpr std::int64_t LONGEST_INTERVAL_HOURS = 2562047788015215;

// Every step from `first` whose time, to the second as the CSV shows it (the exact multiple of
// the single-precision interval rounded to the nearest second, halves up), is not after `last`:
// counted in exact integer arithmetic, so that no interval can make the count run away.
StepCount stepsUpToTheEnd(const UtcTime& first, const UtcTime& last, const float& hours,
                          std::int64_t& steps);

// Whether `steps` steps from `first` end within the calendar's four-digit years (9999-12-31).
bool stepsEndByTheYear9999(const UtcTime& first, const std::int64_t& steps, const float& hours);

// The quantity and unit of a tide type's values, as the CSV header names them.
std::string_view tideQuantity(const std::int32_t& tideType);

}  // namespace tidegen
