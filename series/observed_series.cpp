// The reader of observed series: lines from a bounded buffer (a file is never held whole), the
// header found by its names, each row split, its time read and checked in order, its values
// converted; rows without a needed value are counted and left out.
#include "series/observed_series.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "series/text_fields.h"
#include "series/time_zones.h"

namespace series {

namespace {

// Stands both for a missing value and for "none yet" in the running state (previous_, lastKept_,
// firstOut_). NaN never compares equal to itself, so these must be tested with std::isnan, not
// with ==.
constexpr double NOT_A_VALUE = std::numeric_limits<double>::quiet_NaN();

// Lines searched for the header before the file is refused as having none.
constexpr std::int64_t HEADER_SEARCH_LINES = 1000;

constexpr std::string_view ISO_EXPECTED =
    "expected ISO 8601, YYYY-MM-DDTHH:MM[:SS] with Z, an offset +HH:MM or none";

// What a time looks like in the date order the reader was given: the form a day/month date is
// read in, so that a file in another order is told which one was expected.
std::string expectedTime(const DateOrder& order, bool dateAlone) {
  // With dateAlone the clock is optional, so the whole of it goes in brackets. Dmy without
  // dateAlone gives "expected day/month/year (dmy), DD/MM/YYYY HH:MM[:SS] [AM|PM] with / . or -
  // between, an offset +HH:MM or none".
  std::string_view date;
  switch (order) {
    case DateOrder::Iso:
      return std::string(ISO_EXPECTED);
    case DateOrder::Dmy:
      date = "day/month/year (dmy), DD/MM/YYYY";
      break;
    case DateOrder::Mdy:
      date = "month/day/year (mdy), MM/DD/YYYY";
      break;
    case DateOrder::Ymd:
      date = "year/month/day (ymd), YYYY/MM/DD";
      break;
  }
  std::string expected = "expected ";
  expected += date;
  expected += dateAlone ? " [HH:MM[:SS] [AM|PM]]" : " HH:MM[:SS] [AM|PM]";
  expected += " with / . or - between, an offset +HH:MM or none";
  // parseTime tries the ISO form first under Ymd too, so the message has to offer it. Under Dmy
  // and Mdy it is not tried.
  if (order == DateOrder::Ymd) expected += ", or ISO 8601";
  return expected;
}

// ---- units ----------------------------------------------------------------------------------

enum class Conversion : std::uint8_t { Multiply, Divide, Pascals };

struct Unit {
  std::string_view name;
  bool length;    // a unit of length (level, depth, stage, head)
  bool pressure;  // a unit of pressure (as a water column or through pascals)
  // Says how `number` is meant: metres per unit for Multiply, units per metre of water for Divide,
  // pascals per unit for Pascals. An entry with the wrong pairing still compiles and gives wrong
  // levels.
  Conversion conversion;
  double number;
};

// Names must be in the form unitKey returns, lower case and without blanks, or findUnit cannot
// match them. Centimetres divide by 100 and do not multiply by 0.01, because 100 is exact in
// binary and 0.01 is not: 250 cm gives 250 / 100 = 2.5 m.
constexpr std::array<Unit, 21> UNITS = {{
    {"m", true, true, Conversion::Multiply, 1.0},
    {"cm", true, true, Conversion::Divide, 100.0},
    {"mm", true, true, Conversion::Divide, 1000.0},
    {"ft", true, true, Conversion::Multiply, 0.3048},
    {"in", true, true, Conversion::Multiply, 0.0254},
    {"mh2o", false, true, Conversion::Multiply, 1.0},
    {"cmh2o", false, true, Conversion::Divide, 100.0},
    {"mmh2o", false, true, Conversion::Divide, 1000.0},
    {"fth2o", false, true, Conversion::Multiply, 0.3048},
    {"inh2o", false, true, Conversion::Multiply, 0.0254},
    {"pa", false, true, Conversion::Divide, 9806.65},
    // Metres of water at 1000 kg/m^3 and standard gravity: 9.80665 kPa, 98.0665 hPa a metre.
    {"kpa", false, true, Conversion::Divide, 9.80665},
    {"hpa", false, true, Conversion::Divide, 98.0665},
    {"mbar", false, true, Conversion::Divide, 98.0665},
    {"bar", false, true, Conversion::Pascals, 100000.0},
    {"psi", false, true, Conversion::Pascals, 6894.757293168},
    {"inhg", false, true, Conversion::Pascals, 3386.389},
    {"mmhg", false, true, Conversion::Pascals, 133.322387415},
    {"meters", true, true, Conversion::Multiply, 1.0},
    {"metres", true, true, Conversion::Multiply, 1.0},
    {"feet", true, true, Conversion::Multiply, 0.3048},
}};

// Units a logger writes for its other channels: a units row holding them is still one.
constexpr std::array<std::string_view, 14> OTHER_UNITS = {
    "degc", "°c", "c", "degf", "°f", "f", "%", "v", "mv", "ms/cm", "us/cm", "µs/cm", "psu", "-"};

// The unit's name as the table spells it: lower case, without brackets, blanks or a degree sign's
// variants.
std::string unitKey(std::string_view unit) {
  // Takes off one pair of matching brackets, trims again, then drops the blanks inside the name,
  // so "[ kPa ]" becomes "kpa" and "(m H2O)" becomes "mh2o". The size test comes first because
  // size() - 2 would wrap round for a shorter text.
  unit = trimmed(unit);
  if (unit.size() >= 2 && ((unit.front() == '[' && unit.back() == ']') ||
                           (unit.front() == '(' && unit.back() == ')'))) {
    unit = trimmed(unit.substr(1, unit.size() - 2));
  }
  std::string key;
  for (const char c : unit) {
    if (c == ' ') continue;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// A name counts only if it suits the quantity: "kPa" is found for a pressure and gives null for a
// length, while "m" is found for both. Quantity::Plain matches nothing. The pointer refers to an
// entry of the constant table, so callers may keep it, as Reader does in units_.
const Unit* findUnit(std::string_view unit, const Quantity& quantity) {
  const std::string key = unitKey(unit);
  for (const Unit& u : UNITS) {
    if (u.name != key) continue;
    if ((quantity == Quantity::Length && u.length) ||
        (quantity == Quantity::Pressure && u.pressure))
      return &u;
  }
  return nullptr;
}

// value in a unit found by findUnit, as metres of water (NaN for no unit).
double inMetres(double value, const Unit* u) {
  if (u == nullptr) return NOT_A_VALUE;
  switch (u->conversion) {
    case Conversion::Multiply:
      return u->number == 1.0 ? value : value * u->number;
    case Conversion::Divide:
      return value / u->number;
    case Conversion::Pascals:
      break;
  }
  // Reached for Conversion::Pascals only: first to pascals, then to metres of water at 9806.65 Pa
  // a metre. One bar is 1 * 100000 / 9806.65, about 10.197 m.
  return value * u->number / 9806.65;
}

// Decides one cell of a possible units row. An empty cell passes, as a column may have no unit.
// Looking up as a pressure covers the lengths as well, since each length entry in UNITS also has
// its pressure flag set.
bool isUnitCell(std::string_view cell) {
  const std::string key = unitKey(cell);
  if (key.empty()) return true;
  if (findUnit(cell, Quantity::Pressure) != nullptr) return true;
  return std::find(OTHER_UNITS.begin(), OTHER_UNITS.end(), key) != OTHER_UNITS.end();
}

// ---- lines ----------------------------------------------------------------------------------

struct FileCloser {
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};

// Lines from a file through a buffer of a few MAX_LINEs, or from text in memory. A line's view
// stays valid until the next call.
class LineSource {
 public:
  // Reads from memory: file_ stays null, and next() takes that as the sign to cut lines from
  // text_. The text is not copied, so it must outlive this object.
  explicit LineSource(std::string_view text) : text_(text) {}
  // The file is borrowed, not owned: the caller closes it, and only after the last call of next().
  // The buffer gets its full size here and is not resized later.
  explicit LineSource(std::FILE* file) : file_(file) { buffer_.resize(BUFFER); }
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;
  LineSource(LineSource&&) = delete;
  LineSource& operator=(LineSource&&) = delete;
  ~LineSource() = default;

  // False at the end; `tooLong` for a line beyond MAX_LINE (then `line` is its start).
  bool next(std::string_view& line, bool& tooLong) {
    tooLong = false;
    if (file_ == nullptr) {
      if (text_.empty()) return false;
      const std::size_t nl = text_.find('\n');
      // Without a newline, find gives npos and substr takes all the rest, so a last line that
      // lacks its newline is still returned.
      line = text_.substr(0, nl);
      text_.remove_prefix(nl == std::string_view::npos ? text_.size() : nl + 1);
      // One character over MAX_LINE is allowed when it is the '\r' of a CRLF ending, which the
      // reader takes off afterwards. The limit is thus the same for both kinds of line ending.
      tooLong = line.size() > MAX_LINE + 1 || (line.size() == MAX_LINE + 1 && line.back() != '\r');
      return true;
    }
    // The unread bytes are those from begin_ to end_. Each pass either returns a line from them or
    // reads more and tries again, so a line cut by the end of the buffer is joined before it is
    // returned.
    for (;;) {
      const char* start = buffer_.data() + begin_;
      const void* found = std::memchr(start, '\n', end_ - begin_);
      if (found != nullptr) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
        line = std::string_view(start, length);
        begin_ += length + 1;
        tooLong = length > MAX_LINE + 1 || (length == MAX_LINE + 1 && line.back() != '\r');
        return true;
      }
      // So many bytes without a newline are too long whatever follows, so there is no need to read
      // on. begin_ is not moved past them: another call would return the same bytes, and the
      // caller must stop here, as Reader::run does.
      if (end_ - begin_ > MAX_LINE + 1) {
        line = std::string_view(start, end_ - begin_);
        tooLong = true;
        return true;
      }
      if (atEnd_) {
        // A file that ends in a newline has nothing left here, so no extra empty line is reported.
        // Otherwise the remaining bytes are the last line.
        if (begin_ == end_) return false;
        line = std::string_view(start, end_ - begin_);
        begin_ = end_;
        tooLong =
            line.size() > MAX_LINE + 1 || (line.size() == MAX_LINE + 1 && line.back() != '\r');
        return true;
      }
      // Moves the unread bytes to the front to make room; memmove, as the two ranges may overlap.
      // At most MAX_LINE + 1 bytes are left at this point, far fewer than BUFFER, so fread is
      // asked for more than zero bytes and a result of 0 means the end or an error.
      std::memmove(buffer_.data(), start, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
      end_ += got;
      if (got == 0) {
        atEnd_ = true;
        // A read error ends the lines just as the end of the file does, so next() returns false
        // for both. The caller has to ask failed() afterwards, or a file read in part would pass
        // for a complete one.
        failed_ = std::ferror(file_) != 0;
      }
    }
  }
  bool failed() const { return failed_; }

 private:
  // Must stay well above MAX_LINE + 1: a smaller buffer could fill up before a line is known to be
  // too long, and fread would then be asked for no bytes and seem to be at the end.
  static constexpr std::size_t BUFFER = 16 * MAX_LINE;
  std::string_view text_;
  std::FILE* file_ = nullptr;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

// ---- times ----------------------------------------------------------------------------------

struct CivilTime {
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0.0;
  // Tells a written offset of zero ("Z") from no offset at all. Without it a time marked Z would
  // be moved by the zone of the options.
  bool hasOffset = false;
  std::int32_t offsetMinutes = 0;
};

// HH:MM[:SS[.fff]] at `k`; moves k past it.
bool readClock(std::string_view text, std::size_t& k, CivilTime& c) {
  if (!digitsAt(text, k, 2, c.hour) || k + 2 >= text.size() || text[k + 2] != ':' ||
      !digitsAt(text, k + 3, 2, c.minute)) {
    // One digit of hours (9:30) in the day/month forms.
    if (!digitsAt(text, k, 1, c.hour) || k + 1 >= text.size() || text[k + 1] != ':' ||
        !digitsAt(text, k + 2, 2, c.minute)) {
      return false;
    }
    // A clock with one hour digit is a character shorter, so k steps back before the common
    // advance of 5. For "9:30" at 11, k goes to 10 and then to 15, just past the minutes.
    k -= 1;
  }
  k += 5;
  if (k < text.size() && text[k] == ':') {
    if (!digitsAt(text, k + 1, 2, c.second)) return false;
    k += 3;
    if (k < text.size() && (text[k] == '.' || text[k] == ',')) {
      std::size_t end = k + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      // A point or comma must be followed by at least one digit: "14:30:05." is refused.
      if (end == k + 1) return false;
      // The fraction read as 0.ddd and added to the whole seconds: the nearest double to the
      // digits, as written.
      std::string digits = "0.";
      // Only the digits after the separator are copied, behind "0.", so a decimal comma never
      // reaches from_chars: "05,25" gives the text "0.25".
      digits.append(text.substr(k + 1, end - k - 1));
      (void)std::from_chars(digits.data(), digits.data() + digits.size(), c.fraction);
      k = end;
    }
  }
  return true;
}

// Takes the whole rest of a time: nothing, Z, +HH, +HHMM or +HH:MM, told apart by length. An empty
// rest succeeds and leaves hasOffset false, so that parseTime falls back on the zone of the
// options.
bool readOffset(std::string_view zone, CivilTime& c) {
  if (zone.empty()) return true;
  if (zone == "Z") {
    c.hasOffset = true;
    c.offsetMinutes = 0;
    return true;
  }
  if (zone[0] != '+' && zone[0] != '-') return false;
  std::int32_t oh = 0, om = 0;
  if (!digitsAt(zone, 1, 2, oh)) return false;
  if (zone.size() == 6 && zone[3] == ':') {
    if (!digitsAt(zone, 4, 2, om)) return false;
  } else if (zone.size() == 5) {
    if (!digitsAt(zone, 3, 2, om)) return false;
  } else if (zone.size() != 3) {
    return false;
  }
  if (oh > 23 || om > 59) return false;
  c.hasOffset = true;
  // The sign applies to hours and minutes together: "-05:30" is -(5 * 60 + 30) = -330 minutes, not
  // -270.
  c.offsetMinutes = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
  return true;
}

// Digits up to a non-digit, at most `most`; false for none.
bool numberAt(std::string_view text, std::size_t& k, std::size_t most, std::int32_t& value) {
  // Stops after `most` digits even if more follow, and leaves them to the caller's next test: of
  // "20091/" four digits are read, and the 1 then fails as a date separator. The callers pass 4,
  // so the value cannot overflow.
  const std::size_t start = k;
  value = 0;
  while (k < text.size() && k - start < most && text[k] >= '0' && text[k] <= '9') {
    value = value * 10 + (text[k] - '0');
    ++k;
  }
  return k > start;
}

bool isDateSeparator(char c) {
  return c == '/' || c == '.' || c == '-';
}

// A date in three numbers with / . or - between (25/06/2009, 06.25.2009, 2009/06/25), read in
// `order`; then optionally a blank or T, a clock and AM or PM.
bool readOrderedDate(std::string_view text, const DateOrder& order, bool dateAlone, CivilTime& c) {
  std::size_t k = 0;
  std::array<std::int32_t, 3> part{};
  // The digits read for each part. The values alone cannot show whether a year was written in
  // full, so the widths are checked below.
  std::array<std::size_t, 3> width{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t start = k;
    if (!numberAt(text, k, 4, part[i])) return false;
    width[i] = k - start;
    if (i < 2) {
      if (k >= text.size() || !isDateSeparator(text[k])) return false;
      ++k;
    }
  }
  const std::size_t yearAt = order == DateOrder::Ymd ? 0 : 2;
  // The year must be written with four digits, as a short one would leave the century open:
  // 25/06/09 is refused. The other two parts may have one or two digits.
  if (width[yearAt] != 4) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i != yearAt && width[i] > 2) return false;
  }
  c.year = part[yearAt];
  c.month = order == DateOrder::Mdy ? part[0] : part[1];
  // Of the three orders only Mdy puts the month first and only Dmy the day first; Ymd has the day
  // last. "06/05/2009" is 6 May under Dmy and 5 June under Mdy.
  c.day = order == DateOrder::Dmy ? part[0] : order == DateOrder::Mdy ? part[1] : part[2];
  // A date without a clock counts only if the options allow it. The clock fields then keep their
  // zeros, which means midnight.
  if (k == text.size()) return dateAlone;
  if (text[k] != ' ' && text[k] != 'T') return false;
  while (k < text.size() && text[k] == ' ') ++k;
  if (k < text.size() && text[k] == 'T') ++k;
  if (!readClock(text, k, c)) return false;
  std::string_view rest = trimmed(text.substr(k));
  if (sameIgnoringCase(rest.substr(0, 2), "am") || sameIgnoringCase(rest.substr(0, 2), "pm")) {
    if (c.hour < 1 || c.hour > 12) return false;
    const bool pm = rest[0] == 'p' || rest[0] == 'P';
    // Twelve stands for zero on this clock: 12:30 AM becomes 0:30, 12:30 PM stays 12:30 and 3:00
    // PM becomes 15:00. The range test above comes first, as 14:00 PM has no meaning.
    c.hour = c.hour % 12 + (pm ? 12 : 0);
    rest = trimmed(rest.substr(2));
  }
  return readOffset(rest, c);
}

bool readIsoDate(std::string_view text, bool dateAlone, CivilTime& c) {
  // The digits of the year are tested first, then the length, and only then are the characters at
  // 4 and 7 looked at, so a short text is refused before it is indexed beyond its end.
  if (!digitsAt(text, 0, 4, c.year) || text.size() < 10 || text[4] != '-' ||
      !digitsAt(text, 5, 2, c.month) || text[7] != '-' || !digitsAt(text, 8, 2, c.day)) {
    return false;
  }
  if (text.size() == 10) return dateAlone;
  if (text[10] != 'T' && text[10] != ' ') return false;
  std::size_t k = 11;
  // The hour needs two digits here, unlike in readClock, so the minutes end at position 16 and the
  // rest can be read from there.
  if (!digitsAt(text, 11, 2, c.hour) || text.size() < 16 || text[13] != ':' ||
      !digitsAt(text, 14, 2, c.minute)) {
    return false;
  }
  k = 16;
  if (k < text.size() && text[k] == ':') {
    if (!digitsAt(text, k + 1, 2, c.second)) return false;
    k += 3;
    if (k < text.size() && (text[k] == '.' || text[k] == ',')) {
      std::size_t end = k + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      if (end == k + 1) return false;
      std::string digits = "0.";
      digits.append(text.substr(k + 1, end - k - 1));
      (void)std::from_chars(digits.data(), digits.data() + digits.size(), c.fraction);
      k = end;
    }
  }
  // The rest is not trimmed, so a blank before the offset is refused in this form. Where it ends
  // after the minutes or seconds the rest is empty, which readOffset accepts as no offset.
  return readOffset(text.substr(k), c);
}

// Whether the text starts as a date of numbers with / or . between (or - with a short first
// number): a day/month date that needs its order.
bool looksOrdered(std::string_view text) {
  std::size_t k = 0;
  std::int32_t v = 0;
  if (!numberAt(text, k, 4, v) || k >= text.size() || !isDateSeparator(text[k])) return false;
  // Four digits and a '-' could be the start of an ISO date, so that is not called ordered:
  // "2009-06-25" gives false, while "25-06-2009" and "2009/06/25" give true.
  return k < 4 || text[k] != '-';
}

// Days since 1970-01-01, negative before it; 2000-01-01 gives 10957. The date must exist, so
// parseTime calls validCivil first.
std::int64_t daysFromCivil(const CivilTime& c) {
  const std::chrono::year_month_day date{std::chrono::year{c.year},
                                         std::chrono::month{static_cast<unsigned>(c.month)},
                                         std::chrono::day{static_cast<unsigned>(c.day)}};
  return std::chrono::sys_days{date}.time_since_epoch().count();
}

// The parsers check only digits and widths; this refuses what the calendar or the clock does not
// have, such as 29/02/2009, hour 24 or second 60. Fields are read from digits alone, so none is
// negative.
bool validCivil(const CivilTime& c) {
  if (c.hour > 23 || c.minute > 59 || c.second > 59) return false;
  const std::chrono::year_month_day date{std::chrono::year{c.year},
                                         std::chrono::month{static_cast<unsigned>(c.month)},
                                         std::chrono::day{static_cast<unsigned>(c.day)}};
  return c.year >= 1 && date.ok();
}

// The UTC instant of a civil time `local` (seconds, read as if UTC) in the named zone. The instant
// lies within 14 hours of `local`, so the offsets in force 36 hours either side are those of both
// sides of any change near it (changes lie months apart); an offset that names an instant where
// it is in force is a reading of the time. Two such: the time is repeated, and it is the first
// pass unless that would not come after `previous`. None: the change skips it.
bool civilInstant(const date::time_zone& zone, std::int64_t local, double previous,
                  std::int64_t& instant) {
  const std::int64_t reach = 36 * 3600;
  const std::int32_t before = tidegen::zoneOffsetMinutes(zone, local - reach);
  const std::int32_t after = tidegen::zoneOffsetMinutes(zone, local + reach);
  // Takes an offset as a guess, turns the local time into an instant with it, and asks whether the
  // zone really has that offset then.
  const auto keeps = [&](std::int32_t minutes) {
    return tidegen::zoneOffsetMinutes(zone, local - static_cast<std::int64_t>(minutes) * 60) ==
           minutes;
  };
  const bool keepsBefore = keeps(before);
  const bool keepsAfter = keeps(after);
  if (keepsBefore && keepsAfter && before != after) {
    // The larger offset gives the earlier instant. Clocks going back from +120 to +60 at 01:00 UTC
    // show 02:30 twice: first is 00:30 UTC and second is 01:30 UTC, and each offset is in force at
    // its own instant.
    const std::int64_t first = local - static_cast<std::int64_t>(std::max(before, after)) * 60;
    const std::int64_t second = local - static_cast<std::int64_t>(std::min(before, after)) * 60;
    // The first 02:30 of a file gets the first pass. When the next row says 02:30 again, first is
    // no longer later than previous, so it gets the second pass and the times still increase.
    instant = !std::isnan(previous) && static_cast<double>(first) <= previous ? second : first;
    return true;
  }
  if (keepsBefore) {
    instant = local - static_cast<std::int64_t>(before) * 60;
    return true;
  }
  if (keepsAfter) {
    instant = local - static_cast<std::int64_t>(after) * 60;
    return true;
  }
  // Neither offset holds at its own instant. When clocks go forward from +60 to +120 at 01:00 UTC,
  // 02:30 would be 01:30 UTC by the old offset, where +120 already applies, or 00:30 UTC by the
  // new one, where +60 still does.
  return false;
}

double yearStart(std::int32_t year) {
  CivilTime c;
  c.year = year;
  c.month = 1;
  c.day = 1;
  return static_cast<double>(daysFromCivil(c) * 86400);
}

// ---- numbers --------------------------------------------------------------------------------

enum class NumberRead : std::uint8_t { Value, Missing, Bad, NotFinite };

// The words a logger or a spreadsheet writes for no value.
constexpr std::array<std::string_view, 6> MISSING_WORDS = {"nan", "na", "n/a", "#n/a", "null", "-"};

bool isMissing(std::string_view field, const std::vector<std::string>& more) {
  if (field.empty()) return true;
  // None of the words is longer than four letters or starts with a digit: a number passes at once.
  if (field.size() <= 4 && !(field.front() >= '0' && field.front() <= '9')) {
    for (const std::string_view word : MISSING_WORDS) {
      if (sameIgnoringCase(field, word)) return true;
    }
  }
  // The words from the options are matched as text and with their case, not as numbers: "-9999"
  // does not match a field "-9999.0".
  return std::any_of(more.begin(), more.end(),
                     [&](const std::string& m) { return field == trimmed(m); });
}

NumberRead readNumber(std::string_view field, bool comma, bool point, std::string& buffer,
                      double& value, bool& usedComma) {
  std::string_view text = field;
  // std::from_chars does not accept a leading plus, so it is taken off here. A plus on its own
  // leaves nothing and is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return NumberRead::Bad;
  if (text.find(',') != std::string_view::npos) {
    if (!comma) return NumberRead::Bad;
    buffer.assign(text);
    // Each comma becomes a point, so a number with two of them, "1,234,5", turns into "1.234.5".
    // from_chars stops at the second point, and the test that the whole text was used refuses it.
    std::replace(buffer.begin(), buffer.end(), ',', '.');
    text = buffer;
    usedComma = true;
  } else if (!point && text.find('.') != std::string_view::npos) {
    // Where the options fix the decimal comma, a point is refused, because "1.234" could be meant
    // as a thousands separator and would otherwise be read as just over one.
    return NumberRead::Bad;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size() || ec == std::errc::invalid_argument) return NumberRead::Bad;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the doubles: a huge one is not finite; one below the subnormals is zero.
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') {
      // On a range error from_chars leaves value untouched, so the zero must be stored by hand. A
      // negative exponent is the sign of a tiny number: "1e-400" is 0, while "1e400" is reported
      // as not finite.
      value = 0.0;
      return NumberRead::Value;
    }
    return NumberRead::NotFinite;
  }
  // from_chars also reads words such as "inf" without an error, so its success alone does not show
  // that the number is finite.
  if (!std::isfinite(value)) return NumberRead::NotFinite;
  return NumberRead::Value;
}

std::string fixedNumber(double v) {
  // The buffer must hold the longest fixed form: the largest double has 309 digits, and tiny ones
  // run to over 300 places after the point. to_chars writes no terminator, so the string is built
  // from the two pointers.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return {buf, r.ptr};
}

std::string quoted(std::string_view text) {
  std::string q = "\"";
  q.append(text);
  q += '"';
  return q;
}

// ---- columns --------------------------------------------------------------------------------

// A column choice as a number from 1, or 0 for a name.
std::size_t columnNumber(std::string_view choice) {
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(choice.data(), choice.data() + choice.size(), n);
  // The whole text must be digits: "3" is the third column, "3a" is a name. "0" also returns 0 and
  // is therefore looked for as a name.
  if (ec != std::errc{} || end != choice.data() + choice.size()) return 0;
  return n;
}

// One column to be found in the header, either by number or by one of its names; a number above 0
// takes precedence. `at` counts from 0 while `number` counts from 1, and stays empty for an
// optional column that the header lacks.
struct Wanted {
  std::string role;                // for messages
  std::vector<std::string> names;  // candidate names (empty: by number)
  std::size_t number = 0;          // by number from 1
  bool required = true;
  std::optional<std::size_t> at;  // the column found
};

std::string delimiterName(const char& d) {
  switch (d) {
    case ',':
      return "','";
    case ';':
      return "';'";
    case '\t':
      return "tabs";
    default:
      break;
  }
  return "blanks";
}

// Reads one series and then is done: run() may be called once only, as setUpColumns appends to
// time_ and columns_. The options, the result and the fault are held by reference and must outlive
// the reader. Steps that can fail return false once fault_ is filled, and run() passes that
// straight on.
class Reader {
 public:
  Reader(const SeriesOptions& options, ObservedSeries& out, SeriesFault& fault)
      : o_(options), out_(out), fault_(fault) {}

