// The observed record: header names without regard to case or surrounding blanks, CR LF or LF,
// a byte-order mark, fields in double quotes (without commas inside), blank lines and lines
// starting with # skipped, the other columns ignored.
#include "tidegen/response/response_record.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <system_error>

#include "tidegen/response/response_strain.h"

namespace tidegen {

namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string lowered(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::vector<std::string_view> splitCommas(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    std::string_view field = trimmed(line.substr(start, comma - start));
    // A field in double quotes, as spreadsheets write them.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
      field = trimmed(field.substr(1, field.size() - 2));
    }
    fields.push_back(field);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

bool readNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, std::int32_t& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

std::string quoted(std::string_view text) {
  std::string q = "\"";
  q.append(text);
  q += '"';
  return q;
}

std::string lineFault(const std::int64_t& line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

bool parseObservedTime(std::string_view text, const std::int32_t& zoneMinutes,
                       double& unixSeconds) {
  return parseObservedTime(text, zoneMinutes, nullptr, unixSeconds);
}

bool parseObservedTime(std::string_view text, const std::int32_t& zoneMinutes,
                       const date::time_zone* namedZone, double& unixSeconds) {
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digitsAt(text, 0, 4, year) || text.size() < 16 || text[4] != '-' ||
      !digitsAt(text, 5, 2, month) || text[7] != '-' || !digitsAt(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != ' ') || !digitsAt(text, 11, 2, hour) || text[13] != ':' ||
      !digitsAt(text, 14, 2, minute)) {
    return false;
  }
  std::size_t k = 16;
  double fraction = 0.0;
  if (k < text.size() && text[k] == ':') {
    if (!digitsAt(text, k + 1, 2, second)) return false;
    k += 3;
    if (k < text.size() && (text[k] == '.' || text[k] == ',')) {
      std::size_t end = k + 1;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      if (end == k + 1) return false;
      std::string digits = "0.";
      digits.append(text.substr(k + 1, end - k - 1));
      (void)std::from_chars(digits.data(), digits.data() + digits.size(), fraction);
      k = end;
    }
  }
  std::int32_t offset = zoneMinutes;
  const std::string_view zone = text.substr(k);
  bool civil = false;
  if (zone.empty() && namedZone != nullptr) {
    civil = true;
  } else if (zone == "Z") {
    offset = 0;
  } else if (!zone.empty()) {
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
    offset = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return false;
  const auto days = std::chrono::sys_days{date}.time_since_epoch().count();
  const std::int64_t local =
      static_cast<std::int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second;
  if (civil) {
    // The offset in force at the instant the civil time names. The instant lies within 14 hours
    // of the local time read as UTC, so the offsets in force 36 hours either side of that are
    // those of both sides of any change near it (changes lie months apart); an offset that
    // names an instant where it is in force is a reading of the time. Two such: the time is
    // repeated, and the earlier instant (the larger offset) is taken. None: the time is
    // skipped, and the offset before the change is taken.
    const std::int64_t reach = 36 * 3600;
    const std::int32_t before = zoneOffsetMinutes(*namedZone, local - reach);
    const std::int32_t after = zoneOffsetMinutes(*namedZone, local + reach);
    const auto keeps = [&](std::int32_t minutes) {
      return zoneOffsetMinutes(*namedZone, local - static_cast<std::int64_t>(minutes) * 60) ==
             minutes;
    };
    if (keeps(before) && keeps(after)) {
      offset = std::max(before, after);
    } else if (keeps(after)) {
      offset = after;
    } else {
      offset = before;
    }
  }
  const std::int64_t whole = local - static_cast<std::int64_t>(offset) * 60;
  unixSeconds = static_cast<double>(whole) + fraction;
  return true;
}

std::string readObservedRecord(const std::string& path, const RecordOptions& options,
                               ObservedRecord& record) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read: " + std::generic_category().message(errno);
  std::string line;
  std::int64_t lineNumber = 0;
  std::int64_t previousLine = 0;
  std::optional<std::size_t> timeColumn, levelColumn, pressureColumn;
  std::size_t columns = 0;
  bool header = false;
  const char* levelName = options.depth ? "depth" : "level";
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string_view text = trimmed(line);
    // The byte-order mark a spreadsheet may put before the header.
    if (lineNumber == 1 && text.starts_with("\xEF\xBB\xBF")) text = trimmed(text.substr(3));
    if (text.empty() || text.front() == '#') continue;
    const std::vector<std::string_view> fields = splitCommas(text);
    if (!header) {
      header = true;
      columns = fields.size();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string name = lowered(fields[i]);
        if (name == "time") timeColumn = i;
        if (name == "level" || name == "depth") levelColumn = i;
        if (name == "pressure") pressureColumn = i;
      }
      if (!timeColumn)
        return lineFault(lineNumber,
                         "no column time in the header; expected "
                         "time,level and optionally pressure");
      if (!levelColumn)
        return lineFault(lineNumber,
                         "no column level in the header; expected "
                         "time,level and optionally pressure");
      continue;
    }
    if (fields.size() != columns) {
      return lineFault(lineNumber, std::to_string(fields.size()) + " fields; expected " +
                                       std::to_string(columns) + " as in the header");
    }
    double t = 0.0;
    const std::string_view timeText = fields[*timeColumn];
    if (!parseObservedTime(timeText, options.zoneMinutes, options.namedZone, t)) {
      return lineFault(lineNumber, "time " + quoted(timeText) +
                                       " is not a time; expected ISO 8601, "
                                       "YYYY-MM-DDTHH:MM[:SS] with Z, an offset +HH:MM or none");
    }
    if (!ephemerisCovers(t)) {
      return lineFault(lineNumber, "time " + quoted(timeText) +
                                       " is outside the ephemeris; expected the years 1900 to "
                                       "2100");
    }
    if (!record.unixSeconds.empty() && !(t > record.unixSeconds.back())) {
      const std::string previous = "line " + std::to_string(previousLine);
      return lineFault(lineNumber, "time " + quoted(timeText) +
                                       (t == record.unixSeconds.back()
                                            ? " is the same instant as the time on " + previous
                                            : " comes before the time on " + previous) +
                                       "; expected times in increasing order");
    }
    previousLine = lineNumber;
    double level = 0.0;
    if (!readNumber(fields[*levelColumn], level)) {
      return lineFault(lineNumber, std::string(levelName) + " " + quoted(fields[*levelColumn]) +
                                       " is not a number; expected metres");
    }
    if (options.depth) level = -level;
    if (pressureColumn) {
      double p = 0.0;
      if (!readNumber(fields[*pressureColumn], p)) {
        return lineFault(lineNumber, "pressure " + quoted(fields[*pressureColumn]) +
                                         " is not a number; expected the barometric pressure");
      }
      // Metres of water at 1000 kg/m^3 and standard gravity, 9.80665 kPa a metre.
      if (options.pressureUnit == PressureUnit::KiloPascal) p = p / 9.80665;
      if (options.pressureUnit == PressureUnit::HectoPascal) p = p / 98.0665;
      record.pressure.push_back(p);
    }
    record.unixSeconds.push_back(t);
    record.level.push_back(level);
    record.timeText.emplace_back(timeText);
  }
  if (!header) return "empty file; expected a header time,level and optionally pressure";
  if (record.unixSeconds.empty()) return lineFault(lineNumber, "no values after the header");
  return {};
}

}  // namespace tidegen
