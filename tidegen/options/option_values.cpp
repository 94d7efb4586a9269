// The options mode's values: decimal numbers rounded once to the precision the dialog holds them
// in, ISO 8601 times through the calendar types of std::chrono, names and zones.
#include "tidegen/options/option_values.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

#include "cmdline/usage.h"
#include "tidegen/options/type_lists.h"
#include "tidegen/tide/ephemeris.h"

namespace tidegen {

namespace {

using cmdline::valueFault;

constexpr std::array<std::string_view, 9> TIDE_TYPE_NAMES = {
    "gravity",           "tilt",           "strain",     "strain2", "potential",
    "gravity-ellipsoid", "tilt-ellipsoid", "dilatation", "shear"};

// The quantity and unit of each type's values: gravity in microgals, tilt in nanoradians, strain
// in parts per 10^9, the potential in cm^2 s^-2.
constexpr std::array<std::string_view, 9> TIDE_QUANTITIES = {
    "gravity_microgal",          "tilt_nanoradian",      "strain_nanostrain",
    "strain2_nanostrain",        "potential_cm2_per_s2", "gravity_ellipsoid_microgal",
    "tilt_ellipsoid_nanoradian", "dilatation_ppb",       "shear_nanostrain"};

// A decimal as written: value = (negative ? -1 : 1) * 0.DIGITS * 10^exponent, DIGITS without
// leading or trailing zeros (none for zero). Read from a text that from_chars has taken whole.
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
};

Decimal decimalOf(std::string_view text) {
  Decimal d;
  std::size_t k = 0;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) d.negative = text[k++] == '-';
  std::int64_t pointAt = -1;
  std::int64_t count = 0;  // digits read, leading zeros of the integer part included
  std::int64_t leadingZeros = 0;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '.') {
      pointAt = count;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (c == '0' && d.digits.empty()) {
      ++leadingZeros;
    } else {
      d.digits += c;
    }
    ++count;
  }
  if (pointAt < 0) pointAt = count;
  std::int64_t written = 0;
  if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    bool minus = false;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) minus = text[k++] == '-';
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
      // Far past any float either way: the comparisons below need no more.
      if (written < 1000000000) written = written * 10 + (text[k] - '0');
    }
    if (minus) written = -written;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = pointAt - leadingZeros + written;
  if (d.digits.empty()) {
    d.exponent = 0;
    d.negative = false;
  }
  return d;
}

// -1, 0 or 1 as a < b, a = b, a > b, exactly.
int compareDecimals(const Decimal& a, const Decimal& b) {
  const auto signOf = [](const Decimal& d) { return d.digits.empty() ? 0 : (d.negative ? -1 : 1); };
  const int sa = signOf(a);
  const int sb = signOf(b);
  if (sa != sb || sa == 0) return sa < sb ? -1 : (sa > sb ? 1 : 0);
  int magnitude = 0;
  if (a.exponent != b.exponent) {
    magnitude = a.exponent < b.exponent ? -1 : 1;
  } else {
    const int c = a.digits.compare(b.digits);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return sa * magnitude;
}

enum class SingleRead : std::uint8_t { Read, NotDecimal, BeyondSingle, NearerZeroThanSingle };

// A decimal number, the whole text, rounded once to the nearest float. A leading '+' is allowed.
SingleRead readSingle(std::string_view text, float& value) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return SingleRead::NotDecimal;
  float v = 0.0F;
  const auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
  if (end != digits.data() + digits.size()) return SingleRead::NotDecimal;
  if (ec == std::errc::result_out_of_range) {
    // A number all the same: too large for single precision, or so close to 0 that it rounds
    // to 0 there.
    return decimalOf(digits).exponent > 0 ? SingleRead::BeyondSingle
                                          : SingleRead::NearerZeroThanSingle;
  }
  if (ec != std::errc{} || !std::isfinite(v)) return SingleRead::NotDecimal;
  value = v;
  return SingleRead::Read;
}

