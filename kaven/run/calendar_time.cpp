// ISO 8601 instants through the calendar types of std::chrono: a date is checked by
// year_month_day, an instant is milliseconds since 1970-01-01T00:00Z.
#include "kaven/run/calendar_time.h"

#include <cmath>

#include "cmdline/usage.h"
#include "series/text_fields.h"

namespace kaven {

namespace {

using namespace std::chrono;
using series::digitsAt;

constexpr std::string_view ISO_FORMS =
    "an ISO 8601 time such as 2024-03-01, 2024-03-01T06:00 or 2024-03-01T06:00:00Z (UTC unless "
    "an offset +HH:MM or -HH:MM follows)";

// The first and the last instants of the four-digit years.
constexpr Instant FIRST_INSTANT{sys_days{year{1} / January / 1}};
// One millisecond before the year 10000 begins, which is 9999-12-31T23:59:59.999.
// instantOfDeckTime keeps its results between the two bounds, so that the year fits the four
// digits writeIsoUtc gives it.
constexpr Instant LAST_INSTANT{sys_days{year{10000} / January / 1} - milliseconds{1}};

// Fills the field from its last digit backwards, padding with zeros on the left, and returns the
// place after it so that calls can be chained: the value 7 with count 2 gives 07. The value must
// not be negative and must fit in `count` digits, since higher digits are dropped. No terminating
// null is written.
char* putDigits(char* p, std::int64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + count;
}

}  // namespace

// Works from left to right with `at` on the first character not yet read. The form is checked
// throughout before the ranges of date and time, and `instant` is assigned only at the end, so a
// refused text leaves it as it was.
std::string readIsoInstant(std::string_view text, Instant& instant) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // The length is tested ahead of text[4] and text[7], so a short text is refused before either is
  // indexed.
  if (!digitsAt(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !digitsAt(text, 5, 2, mo) || !digitsAt(text, 8, 2, d)) {
    return cmdline::valueFault(text, "is not a time", ISO_FORMS);
  }
  std::size_t at = 10;
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    if (!digitsAt(text, at + 1, 2, h) || at + 3 >= text.size() || text[at + 3] != ':' ||
        !digitsAt(text, at + 4, 2, mi)) {
      return cmdline::valueFault(text, "is not a time", ISO_FORMS);
    }
    at += 6;
    if (at < text.size() && text[at] == ':') {
      if (!digitsAt(text, at + 1, 2, s))
        return cmdline::valueFault(text, "is not a time", ISO_FORMS);
      at += 3;
      if (at < text.size() && text[at] == '.') {
        // Fractions of a second to the millisecond; more digits than three are refused rather
        // than rounded away.
        std::size_t n = 0;
        while (at + 1 + n < text.size() && text[at + 1 + n] >= '0' && text[at + 1 + n] <= '9') ++n;
        if (n == 0 || n > 3 || !digitsAt(text, at + 1, n, ms)) {
          return cmdline::valueFault(text, "is not a time",
                                     "seconds with at most three decimals (milliseconds)");
        }
        // Scales the digits read to milliseconds: .5 reads as 5 with n = 1 and is multiplied twice
        // to 500, .25 becomes 250, and .125 stays.
        for (std::size_t i = n; i < 3; ++i) ms *= 10;
        at += 1 + n;
      }
    }
  }
  int offsetMinutes = 0;
  // Whatever is left must be a zone as a whole, so stray characters after the time are refused
  // here. A zone may also follow a bare date.
  std::string_view zone = text.substr(at);
  if (zone == "Z") {
    zone = {};
  } else if (!zone.empty()) {
    int oh = 0, om = 0;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digitsAt(zone, 1, 2, oh) ||
        zone[3] != ':' || !digitsAt(zone, 4, 2, om) || oh > 23 || om > 59) {
      return cmdline::valueFault(text, "is not a time", ISO_FORMS);
    }
    offsetMinutes = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  // The calendar type accepts a year 0, hence the separate test; ok() refuses days such as
  // 2023-02-29.
  if (y < 1 || !date.ok())
    return cmdline::valueFault(text, "is an impossible date", "a day of the calendar");
  if (h > 23 || mi > 59 || s > 59) {
    return cmdline::valueFault(text, "is an impossible time of day",
                               "hours 00 to 23, minutes and seconds 00 to 59");
  }
  // The offset is subtracted because local time east of Greenwich runs ahead of UTC. The minutes
  // may go negative and the sum then borrows from the day: 2024-03-01T00:30+01:00 has 30 - 60 =
  // -30 minutes and becomes 2024-02-29T23:30Z.
  instant = Instant{sys_days{date}} + hours{h} + minutes{mi - offsetMinutes} + seconds{s} +
            milliseconds{ms};
  return {};
}

