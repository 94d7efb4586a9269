// The options mode's values: decimal numbers rounded once to the precision the dialog holds them
// in, ISO 8601 times through the calendar types of std::chrono, names and zones.
#include "tidegen/option_values.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

#include "tidegen/ephemeris.h"

namespace tidegen {

namespace {

// The position is the tide type's number less one: checkTideType turns index i into type i + 1,
// and tideTypeName goes back the same way. TIDE_QUANTITIES is indexed alike, so the two arrays
// must keep one order. Names stay in lower case, because lowerEquals folds only the user's text.
constexpr std::array<std::string_view, 9> TIDE_TYPE_NAMES = {
    "gravity",           "tilt",           "strain",     "strain2", "potential",
    "gravity-ellipsoid", "tilt-ellipsoid", "dilatation", "shear"};

// The quantity and unit of each type's values: gravity in microgals, tilt in nanoradians, strain
// in parts per 10^9, the potential in cm^2 s^-2.
constexpr std::array<std::string_view, 9> TIDE_QUANTITIES = {
    "gravity_microgal",          "tilt_nanoradian",      "strain_nanostrain",
    "strain2_nanostrain",        "potential_cm2_per_s2", "gravity_ellipsoid_microgal",
    "tilt_ellipsoid_nanoradian", "dilatation_ppb",       "shear_nanostrain"};

constexpr std::string_view TIME_FORMS =
    "YYYY-MM-DDTHH:MM or YYYY-DDDTHH:MM in UTC (:00 seconds and Z allowed), or with an offset "
    "+HH:MM or -HH:MM";

std::string quoted(std::string_view text) {
  std::string q = "\"";
  q.append(text);
  q += '"';
  return q;
}

// Builds the one-line message the checks return, for example: "95" is out of range; expected
// decimal degrees from -90 to 90, north positive. It is never empty, and that is how callers tell
// a failure from the empty text of success.
std::string fault(std::string_view text, std::string_view problem, std::string_view expected) {
  std::string message = quoted(text);
  message += ' ';
  message.append(problem);
  message += "; expected ";
  message.append(expected);
  return message;
}

// Only `text` is folded, and only its ASCII letters, so the result does not depend on the locale.
// `word` must already be in lower case or it can never match.
bool lowerEquals(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// A decimal number, the whole text, rounded once to the nearest float. A leading '+' is allowed.
bool readFloat(std::string_view text, float& value) {
  std::string_view digits = text;
  // std::from_chars refuses a leading '+', so one is taken off here.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return false;
  float v = 0.0F;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
  // The end pointer must reach the end of the text, or "12abc" would pass as 12. from_chars also
  // reads "inf" and "nan", which isfinite turns away; 1e60 does not fit a float and comes back as
  // an error code. `value` is written only after all of this, so a failure leaves the caller's
  // number as it was.
  if (ec != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// A whole number in decimal, the whole text.
template <class T>
bool readWhole(std::string_view text, T& value) {
  // On "12x" from_chars stores 12 before the end test returns false, so `value` may change on
  // failure; callers pass a local and copy it once the range is checked too. A leading '+' is
  // refused here, unlike in readFloat.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

bool readDigits(std::string_view text, std::size_t at, std::size_t count, std::int32_t& value) {
  // The length is tested before any character is read, so callers may ask for digits beyond the
  // end of a short text and simply get false. Signs and spaces are refused, which keeps every
  // field at its fixed width.
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string checkDegrees(std::string_view text, float& degrees, float low, float high,
                         std::string_view expected) {
  float v = 0.0F;
  if (!readFloat(text, v)) return fault(text, "is not a decimal number", expected);
  // Both limits are allowed, and the comparison is made on the rounded float: 90.000001 rounds to
  // 90 and passes as a latitude.
  if (v < low || v > high) return fault(text, "is out of range", expected);
  degrees = v;
  return {};
}

}  // namespace

std::string checkTime(std::string_view text, UtcTime& time) {
  using namespace std::chrono;
  // The date: YYYY-MM-DD or the ordinal YYYY-DDD, then T.
  std::int32_t y = 0;
  std::int32_t month = 0;
  std::int32_t dayOfMonth = 0;
  std::int32_t ordinal = 0;
  std::size_t at = 0;
  if (!readDigits(text, 0, 4, y) || text.size() < 5 || text[4] != '-') {
    return fault(text, "is not a time", TIME_FORMS);
  }
  // A '-' at index 7 tells the two date forms apart: 2024-03-01 has one there, 2024-061 has its
  // last digit. `at` is then the index where 'T' must stand, 10 or 8. The form not used leaves its
  // fields at 0, which the calendar step below relies on.
  if (text.size() > 7 && text[7] == '-') {
    if (!readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, dayOfMonth)) {
      return fault(text, "is not a time", TIME_FORMS);
    }
    at = 10;
  } else {
    if (!readDigits(text, 5, 3, ordinal)) return fault(text, "is not a time", TIME_FORMS);
    at = 8;
  }
  std::int32_t h = 0;
  std::int32_t m = 0;
  if (at >= text.size() || text[at] != 'T' || !readDigits(text, at + 1, 2, h) ||
      at + 3 >= text.size() || text[at + 3] != ':' || !readDigits(text, at + 4, 2, m)) {
    return fault(text, "is not a time", TIME_FORMS);
  }
  // The minute's two digits at `at + 4` were just read, so the text has at least `at + 6`
  // characters and substr cannot throw. Each suffix recognised below is removed from `rest`;
  // whatever is left at the end makes the text a fault.
  std::string_view rest = text.substr(at + 6);
  if (rest.size() >= 3 && rest[0] == ':') {
    std::int32_t seconds = 0;
    if (!readDigits(rest, 1, 2, seconds)) return fault(text, "is not a time", TIME_FORMS);
    if (seconds != 0) {
      return fault(text, "has seconds", "whole minutes: seconds, where given, are :00");
    }
    rest.remove_prefix(3);
  }
  std::int32_t offsetMinutes = 0;
  if (rest == "Z") {
    rest.remove_prefix(1);
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    std::int32_t oh = 0;
    std::int32_t om = 0;
    if (!readDigits(rest, 1, 2, oh) || !readDigits(rest, 4, 2, om) || oh > 23 || om > 59) {
      return fault(text, "is not a time", TIME_FORMS);
    }
    // The sign comes from the character, not from the hours, since -00:30 has zero hours and must
    // still give -30.
    offsetMinutes = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
    rest.remove_prefix(6);
  }
  if (!rest.empty()) return fault(text, "is not a time", TIME_FORMS);

  const year calendarYear{y};
  sys_days first{};
  if (ordinal == 0 && month == 0) return fault(text, "is not a time", TIME_FORMS);
  if (month != 0) {
    // year_month_day accepts any fields and ok() judges them, so 2023-02-29 is refused here before
    // sys_days would carry it over into March. The ordinal is the distance from 1 January plus
    // one: 2024-03-01 is 60 days on, so day 61.
    const year_month_day date{calendarYear, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(dayOfMonth)}};
    if (!date.ok()) return fault(text, "is an impossible date", "a day of the calendar");
    first = sys_days{date};
    ordinal = static_cast<std::int32_t>((first - sys_days{calendarYear / January / 1}).count() + 1);
  } else {
    const std::int32_t days = calendarYear.is_leap() ? 366 : 365;
    if (ordinal < 1 || ordinal > days) {
      return fault(
          text, "is an impossible date",
          days == 366 ? "a day of the year from 001 to 366" : "a day of the year from 001 to 365");
    }
    first = sys_days{calendarYear / January / 1} + std::chrono::days{ordinal - 1};
  }
  if (h > 23 || m > 59) {
    return fault(text, "is an impossible time of day", "hours 00 to 23 and minutes 00 to 59");
  }
  if (offsetMinutes != 0) {
    // A local time with its offset: the same instant in UTC, perhaps on another day or year.
    const auto utc = sys_time<minutes>{first} + hours{h} + minutes{m - offsetMinutes};
    // floor rounds towards the earlier day even before 1970, so `ofDay` stays between 0 and 1439
    // minutes. 2024-01-01T05:00+10:00 becomes 2023-12-31T19:00: year 2023, day 365, hour 19.
    first = floor<days>(utc);
    const year_month_day date{first};
    y = static_cast<int>(date.year());
    ordinal = static_cast<std::int32_t>((first - sys_days{date.year() / January / 1}).count() + 1);
    const auto ofDay = utc - first;
    h = static_cast<std::int32_t>(ofDay.count() / 60);
    m = static_cast<std::int32_t>(ofDay.count() % 60);
  }
  // The year is tested after the shift to UTC, so 2101-01-01T05:00+10:00 is judged as
  // 2100-12-31T19:00. `time` is filled only past this point, and a refused text leaves it
  // unchanged.
  if (y < EPHEMERIS_FIRST_YEAR || y > EPHEMERIS_LAST_YEAR) {
    return fault(text, "is outside the years the ephemeris is made for",
                 "a year from 1900 to 2100");
  }
  time.year = y;
  time.day = ordinal;
  time.hours = h;
  time.minute = m;
  // Whole days times 1440 plus the minutes of the day: 1970-01-02T01:30 gives 1440 + 90 = 1530.
  // The cast widens before the multiplication, and instants before 1970 come out negative.
  time.minutesSinceEpoch =
      static_cast<std::int64_t>(first.time_since_epoch().count()) * 1440 + h * 60 + m;
  return {};
}

std::string checkSteps(std::string_view text, std::int64_t& steps) {
  constexpr std::string_view expected = "a whole number of steps, 1 or more";
  std::int64_t v = 0;
  // "3.5" fails here because the reading stops at the point, while "0" and "-4" are whole numbers
  // and get the message below.
  if (!readWhole(text, v)) return fault(text, "is not a whole number", expected);
  if (v < 1) return fault(text, "is not 1 or more", expected);
  steps = v;
  return {};
}

std::string checkInterval(std::string_view text, float& hours) {
  constexpr std::string_view expected = "the hours between steps, a decimal number above 0";
  float v = 0.0F;
  if (!readFloat(text, v)) return fault(text, "is not a decimal number", expected);
  // The test is on the rounded float, the value that will be stored, and refuses zero and negative
  // intervals alike.
  if (!(v > 0.0F)) return fault(text, "is not above 0", expected);
  hours = v;
  return {};
}

std::string checkLatitude(std::string_view text, float& degrees) {
  return checkDegrees(text, degrees, -90.0F, 90.0F,
                      "decimal degrees from -90 to 90, north positive");
}

std::string checkLongitude(std::string_view text, float& degrees) {
  return checkDegrees(text, degrees, -180.0F, 360.0F,
                      "decimal degrees from -180 to 360, east positive");
}

std::string checkHeight(std::string_view text, float& metres) {
  // No range applies, so `metres` is passed straight through; readFloat leaves it alone when it
  // fails.
  if (!readFloat(text, metres)) {
    return fault(text, "is not a decimal number", "the height above sea level in metres");
  }
  return {};
}

std::string checkAzimuth(std::string_view text, float& degrees) {
  if (!readFloat(text, degrees)) {
    return fault(text, "is not a decimal number", "degrees from north through east");
  }
  return {};
}

std::string checkTideType(std::string_view text, std::int32_t& tideType) {
  // A single digit is taken as the number itself. Any other text, "10" included, must match a
  // name: "Tilt" is found at index 1 and gives type 2.
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') {
    tideType = text[0] - '0';
    return {};
  }
  for (std::size_t i = 0; i < TIDE_TYPE_NAMES.size(); ++i) {
    if (lowerEquals(text, TIDE_TYPE_NAMES[i])) {
      tideType = static_cast<std::int32_t>(i + 1);
      return {};
    }
  }
  return fault(text, "is not a tide type",
               "1 to 9 or gravity, tilt, strain, strain2, potential, gravity-ellipsoid, "
               "tilt-ellipsoid, dilatation, shear");
}

std::string checkZone(std::string_view text, std::int32_t& zoneMinutes) {
  const date::time_zone* named = nullptr;
  return checkZone(text, zoneMinutes, named);
}

std::string checkZone(std::string_view text, std::int32_t& zoneMinutes,
                      const date::time_zone*& namedZone) {
  // Cleared first, so that after a fixed zone no name is left over from an earlier call.
  namedZone = nullptr;
  if (lowerEquals(text, "utc") || lowerEquals(text, "gmt") || lowerEquals(text, "z")) {
    zoneMinutes = 0;
    return {};
  }
  if (lowerEquals(text, "pst")) {
    zoneMinutes = -8 * 60;
    return {};
  }
  std::int32_t h = 0;
  std::int32_t m = 0;
  // The size is tested first, which makes the indexing that follows valid. -08:00 gives -480, and
  // -00:30 keeps its sign because the sign is read from the character.
  if (text.size() == 6 && (text[0] == '+' || text[0] == '-') && readDigits(text, 1, 2, h) &&
      text[3] == ':' && readDigits(text, 4, 2, m) && h <= 23 && m <= 59) {
    zoneMinutes = (text[0] == '-' ? -1 : 1) * (h * 60 + m);
    return {};
  }
  zoneMinutes = 0;
  return checkNamedZone(text, namedZone);
}

std::string checkFormat(std::string_view text, OutputFormat& format) {
  if (lowerEquals(text, "legacy")) {
    format = OutputFormat::Legacy;
    return {};
  }
  if (lowerEquals(text, "csv")) {
    format = OutputFormat::Csv;
    return {};
  }
  return fault(text, "is not a layout", "legacy or csv");
}

std::string checkJobs(std::string_view text, std::int32_t& jobs) {
  constexpr std::string_view expected = "a whole number of worker threads from 1 to 1024";
  std::int32_t v = 0;
  if (!readWhole(text, v)) return fault(text, "is not a whole number", expected);
  if (v < 1 || v > 1024) return fault(text, "is out of range", expected);
  jobs = v;
  return {};
}

std::string checkOutput(std::string_view text) {
  if (text.empty()) return fault(text, "names no file", "a file name, or - for standard output");
  // A path handed on as a C string ends at its first NUL, so such a name would open a different,
  // shorter one.
  if (text.find('\0') != std::string_view::npos) {
    return fault(text, "holds a NUL character", "a file name");
  }
  return {};
}

std::string_view tideTypeName(const std::int32_t& tideType) {
  // `tideType` must be 1 to 9, as checkTideType stores it; the index is not checked here. The view
  // refers to a literal and stays valid for the whole run.
  return TIDE_TYPE_NAMES[static_cast<std::size_t>(tideType - 1)];
}

std::string_view tideQuantity(const std::int32_t& tideType) {
  return TIDE_QUANTITIES[static_cast<std::size_t>(tideType - 1)];
}

}  // namespace tidegen