// A decimal number from `low` to `high` (decimal texts; empty: no bound), the range checked on
// the decimal as written, then rounded once to single precision.
std::string checkDecimal(std::string_view text, float& value, std::string_view low,
                         std::string_view high, std::string_view expected) {
  float v = 0.0F;
  const SingleRead read = readSingle(text, v);
  if (read == SingleRead::NotDecimal) return valueFault(text, "is not a decimal number", expected);
  const Decimal d = decimalOf(text);
  if ((!low.empty() && compareDecimals(d, decimalOf(low)) < 0) ||
      (!high.empty() && compareDecimals(d, decimalOf(high)) > 0)) {
    return valueFault(text, "is out of range", expected);
  }
  if (read == SingleRead::BeyondSingle) {
    return valueFault(text, "is out of range: beyond single precision (3.4e38)", expected);
  }
  if (read == SingleRead::NearerZeroThanSingle) {
    return valueFault(text, "is out of range: nearer 0 than single precision holds (1.4e-45)",
                      expected);
  }
  value = v;
  return {};
}

bool readDigits(std::string_view text, std::size_t at, std::size_t count, std::int32_t& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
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
    return valueFault(text, "is not a time", TIME_EXPECTED);
  }
  const bool calendarDate = text.size() > 7 && text[7] == '-';
  if (calendarDate) {
    if (!readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, dayOfMonth)) {
      return valueFault(text, "is not a time", TIME_EXPECTED);
    }
    at = 10;
  } else {
    if (!readDigits(text, 5, 3, ordinal)) return valueFault(text, "is not a time", TIME_EXPECTED);
    at = 8;
  }
  std::int32_t h = 0;
  std::int32_t m = 0;
  if (at >= text.size() || text[at] != 'T' || !readDigits(text, at + 1, 2, h) ||
      at + 3 >= text.size() || text[at + 3] != ':' || !readDigits(text, at + 4, 2, m)) {
    return valueFault(text, "is not a time", TIME_EXPECTED);
  }
  std::string_view rest = text.substr(at + 6);
  if (rest.size() >= 3 && rest[0] == ':') {
    std::int32_t seconds = 0;
    if (!readDigits(rest, 1, 2, seconds)) return valueFault(text, "is not a time", TIME_EXPECTED);
    if (seconds != 0) {
      return valueFault(text, "has seconds", "whole minutes: seconds, where given, are :00");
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
      return valueFault(text, "is not a time", TIME_EXPECTED);
    }
    offsetMinutes = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
    rest.remove_prefix(6);
  }
  if (!rest.empty()) return valueFault(text, "is not a time", TIME_EXPECTED);

  const year calendarYear{y};
  sys_days first{};
  if (calendarDate) {
    const year_month_day date{calendarYear, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(dayOfMonth)}};
    if (!date.ok()) return valueFault(text, "is an impossible date", "a day of the calendar");
    first = sys_days{date};
    ordinal = static_cast<std::int32_t>((first - sys_days{calendarYear / January / 1}).count() + 1);
  } else {
    const std::int32_t days = calendarYear.is_leap() ? 366 : 365;
    if (ordinal < 1 || ordinal > days) {
      return valueFault(
          text, "is an impossible date",
          days == 366 ? "a day of the year from 001 to 366" : "a day of the year from 001 to 365");
    }
    first = sys_days{calendarYear / January / 1} + std::chrono::days{ordinal - 1};
  }
  if (h > 23 || m > 59) {
    return valueFault(text, "is an impossible time of day", "hours 00 to 23 and minutes 00 to 59");
  }
  if (offsetMinutes != 0) {
    // A local time with its offset: the same instant in UTC, perhaps on another day or year.
    const auto utc = sys_time<minutes>{first} + hours{h} + minutes{m - offsetMinutes};
    first = floor<days>(utc);
    const year_month_day date{first};
    y = static_cast<int>(date.year());
    ordinal = static_cast<std::int32_t>((first - sys_days{date.year() / January / 1}).count() + 1);
    const auto ofDay = utc - first;
    h = static_cast<std::int32_t>(ofDay.count() / 60);
    m = static_cast<std::int32_t>(ofDay.count() % 60);
  }
  if (y < EPHEMERIS_FIRST_YEAR || y > EPHEMERIS_LAST_YEAR) {
    return valueFault(text, "is outside the years the ephemeris is made for",
                      "a year from 1900 to 2100");
  }
  time.year = y;
  time.day = ordinal;
  time.hours = h;
  time.minute = m;
  time.minutesSinceEpoch =
      static_cast<std::int64_t>(first.time_since_epoch().count()) * 1440 + h * 60 + m;
  return {};
}

