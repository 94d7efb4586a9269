// Calendar time: ISO 8601 instants read and written in UTC, the unit of a deck's time, and the
// deck's time axis laid on the calendar from an origin (step k at TINIT + (k-1) DELT units after
// it). Called by the command line and the CSV table; for any tool that joins kaven's steps with
// dated records (gauge or well readings), in both directions.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kaven {

// An instant in UTC to the millisecond (no leap seconds, as in ISO 8601 civil time).
using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

enum class TimeUnit : std::uint8_t { Second, Minute, Hour, Day };

// A deck's time axis on the calendar: deck time 0 is `origin`, one unit of deck time is `unit`.
struct CalendarAxis {
  Instant origin{};
  TimeUnit unit = TimeUnit::Day;
};

// Reads YYYY-MM-DD, YYYY-MM-DDTHH:MM, YYYY-MM-DDTHH:MM:SS or YYYY-MM-DDTHH:MM:SS.fff (a blank
// in place of the T too), optionally followed by Z or an offset +HH:MM / -HH:MM (the local time
// that far east of Greenwich, turned into UTC); without either it is UTC. Years 0001 to 9999.
// Returns an empty text and sets `instant`, or says what the text is and what is expected.
std::string readIsoInstant(std::string_view text, Instant& instant);

// s, min, h or d (also sec, second(s), minute(s), hour(s), day(s)), in any case.
std::string readTimeUnit(std::string_view text, TimeUnit& unit);

// Seconds in one unit: 1, 60, 3600, 86400.
std::int64_t secondsPerUnit(const TimeUnit& unit);

// The instant `deckTime` units after the origin, rounded to the nearest millisecond. False, and
// nothing set, when the time is not finite or the instant falls outside the years 0001 to 9999.
bool instantOfDeckTime(const CalendarAxis& axis, const double& deckTime, Instant& instant);

// The deck time of an instant: (instant - origin) in the axis' unit.
double deckTimeOfInstant(const CalendarAxis& axis, const Instant& instant);

// The instant as YYYY-MM-DDTHH:MM:SSZ (20 characters) or, with `milliseconds`, as
// YYYY-MM-DDTHH:MM:SS.sssZ (24), into `text`; returns the length. Years 0001 to 9999.
std::size_t writeIsoUtc(const Instant& instant, const bool& milliseconds, char (&text)[32]);

}  // namespace kaven
