// Zones through the date/tz library over the system's time-zone database (USE_OS_TZDB): a zone is
// looked up by name once, when the options are checked, and its offsets are read from the
// transitions it holds.
#include "series/time_zones.h"

#include <date/tz.h>

#include <chrono>
#include <exception>

namespace tidegen {

namespace {

constexpr std::string_view ZONE_EXPECTED =
    "UTC, GMT, PST, an offset +HH:MM or -HH:MM, or an IANA name such as Australia/Sydney";

// EST, CET, NZ, PRC: the database keeps a few such names for old systems, but to a reader they
// are abbreviations, and most abbreviations (AEST, CEST) are no zone at all.
bool capitalsOnly(std::string_view text) {
  for (const char c : text) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

std::string checkNamedZone(std::string_view text, const date::time_zone*& zone) {
  // Appended, not "\"" + std::string(text): g++ 12 -O2 warns (-Wrestrict) on that sum.
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  if (text.empty() || capitalsOnly(text)) {
    return quoted + " is an abbreviation, not a time zone; expected " + std::string(ZONE_EXPECTED);
  }
  try {
    zone = date::locate_zone(text);
  } catch (const std::runtime_error&) {
    // Either the name is not in the database or the database cannot be read at all.
    try {
      (void)date::get_tzdb();
    } catch (const std::exception&) {
      return quoted + " cannot be looked up: the time-zone database (/usr/share/zoneinfo, " +
             "Debian's tzdata) cannot be read; expected UTC, GMT, PST or an offset +HH:MM";
    }
    return quoted + " is not a time zone of the IANA database (names are spelt as there, " +
           "in their case); expected " + std::string(ZONE_EXPECTED);
  }
  return {};
}

std::int32_t zoneOffsetMinutes(const date::time_zone& zone, const std::int64_t& utcSeconds) {
  using namespace std::chrono;
  const date::sys_info info = zone.get_info(date::sys_seconds{seconds{utcSeconds}});
  return static_cast<std::int32_t>(info.offset.count() / 60);
}

double civilTimeJumpDays(const date::time_zone* zone, const std::int32_t& firstOffsetMinutes,
                         const std::int64_t& utcSeconds) {
  if (zone == nullptr) return 0.0;
  return (zoneOffsetMinutes(*zone, utcSeconds) - firstOffsetMinutes) / 1440.0;
}

}  // namespace tidegen