  bool run(LineSource& source);

 private:
  bool fail(FaultKind kind, std::int64_t line, std::string role, std::string text,
            std::string message) {
    fault_.kind = kind;
    fault_.line = line;
    fault_.role = std::move(role);
    fault_.text = std::move(text);
    // A line of 0 means the fault belongs to the options or to the file as a whole, so the message
    // gets no line prefix. The method returns false so that callers can end with `return
    // fail(...)`.
    fault_.message = line > 0 ? "line " + std::to_string(line) + ": " + message : message;
    return false;
  }
  void setUpColumns();
  bool matchHeader(const std::vector<std::string_view>& fields, std::int64_t line, bool forced);
  bool readUnitsRow(const std::vector<std::string_view>& fields);
  bool chooseUnits(std::int64_t line);
  bool readRow(const std::vector<std::string_view>& fields, std::int64_t line);
  // Rows left out after the last row kept (of the file, or of a series): their span from it.
  void closeTrailingGap();

  const SeriesOptions& o_;
  ObservedSeries& out_;
  SeriesFault& fault_;
  std::vector<Wanted> time_;           // one or two (date and time of day)
  std::vector<Wanted> columns_;        // as o_.columns
  std::vector<std::string> rowUnits_;  // units named by the units row, per column
  std::vector<const Unit*> units_;     // each column's unit, as chooseUnits settles it
  std::size_t fieldCount_ = 0;
  char delimiter_ = ',';
  bool comma_ = false;
  bool point_ = true;
  // Index into columns_ of the column that tells one series from the next, or -1 when the options
  // name none.
  std::int64_t seriesColumn_ = -1;
  // The order of times and the rows left out.
  double previous_ = NOT_A_VALUE;
  std::int64_t previousLine_ = 0;
  // The series column's value in the latest row, NaN before the first row and where the cell holds
  // no number.
  double seriesValue_ = NOT_A_VALUE;
  double lastKept_ = NOT_A_VALUE;
  // firstOut_ is NaN while no run of left-out rows is open, and lastOut_ has a meaning only while
  // one is. Both hold times, not line numbers.
  double firstOut_ = NOT_A_VALUE;
  double lastOut_ = NOT_A_VALUE;
  double firstSeconds_ = 0.0;
  double endSeconds_ = 0.0;
  // Holds date and time joined for the current row. The time text used in the messages and results
  // is a view into it, so it must not change before the row is finished.
  std::string joined_;
  std::string numberBuffer_;
  std::vector<double> rowValues_;
};

void Reader::setUpColumns() {
  const auto wanted = [](std::string role, std::string_view choice,
                         const std::vector<std::string>& names, bool required) {
    Wanted w;
    w.role = std::move(role);
    w.required = required;
    if (choice.empty()) {
      w.names = names;
    } else if ((w.number = columnNumber(choice)) == 0) {
      w.names = {std::string(choice)};
    }
    return w;
  };
  const std::string_view time = o_.timeColumn;
  const std::size_t plus = time.find('+');
  // "Date+Time" asks for two columns. A plus at either end, as in "Time+", leaves one side empty,
  // so the text is then taken as one column name.
  if (plus != std::string_view::npos && plus > 0 && plus + 1 < time.size()) {
    time_.push_back(wanted("date", time.substr(0, plus), {}, true));
    time_.push_back(wanted("time", time.substr(plus + 1), {}, true));
  } else {
    time_.push_back(wanted("time", time.empty() ? std::string_view("time") : time, {}, true));
  }
  for (const ValueColumn& c : o_.columns) {
    // A column given by name is required: the user asked for it.
    columns_.push_back(wanted(c.role, c.choice, c.names, c.required || !c.choice.empty()));
    if (!o_.seriesRole.empty() && c.role == o_.seriesRole) {
      seriesColumn_ = static_cast<std::int64_t>(columns_.size()) - 1;
    }
  }
  // These vectors run parallel to o_.columns, with one entry per value column whether or not the
  // header has it, so one index serves them all.
  out_.values.assign(o_.columns.size(), {});
  out_.leftOut.assign(o_.columns.size(), 0);
  out_.units.assign(o_.columns.size(), {});
  rowUnits_.assign(o_.columns.size(), {});
  units_.assign(o_.columns.size(), nullptr);
  rowValues_.assign(o_.columns.size(), 0.0);
  // A deck's times are plain numbers in its own unit with no calendar behind them, so they have no
  // range of years to be checked against.
  if (o_.timeFormat != TimeFormat::Deck) {
    firstSeconds_ = yearStart(o_.firstYear);
    endSeconds_ = yearStart(o_.lastYear + 1);
  }
}

// Finds each wanted column in the header's fields. False (with the fault set only when `forced`)
// where a required one is missing.
bool Reader::matchHeader(const std::vector<std::string_view>& fields, std::int64_t line,
                         bool forced) {
  const auto find = [&](Wanted& w) -> bool {
    // The same Wanted is tried against several delimiters and lines, so a match from an earlier
    // try must be dropped first.
    w.at.reset();
    if (w.number > 0) {
      if (w.number > fields.size()) {
        if (!forced) return false;
        return fail(FaultKind::BadChoice, line, w.role, std::to_string(w.number),
                    "the " + w.role + " column " + std::to_string(w.number) +
                        " is beyond the header's " + std::to_string(fields.size()) + " columns");
      }
      w.at = w.number - 1;
      return true;
    }
    std::string firstName;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      for (const std::string& name : w.names) {
        if (!sameIgnoringCase(fields[i], name)) continue;
        // A second match is a fault, not a choice of the first: picking one of two level columns
        // silently could read the wrong one. firstName is kept to tell a repeated name from two
        // different names for one role.
        if (w.at) {
          if (!forced) return false;
          const std::string other(fields[i]);
          return fail(FaultKind::TwoColumns, line, w.role, other,
                      sameIgnoringCase(firstName, other)
                          ? "column " + other + " is named twice"
                          : "the header has two columns for " + w.role + ": " + firstName +
                                " and " + other + "; expected one");
        }
        w.at = i;
        firstName = std::string(fields[i]);
      }
    }
    if (!w.at && w.required) {
      if (!forced) return false;
      return fail(FaultKind::MissingColumn, line, w.role, {},
                  "the header, split at " + delimiterName(delimiter_) + ", has no column " +
                      (w.names.empty() ? w.role : w.names.front()));
    }
    return true;
  };
  for (Wanted& w : time_) {
    if (!find(w)) return false;
  }
  for (Wanted& w : columns_) {
    if (!find(w)) return false;
  }
  // Two roles on one column (a number and a name, or a name asked for twice).
  std::vector<std::size_t> used;
  for (const std::vector<Wanted>* group : {&time_, &columns_}) {
    for (const Wanted& w : *group) {
      if (!w.at) continue;
      if (std::find(used.begin(), used.end(), *w.at) != used.end()) {
        if (!forced) return false;
        return fail(FaultKind::TwoColumns, line, w.role, std::string(fields[*w.at]),
                    "column " + std::to_string(*w.at + 1) + " is asked for twice");
      }
      used.push_back(*w.at);
    }
  }
  // Set only when each required column was found. From here on readRow refuses rows with another
  // number of fields, so the positions in `at` stay within each row it reads.
  fieldCount_ = fields.size();
  out_.names.assign(columns_.size(), {});
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].at) out_.names[c] = std::string(fields[*columns_[c].at]);
  }
  return true;
}