std::string readTimeUnit(std::string_view text, TimeUnit& unit) {
  struct Name {
    std::string_view name;
    TimeUnit unit;
  };
  constexpr Name NAMES[] = {
      {"s", TimeUnit::Second},       {"sec", TimeUnit::Second}, {"second", TimeUnit::Second},
      {"seconds", TimeUnit::Second}, {"min", TimeUnit::Minute}, {"minute", TimeUnit::Minute},
      {"minutes", TimeUnit::Minute}, {"h", TimeUnit::Hour},     {"hour", TimeUnit::Hour},
      {"hours", TimeUnit::Hour},     {"d", TimeUnit::Day},      {"day", TimeUnit::Day},
      {"days", TimeUnit::Day}};
  for (const Name& n : NAMES) {
    if (cmdline::equalsIgnoringCase(text, n.name)) {
      unit = n.unit;
      return {};
    }
  }
  return cmdline::valueFault(text, "is not a unit of time",
                             "s, min, h or d: the unit of the deck's DELT");
}

std::int64_t secondsPerUnit(const TimeUnit& unit) {
  switch (unit) {
    case TimeUnit::Second:
      return 1;
    case TimeUnit::Minute:
      return 60;
    case TimeUnit::Hour:
      return 3600;
    case TimeUnit::Day:
      break;
  }
  // Reached by Day, which breaks out of the switch.
  return 86400;
}

bool instantOfDeckTime(const CalendarAxis& axis, const double& deckTime, Instant& instant) {
  if (!std::isfinite(deckTime)) return false;
  // In milliseconds, the product in extended precision: a day of 1/24-day steps lands on the
  // hours although 1/24 has no exact binary value.
  const long double ms = static_cast<long double>(deckTime) *
                         static_cast<long double>(secondsPerUnit(axis.unit) * 1000);
  constexpr long double SPAN = 1e15L;  // about 31,700 years: beyond every four-digit year
  // Must come before llround, whose result is unspecified for a value beyond its integer type. The
  // negated comparison also refuses an infinite product.
  if (!(std::fabs(ms) < SPAN)) return false;
  const Instant at = axis.origin + milliseconds{std::llround(ms)};
  // Tested on the sum, since how far the deck time may reach depends on the origin.
  if (at < FIRST_INSTANT || at > LAST_INSTANT) return false;
  instant = at;
  return true;
}

// The inverse of instantOfDeckTime up to its rounding: six hours after the origin, in days, is
// 21600000 / 86400000 = 0.25. Instants before the origin give negative times.
double deckTimeOfInstant(const CalendarAxis& axis, const Instant& instant) {
  const auto ms = (instant - axis.origin).count();
  return static_cast<double>(ms) / static_cast<double>(secondsPerUnit(axis.unit) * 1000);
}

std::size_t writeIsoUtc(const Instant& instant, const bool& withMilliseconds, char (&text)[32]) {
  // floor rounds towards the past, so the remainder `ms` lies in 0 to 86399999 before 1970 too:
  // one millisecond before the epoch is 1969-12-31 with 86399999 left. Plain truncation would
  // leave a negative remainder, which putDigits cannot write.
  const sys_days dayOf = floor<days>(instant);
  const year_month_day date{dayOf};
  const std::int64_t ms = (instant - dayOf).count();
  char* p = text;
  p = putDigits(p, static_cast<int>(date.year()), 4);
  *p++ = '-';
  p = putDigits(p, static_cast<unsigned>(date.month()), 2);
  *p++ = '-';
  p = putDigits(p, static_cast<unsigned>(date.day()), 2);
  *p++ = 'T';
  p = putDigits(p, ms / 3600000, 2);
  *p++ = ':';
  p = putDigits(p, ms / 60000 % 60, 2);
  *p++ = ':';
  p = putDigits(p, ms / 1000 % 60, 2);
  // Without milliseconds the fraction is cut off, not rounded, so the seconds never carry into the
  // minute.
  if (withMilliseconds) {
    *p++ = '.';
    p = putDigits(p, ms % 1000, 3);
  }
  *p++ = 'Z';
  return static_cast<std::size_t>(p - text);
}

}  // namespace kaven