std::string checkSteps(std::string_view text, std::int64_t& steps) {
  std::int64_t v = 0;
  switch (cmdline::readWhole(text, v)) {
    case cmdline::WholeNumber::NotWhole:
      return valueFault(text, "is not a whole number", STEPS_EXPECTED);
    case cmdline::WholeNumber::TooLarge:
      return valueFault(text, "is too large: more than the 9223372036854775807 steps a run counts",
                        STEPS_EXPECTED);
    case cmdline::WholeNumber::TooSmall:
      return valueFault(text, "is not 1 or more", STEPS_EXPECTED);
    case cmdline::WholeNumber::Read:
      break;
  }
  if (v < 1) return valueFault(text, "is not 1 or more", STEPS_EXPECTED);
  steps = v;
  return {};
}

std::string checkInterval(std::string_view text, float& hours) {
  float v = 0.0F;
  const SingleRead read = readSingle(text, v);
  if (read == SingleRead::NotDecimal) {
    return valueFault(text, "is not a decimal number", INTERVAL_EXPECTED);
  }
  const Decimal d = decimalOf(text);
  if (d.digits.empty() || d.negative) return valueFault(text, "is not above 0", INTERVAL_EXPECTED);
  return checkDecimal(text, hours, "", "", INTERVAL_EXPECTED);
}

std::string checkLatitude(std::string_view text, float& degrees) {
  return checkDecimal(text, degrees, "-90", "90", LATITUDE_EXPECTED);
}

std::string checkLongitude(std::string_view text, float& degrees) {
  return checkDecimal(text, degrees, "-180", "360", LONGITUDE_EXPECTED);
}

std::string checkHeight(std::string_view text, float& metres) {
  return checkDecimal(text, metres, "-12000", "100000", HEIGHT_EXPECTED);
}

std::string checkAzimuth(std::string_view text, float& degrees) {
  return checkDecimal(text, degrees, "", "", AZIMUTH_EXPECTED);
}

std::string checkTideType(std::string_view text, std::int32_t& tideType) {
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') {
    tideType = text[0] - '0';
    return {};
  }
  for (std::size_t i = 0; i < TIDE_TYPE_NAMES.size(); ++i) {
    if (cmdline::equalsIgnoringCase(text, TIDE_TYPE_NAMES[i])) {
      tideType = static_cast<std::int32_t>(i + 1);
      return {};
    }
  }
  return valueFault(text, "is not a tide type", TIDE_TYPE_EXPECTED);
}

std::string checkZone(std::string_view text, std::int32_t& zoneMinutes) {
  const date::time_zone* named = nullptr;
  return checkZone(text, zoneMinutes, named);
}

std::string checkZone(std::string_view text, std::int32_t& zoneMinutes,
                      const date::time_zone*& namedZone) {
  namedZone = nullptr;
  if (cmdline::equalsIgnoringCase(text, "utc") || cmdline::equalsIgnoringCase(text, "gmt") ||
      cmdline::equalsIgnoringCase(text, "z")) {
    zoneMinutes = 0;
    return {};
  }
  if (cmdline::equalsIgnoringCase(text, "pst")) {
    zoneMinutes = -8 * 60;
    return {};
  }
  std::int32_t h = 0;
  std::int32_t m = 0;
  if (text.size() == 6 && (text[0] == '+' || text[0] == '-') && readDigits(text, 1, 2, h) &&
      text[3] == ':' && readDigits(text, 4, 2, m)) {
    // An offset's shape with hours past 23 or minutes past 59 is a mistyped offset, not a name.
    if (h > 23 || m > 59) {
      zoneMinutes = 0;
      return valueFault(text, "is out of range", "an offset from -23:59 to +23:59");
    }
    zoneMinutes = (text[0] == '-' ? -1 : 1) * (h * 60 + m);
    return {};
  }
  zoneMinutes = 0;
  return checkNamedZone(text, namedZone);
}

std::string checkFormat(std::string_view text, OutputFormat& format) {
  if (cmdline::equalsIgnoringCase(text, "legacy")) {
    format = OutputFormat::Legacy;
    return {};
  }
  if (cmdline::equalsIgnoringCase(text, "csv")) {
    format = OutputFormat::Csv;
    return {};
  }
  return valueFault(text, "is not a layout", FORMAT_EXPECTED);
}

std::string checkOutput(std::string_view text) {
  if (text.empty()) return valueFault(text, "names no file", OUTPUT_EXPECTED);
  if (text.find('\0') != std::string_view::npos) {
    return valueFault(text, "holds a NUL character", "a file name");
  }
  return {};
}