// Tells a units row from the first data row. False means the caller should go on to read the row
// as data, so nothing is stored until each cell has passed.
bool Reader::readUnitsRow(const std::vector<std::string_view>& fields) {
  if (fields.size() != fieldCount_) return false;
  bool any = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bool timeCell = std::any_of(time_.begin(), time_.end(),
                                      [&](const Wanted& w) { return w.at && *w.at == i; });
    if (timeCell) {
      // A time column's cell in a units row names a clock or a zone, never a number.
      if (!fields[i].empty() && fields[i][0] >= '0' && fields[i][0] <= '9') return false;
      continue;
    }
    if (!isUnitCell(fields[i])) return false;
    // Empty cells pass as units, so at least one cell outside the time columns must hold something
    // before the row counts as a units row.
    if (!trimmed(fields[i]).empty()) any = true;
  }
  if (!any) return false;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c].at) rowUnits_[c] = std::string(trimmed(fields[*columns_[c].at]));
  }
  return true;
}

// Each column's unit: the one given, else the units row's, else metres.
bool Reader::chooseUnits(std::int64_t line) {
  for (std::size_t c = 0; c < o_.columns.size(); ++c) {
    const ValueColumn& v = o_.columns[c];
    // Plain columns keep a null unit, and readRow takes their values as written.
    if (v.quantity == Quantity::Plain) continue;
    const std::string_view kind = v.quantity == Quantity::Length
                                      ? "a length (m, cm, mm, ft, in)"
                                      : "a pressure (m, cm, mm or ft of water, Pa, kPa, hPa, "
                                        "mbar, bar, psi, inHg, mmHg)";
    if (!v.unit.empty()) {
      if (findUnit(v.unit, v.quantity) == nullptr) {
        return fail(FaultKind::BadChoice, 0, v.role, v.unit,
                    "the " + v.role + " unit " + quoted(v.unit) + " is not known; expected " +
                        std::string(kind));
      }
      out_.units[c] = v.unit;
      units_[c] = findUnit(out_.units[c], v.quantity);
      continue;
    }
    const std::string& named = rowUnits_[c];
    // An empty cell or "-" names no unit, so the column falls through to metres below.
    if (!named.empty() && named != "-") {
      if (findUnit(named, v.quantity) == nullptr) {
        return fail(FaultKind::BadChoice, line, v.role, named,
                    "the units row gives " + v.role + " in " + quoted(named) + "; expected " +
                        std::string(kind));
      }
      out_.units[c] = named;
      units_[c] = findUnit(out_.units[c], v.quantity);
      continue;
    }
    out_.units[c] = "m";
    units_[c] = findUnit(out_.units[c], v.quantity);
  }
  return true;
}

