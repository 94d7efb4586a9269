// Time zones by name: the zones of the IANA time-zone database (the system's tzdata, read through
// the date/tz library the first time a name is looked up, never otherwise), their offset at an
// instant, and the jumps of a civil-time column at their changes of offset. Called by the option
// values, the command line and the options mode's output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace tidegen {

// An IANA name exactly as the database spells it (Australia/Sydney, America/Los_Angeles,
// Etc/GMT-10). Names of capitals alone (EST, CET, NZ), which read as abbreviations, are refused
// like names the database lacks. Returns an empty text and sets `zone`, or says what is wrong.
std::string checkNamedZone(std::string_view text, const date::time_zone*& zone);

// The zone's offset from UTC, minutes east, at the instant utcSeconds (seconds from
// 1970-01-01T00:00Z).
std::int32_t zoneOffsetMinutes(const date::time_zone& zone, std::int64_t utcSeconds);

// The jump of a civil-time column, in days, at the instant utcSeconds: the zone's offset then less
// the offset the column started with (0 for a fixed zone, where `zone` is null). A day column
// advanced by the interval and given these jumps follows the zone's civil time.
double civilTimeJumpDays(const date::time_zone* zone, std::int32_t firstOffsetMinutes,
                         std::int64_t utcSeconds);

}  // namespace tidegen