namespace {

std::string latitudeField(std::string_view text, StationPass& pass) {
  return checkLatitude(text, pass.latitude);
}
std::string longitudeField(std::string_view text, StationPass& pass) {
  return checkLongitude(text, pass.longitude);
}
std::string heightField(std::string_view text, StationPass& pass) {
  return checkHeight(text, pass.height);
}
// One type, or a list (type_lists.h) held in the pass's columns until the azimuth and the layout
// are known.
std::string typeField(std::string_view text, StationPass& pass) {
  return readTypeListField(text, pass);
}
std::string azimuthField(std::string_view text, StationPass& pass) {
  return checkAzimuth(text, pass.azimuth);
}
std::string zoneField(std::string_view text, StationPass& pass) {
  return checkZone(text, pass.zoneMinutes, pass.namedZone);
}

}  // namespace

const std::array<StationField, 6> STATION_FIELDS = {{{"lat", &latitudeField},
                                                     {"lon", &longitudeField},
                                                     {"height", &heightField},
                                                     {"type", &typeField},
                                                     {"azimuth", &azimuthField},
                                                     {"zone", &zoneField}}};

StepCount stepsUpToTheEnd(const UtcTime& first, const UtcTime& last, const float& hours,
                          std::int64_t& steps) {
  constexpr std::uint64_t INT64_LIMIT = std::numeric_limits<std::int64_t>::max();
  if (last.minutesSinceEpoch < first.minutesSinceEpoch) return StepCount::EndBeforeStart;
  // hours * 3600 is exact in long double (a 24-bit significand times 3600), as is INT64_LIMIT.
  if (static_cast<long double>(hours) * 3600.0L > static_cast<long double>(INT64_LIMIT)) {
    return StepCount::IntervalTooLong;
  }
  // The interval is M * 2^e hours (M a whole number below 2^24), a step K * 2^e seconds with
  // K = 3600 M. Step n (from 0) shows round(n K 2^e) seconds after the start, halves up, and is
  // not after the end S seconds on while n K 2^e < S + 1/2, that is n K 2^(e+1) < 2S + 1.
  int e = 0;
  const float fraction = std::frexp(hours, &e);  // hours = fraction * 2^e, fraction in [1/2, 1)
  const auto M = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  e -= 24;
  const std::uint64_t K = 3600 * M;
  const auto S = static_cast<std::uint64_t>(last.minutesSinceEpoch - first.minutesSinceEpoch) * 60;
  const int t = e + 1;
  std::uint64_t lastStep = 0;  // the largest n
  if (t >= 0) {
    // n K 2^t <= 2S, so n <= floor(floor(2S / 2^t) / K).
    lastStep = t >= 64 ? 0 : ((2 * S) >> t) / K;
  } else {
    // n K < (2S + 1) 2^s with s = -t: n <= ceil((2S + 1) 2^s / K) - 1, by long division one
    // binary digit at a time, given up once it passes what a count of steps can hold.
    std::uint64_t q = (2 * S + 1) / K;
    std::uint64_t r = (2 * S + 1) % K;
    for (int s = -t; s > 0; --s) {
      q = 2 * q + (2 * r >= K ? 1 : 0);
      r = 2 * r >= K ? 2 * r - K : 2 * r;
      if (q > INT64_LIMIT) return StepCount::IntervalTooShort;
    }
    lastStep = q + (r > 0 ? 1 : 0) - 1;
  }
  if (lastStep >= INT64_LIMIT) return StepCount::IntervalTooShort;
  steps = static_cast<std::int64_t>(lastStep) + 1;
  return StepCount::Counted;
}

bool stepsEndByTheYear9999(const UtcTime& first, const std::int64_t& steps, const float& hours) {
  constexpr long double LAST_MINUTE = 253402300799.0L / 60.0L;  // 9999-12-31T23:59:59
  const long double stepMinutes = static_cast<long double>(hours) * 60.0L;
  const long double lastStep = static_cast<long double>(first.minutesSinceEpoch) +
                               static_cast<long double>(steps - 1) * stepMinutes;
  return lastStep <= LAST_MINUTE;
}

std::string_view tideQuantity(const std::int32_t& tideType) {
  return TIDE_QUANTITIES[static_cast<std::size_t>(tideType - 1)];
}

}  // namespace tidegen