bool Reader::readRow(const std::vector<std::string_view>& fields, std::int64_t line) {
  if (fields.size() != fieldCount_) {
    std::string message = std::to_string(fields.size()) + " fields; expected " +
                          std::to_string(fieldCount_) + " as in the header";
    if (delimiter_ == BLANKS && fields.size() > fieldCount_) {
      message +=
          " (split at blanks: write the times with a T, or name the date and the time "
          "columns as Date+Time)";
    }
    fault_.fields = fields.size();
    fault_.headerFields = fieldCount_;
    return fail(FaultKind::FieldCount, line, {}, {}, message);
  }
  // Time columns are required, so a successful matchHeader has set `at` for each of them and it
  // can be used without a test.
  std::string_view timeText = fields[*time_[0].at];
  if (time_.size() == 2) {
    joined_.assign(timeText);
    joined_ += ' ';
    joined_.append(fields[*time_[1].at]);
    timeText = joined_;
  }
  // The series this row belongs to, by the value of its series column.
  if (seriesColumn_ >= 0 && columns_[static_cast<std::size_t>(seriesColumn_)].at) {
    // A cell that cannot be read gives NaN and not a fault here; if the cell is bad, the loop over
    // the values below reports it.
    double v = NOT_A_VALUE;
    bool usedComma = false;
    const std::string_view f = fields[*columns_[static_cast<std::size_t>(seriesColumn_)].at];
    if (readNumber(f, comma_, point_, numberBuffer_, v, usedComma) != NumberRead::Value) {
      v = NOT_A_VALUE;
    }
    // Two cells without a number belong to the same series, which == alone would deny, as NaN
    // differs from NaN.
    const bool same = (std::isnan(v) && std::isnan(seriesValue_)) || v == seriesValue_;
    if (!same) {
      // The series before ends here, as the file does: its rows left out at its end span only
      // to its own last one, not into the next series' times.
      closeTrailingGap();
      // A new series may start again at an earlier time. Without this reset its first row would be
      // refused as out of order, and a repeated clock hour would be judged by the old series' last
      // time.
      previous_ = NOT_A_VALUE;
      lastKept_ = NOT_A_VALUE;
      seriesValue_ = v;
    }
  }
  double t = 0.0;
  if (o_.timeFormat == TimeFormat::Iso) {
    FaultKind kind = FaultKind::BadTime;
    const std::string why = parseTime(timeText, o_, previous_, t, kind);
    if (!why.empty()) return fail(kind, line, "time", std::string(timeText), why);
  } else {
    double v = 0.0;
    bool usedComma = false;
    if (readNumber(timeText, comma_, point_, numberBuffer_, v, usedComma) != NumberRead::Value) {
      const std::string_view what = o_.timeFormat == TimeFormat::Unix ? "Unix seconds"
                                    : o_.timeFormat == TimeFormat::Spreadsheet
                                        ? "spreadsheet serial days"
                                        : "a number in the deck's time unit";
      return fail(FaultKind::BadTime, line, "time", std::string(timeText),
                  "time " + quoted(timeText) + " is not a time; expected " + std::string(what));
    }
    if (o_.timeFormat == TimeFormat::Spreadsheet) {
      // The 1900 date system counts a 29 February 1900 that did not exist, as serial 60. The
      // constant 25569, the serial of 1970-01-01, therefore fits only from 61 on.
      if (v < 61.0) {
        return fail(FaultKind::OutsideYears, line, "time", std::string(timeText),
                    "time " + quoted(timeText) +
                        " is a serial day before 1900-03-01; expected serials from 61 (the "
                        "1900 date system)");
      }
      // Serial days to the millisecond (a spreadsheet keeps its times no finer), then as a civil
      // time in the zone.
      const double ms = std::round((v - 25569.0) * 86400000.0);
      // Written as a negated comparison so that NaN is refused too. The bound also keeps the
      // conversion to a 64-bit integer below within range.
      if (!(std::abs(ms) < 1e17)) {
        return fail(FaultKind::OutsideYears, line, "time", std::string(timeText),
                    "time " + quoted(timeText) + " is outside the years " +
                        std::to_string(o_.firstYear) + " to " + std::to_string(o_.lastYear));
      }
      // Rounds down, so that the fraction is never negative, even before 1970: -500 ms gives whole
      // = -1 and a fraction of (-500 + 1000) / 1000 = 0.5. Serial 25569.5 gives 43200, noon on
      // 1970-01-01.
      const auto whole = static_cast<std::int64_t>(std::floor(ms / 1000.0));
      const double fraction = (ms - static_cast<double>(whole) * 1000.0) / 1000.0;
      // The instant by the fixed offset, which stands unless a named zone is given; civilInstant
      // then overwrites it.
      std::int64_t instant = whole - static_cast<std::int64_t>(o_.zoneMinutes) * 60;
      if (o_.zone != nullptr && !civilInstant(*o_.zone, whole, previous_, instant)) {
        return fail(FaultKind::SkippedTime, line, "time", std::string(timeText),
                    "time " + quoted(timeText) + " does not exist in " + o_.zoneName +
                        " (a change of offset skips it)");
      }
      t = static_cast<double>(instant) + fraction;
    } else {
      t = v;
    }
  }
  if (o_.timeFormat != TimeFormat::Deck && !(t >= firstSeconds_ && t < endSeconds_)) {
    return fail(FaultKind::OutsideYears, line, "time", std::string(timeText),
                "time " + quoted(timeText) + " is outside the years " +
                    std::to_string(o_.firstYear) + " to " + std::to_string(o_.lastYear));
  }
  // Equal times are refused only when the options ask for strictly increasing ones. previous_ is
  // NaN at the start of the file and of each series, and then there is nothing to compare with.
  if (!std::isnan(previous_) && (o_.strictlyIncreasing ? !(t > previous_) : t < previous_)) {
    const std::string before = "line " + std::to_string(previousLine_);
    fault_.otherLine = previousLine_;
    const bool same = t == previous_;
    return fail(same ? FaultKind::SameTime : FaultKind::EarlierTime, line, "time",
                std::string(timeText),
                "time " + quoted(timeText) +
                    (same ? " is the same instant as the time on " + before
                          : " comes before the time on " + before) +
                    "; expected times in increasing order");
  }
  // Set before the values are looked at, so rows left out for a missing value still take part in
  // the check of the order.
  previous_ = t;
  previousLine_ = line;

  bool keep = true;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    double& value = rowValues_[c];
    value = NOT_A_VALUE;
    if (!columns_[c].at) continue;
    const ValueColumn& v = o_.columns[c];
    const std::string_view field = fields[*columns_[c].at];
    if (isMissing(field, o_.missing)) {
      if (v.needed) {
        // Counted per column, so a row that lacks two needed values adds one to each. The loop
        // goes on, so the other fields of a row that is left out are still checked for bad
        // numbers.
        ++out_.leftOut[c];
        keep = false;
      }
      continue;
    }
    const auto expected = [&v]() {
      return v.expected.empty() ? std::string() : "; expected " + v.expected;
    };
    // out_.decimalComma is passed as the flag, and readNumber only ever sets it, so one value with
    // a comma marks the whole series.
    switch (readNumber(field, comma_, point_, numberBuffer_, value, out_.decimalComma)) {
      case NumberRead::Value:
        break;
      case NumberRead::NotFinite:
        return fail(FaultKind::NotFinite, line, v.role, std::string(field),
                    v.role + " " + quoted(field) + " is not a finite number" + expected());
      default:
        return fail(FaultKind::BadNumber, line, v.role, std::string(field),
                    v.role + " " + quoted(field) + " is not a number" + expected());
    }
    if (v.quantity != Quantity::Plain) value = inMetres(value, units_[c]);
    // The value is already in metres here unless the column is plain, so the limit does not depend
    // on the unit of the file. The negated comparison refuses NaN as well.
    if (!(std::abs(value) <= v.limit)) {
      return fail(FaultKind::OutOfRange, line, v.role, std::string(field),
                  v.role + " " + quoted(field) + " is out of range; expected at most " +
                      fixedNumber(v.limit) + " m either way");
    }
  }
  if (!keep) {
    if (std::isnan(firstOut_)) firstOut_ = t;
    lastOut_ = t;
    return true;
  }
  if (!std::isnan(firstOut_)) {
    // The gap runs from the last row kept, or from the first row left out if none was kept before
    // it. With rows kept at 0 and 1800 s and left out at 600 and 1200 s it is 1800 s. Long steps
    // between kept rows with nothing left out between them are not counted.
    const double from = std::isnan(lastKept_) ? firstOut_ : lastKept_;
    out_.longestGapSeconds = std::max(out_.longestGapSeconds, t - from);
    firstOut_ = NOT_A_VALUE;
  }
  lastKept_ = t;
  out_.times.push_back(t);
  // One value goes to each column so that they stay as long as out_.times. A column that is
  // absent, or a missing value that is not needed, gets NaN.
  for (std::size_t c = 0; c < columns_.size(); ++c) out_.values[c].push_back(rowValues_[c]);
  if (o_.keepLines) out_.lines.push_back(static_cast<std::int32_t>(line));
  if (out_.times.size() == 1) out_.firstTime.assign(timeText);
  out_.lastTime.assign(timeText);
  if (o_.keepTimeTexts) {
    out_.timeTexts.append(timeText);
    // The texts are stored end to end: entry i runs from the end of entry i - 1, or from 0 for the
    // first, up to timeEnds[i].
    out_.timeEnds.push_back(static_cast<std::uint32_t>(out_.timeTexts.size()));
  }
  return true;
}

bool Reader::run(LineSource& source) {
  setUpColumns();
  // True when no required column is looked for by name. No line could then be known as the header
  // by its words, so the first line with content is taken for it.
  const bool byNumberOnly =
      std::all_of(time_.begin(), time_.end(), [](const Wanted& w) { return w.number > 0; }) &&
      std::all_of(columns_.begin(), columns_.end(),
                  [](const Wanted& w) { return w.number > 0 || !w.required; });
  std::vector<std::string_view> fields;
  std::string scratch;
  std::string_view text;
  bool tooLong = false;
  std::int64_t line = 0;
  bool header = false;
  std::int64_t firstContent = 0;  // the first line that could be the header
  std::string firstContentText;
  std::int64_t candidateLine = 0;  // the first that names the time column
  std::string candidateText;
  std::int64_t skip = 0;
  bool unitsChecked = false;
  std::int64_t unitsLine = 0;
  bool unitsChosen = false;
  // Tried in this order until one splits the line so that the required columns are found. Blanks
  // come last, as they could also cut up names that contain one.
  const std::array<char, 4> candidates = {'\t', ';', ',', BLANKS};
  const auto chosenDelimiter = [&]() -> char {
    switch (o_.delimiter) {
      case Delimiter::Comma:
        return ',';
      case Delimiter::Semicolon:
        return ';';
      case Delimiter::Tab:
        return '\t';
      case Delimiter::Blanks:
        return BLANKS;
      case Delimiter::Found:
        break;
    }
    return 0;
  };
  const auto setDecimal = [&]() {
    // Needs delimiter_ to be settled first. In a file split at ';' a comma can only belong to a
    // number, so "1,5;2.5" gives 1.5 and 2.5; with another delimiter a comma is accepted only if
    // the options say so.
    comma_ = o_.decimal == Decimal::Comma || (o_.decimal == Decimal::Found && delimiter_ == ';');
    point_ = o_.decimal != Decimal::Comma;
  };
  // The header's delimiter when it holds no named column: the candidate it holds most of.
  const auto likelyDelimiter = [&](std::string_view row) -> char {
    char best = BLANKS;
    std::size_t most = 0;
    for (const char d : {'\t', ';', ','}) {
      const auto n = static_cast<std::size_t>(std::count(row.begin(), row.end(), d));
      // Strictly greater, so on a tie the earlier of tab, semicolon and comma stays.
      if (n > most) {
        most = n;
        best = d;
      }
    }
    return best;
  };
  while (source.next(text, tooLong)) {
    ++line;
    if (tooLong) {
      return fail(FaultKind::LineTooLong, line, {}, {},
                  "longer than " + std::to_string(MAX_LINE) + " characters; expected one row");
    }
    // A byte order mark would become part of the first column's name and keep it from matching.
    if (line == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::string_view content = trimmed(text);
    if (!header) {
      const bool forcedHere = o_.headerLine > 0 && line == o_.headerLine;
      if (o_.headerLine > 0 && !forcedHere) continue;
      // Blank and comment lines are passed over only while searching. A header line given by
      // number is used even if it starts with '#'.
      if (o_.headerLine <= 0 && (content.empty() || content.front() == '#')) continue;
      if (o_.headerLine == 0) {
        // No header: the columns by number, their count from the first row.
        header = true;
        delimiter_ = chosenDelimiter() != 0 ? chosenDelimiter() : likelyDelimiter(content);
        if (!splitFields(text, delimiter_, fields, scratch)) {
          return fail(FaultKind::OpenQuote, line, {}, {}, "a quoted field is not closed");
        }
        if (!matchHeader(fields, line, true)) return false;
        setDecimal();
        if (!chooseUnits(0)) return false;
        unitsChosen = true;
        // Without a header there is no units row either, so the first row must not be tested for
        // one.
        unitsChecked = true;
        out_.headerLine = 0;
        // This line is a row: fall through to read it.
      } else {
        if (firstContent == 0) {
          firstContent = line;
          firstContentText = std::string(text);
        }
        const char given = chosenDelimiter();
        bool found = false;
        for (const char d : candidates) {
          if (given != 0 && d != given) continue;
          delimiter_ = d;
          if (!splitFields(text, d, fields, scratch)) continue;
          // Tried without setting a fault, as most lines before the header are expected to fail.
          // Where a line must be the header, the match is repeated below with `forced` on to get
          // the message.
          if (matchHeader(fields, line, false)) {
            found = true;
            break;
          }
        }
        if (!found && (forcedHere || byNumberOnly)) {
          delimiter_ = given != 0 ? given : likelyDelimiter(content);
          if (!splitFields(text, delimiter_, fields, scratch)) {
            return fail(FaultKind::OpenQuote, line, {}, {}, "a quoted field is not closed");
          }
          if (!matchHeader(fields, line, true)) return false;
          found = true;
        }
        if (!found) {
          // The first line that names the time column is the header meant, if any is.
          if (candidateLine == 0 && time_[0].number == 0 &&
              std::any_of(fields.begin(), fields.end(), [&](std::string_view f) {
                return sameIgnoringCase(f, time_[0].names.front());
              })) {
            candidateLine = line;
            candidateText = std::string(text);
          }
          // Counted from the first line with content, so leading blank lines and comments do not
          // use up the search. Leaving the loop leads to the report for a missing header below.
          if (line - firstContent >= HEADER_SEARCH_LINES) break;
          continue;
        }
        header = true;
        out_.headerLine = static_cast<std::int32_t>(line);
        setDecimal();
        skip = o_.skipLines;
        continue;
      }
    } else {
      if (skip > 0) {
        // Lines the options skip after the header are not read as rows, but the first of them with
        // content is still tried as a units row. Otherwise skipping that line would lose the units
        // and leave the columns in metres.
        --skip;
        if (!unitsChecked && !content.empty() && content.front() != '#') {
          unitsChecked = true;
          if (splitFields(text, delimiter_, fields, scratch) && readUnitsRow(fields)) {
            unitsLine = line;
          }
        }
        continue;
      }
      if (content.empty() || content.front() == '#') continue;
    }
    if (!splitFields(text, delimiter_, fields, scratch)) {
      return fail(FaultKind::OpenQuote, line, {}, {}, "a quoted field is not closed");
    }
    // A row of empty fields only, such as ",,,", is treated like a blank line; it would otherwise
    // fail for want of a time.
    if (std::all_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); }))
      continue;
    if (!unitsChecked) {
      unitsChecked = true;
      if (readUnitsRow(fields)) {
        unitsLine = line;
        continue;
      }
    }
    // Units are settled once, just before the first row is read, since only by then is it known
    // whether a units row came first.
    if (!unitsChosen) {
      unitsChosen = true;
      if (!chooseUnits(unitsLine)) return false;
    }
    if (!readRow(fields, line)) return false;
  }
  // Asked before the header and the rows are judged, or a read error would be reported as an empty
  // file or one without rows.
  if (source.failed()) {
    return fail(FaultKind::Unreadable, 0, {}, {},
                std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!header) {
    if (firstContent == 0) {
      return fail(FaultKind::NoHeader, 0, {}, {}, "empty file; expected a header line");
    }
    // Said of the line that names the time column, or else of the first that could have been
    // the header, split as it most likely is.
    const std::int64_t at = candidateLine != 0 ? candidateLine : firstContent;
    const std::string_view first = candidateLine != 0 ? candidateText : firstContentText;
    delimiter_ = chosenDelimiter() != 0 ? chosenDelimiter() : likelyDelimiter(first);
    if (!splitFields(first, delimiter_, fields, scratch)) {
      return fail(FaultKind::OpenQuote, at, {}, {}, "a quoted field is not closed");
    }
    // Run for its message: it names the column that is missing or doubled in that line. The
    // general fault below is left for a line that matches after all.
    if (!matchHeader(fields, at, true)) return false;
    return fail(FaultKind::NoHeader, at, {}, {}, "no header line holds the columns");
  }
  // With no rows the units have not been looked at yet, so a unit that is not known is reported
  // before the lack of rows.
  if (!unitsChosen && !chooseUnits(unitsLine)) return false;
  out_.delimiter = delimiter_;
  // Also reached when there were rows but each of them was left out.
  if (out_.times.empty()) {
    return fail(FaultKind::NoRows, line, {}, {}, "no values after the header");
  }
  closeTrailingGap();
  return true;
}

// Ends an open run of left-out rows with no kept row after it: kept at 0 s, left out at 600 and
// 1200 s, it counts 1200 s. If no row was kept there is nothing to measure from, and only the run
// is closed.
void Reader::closeTrailingGap() {
  if (!std::isnan(firstOut_) && !std::isnan(lastKept_)) {
    out_.longestGapSeconds = std::max(out_.longestGapSeconds, lastOut_ - lastKept_);
  }
  firstOut_ = NOT_A_VALUE;
}

}  // namespace

bool knownUnit(std::string_view unit, const Quantity& quantity) {
  return findUnit(unit, quantity) != nullptr;
}

// An unknown unit, or one that does not suit the quantity, gives NaN and not an error; knownUnit
// tells beforehand.
double toMetres(double value, std::string_view unit, const Quantity& quantity) {
  return inMetres(value, findUnit(unit, quantity));
}

// Returns an empty string for success, otherwise the message, with its kind in `kind`. `seconds`
// is written only on success. `previous` matters only for a local time that a named zone repeats;
// NaN means there was none.
std::string parseTime(std::string_view text, const SeriesOptions& options, double previous,
                      double& seconds, FaultKind& kind) {
  CivilTime c;
  kind = FaultKind::BadTime;
  const bool iso = text.size() >= 5 && text[4] == '-' && text[0] >= '0' && text[0] <= '9';
  bool read = false;
  if (iso && (options.dateOrder == DateOrder::Iso || options.dateOrder == DateOrder::Ymd)) {
    read = readIsoDate(text, options.dateAlone, c);
  }
  if (!read && options.dateOrder != DateOrder::Iso) {
    // A failed try as ISO may have filled some fields, such as seconds, that a shorter ordered
    // form would not overwrite.
    c = CivilTime{};
    read = readOrderedDate(text, options.dateOrder, options.dateAlone, c);
  }
  if (!read) {
    if (options.dateOrder == DateOrder::Iso && looksOrdered(text)) {
      kind = FaultKind::NeedsDateOrder;
      return "time " + quoted(text) +
             " is a day/month date; expected ISO 8601 (YYYY-MM-DD), or the order of its date "
             "given as dmy, mdy or ymd";
    }
    return "time " + quoted(text) + " is not a time; " +
           expectedTime(options.dateOrder, options.dateAlone);
  }
  if (!validCivil(c)) {
    return "time " + quoted(text) + " is not a time; " +
           expectedTime(options.dateOrder, options.dateAlone);
  }
  const std::int64_t local = daysFromCivil(c) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
  std::int64_t instant = 0;
  // An offset written in the text wins over the named zone, and the zone over the fixed offset.
  // "2009-06-25T14:30+02:00" is 14:30 less 120 minutes, 12:30 UTC, whatever the options say.
  if (c.hasOffset) {
    instant = local - static_cast<std::int64_t>(c.offsetMinutes) * 60;
  } else if (options.zone != nullptr) {
    if (!civilInstant(*options.zone, local, previous, instant)) {
      kind = FaultKind::SkippedTime;
      return "time " + quoted(text) + " does not exist in " + options.zoneName +
             " (a change of offset skips it)";
    }
  } else {
    instant = local - static_cast<std::int64_t>(options.zoneMinutes) * 60;
  }
  seconds = static_cast<double>(instant) + c.fraction;
  return {};
}

bool parseObservedSeries(std::string_view text, const SeriesOptions& options, ObservedSeries& out,
                         SeriesFault& fault) {
  // Cleared first, so nothing of an earlier call remains. After a fault, out may still hold the
  // rows read before it, so it should be used only when the result is true.
  out = ObservedSeries{};
  fault = SeriesFault{};
  LineSource source(text);
  Reader reader(options, out, fault);
  return reader.run(source);
}

bool readObservedSeries(const std::string& path, const SeriesOptions& options, ObservedSeries& out,
                        SeriesFault& fault) {
  out = ObservedSeries{};
  fault = SeriesFault{};
  errno = 0;
  // Opened in binary so that the bytes arrive unchanged on each platform; the reader takes off
  // '\r' itself. The handle is declared before the source that borrows it, so it is closed after
  // the source is gone.
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    fault.kind = FaultKind::Unreadable;
    fault.message = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  LineSource source(file.get());
  Reader reader(options, out, fault);
  return reader.run(source);
}

}  // namespace series
