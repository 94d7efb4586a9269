// The reader's options: each value checked once, in the words every command's faults use.
#include "series/series_options.h"

#include <charconv>
#include <cmath>

#include "cmdline/usage.h"
#include "series/text_fields.h"
#include "series/time_zones.h"

namespace series {

namespace {

std::string fault(std::string_view name, std::string_view value, std::string_view problem,
                  std::string_view expected) {
  return std::string(name) + ": " + cmdline::valueFault(value, problem, expected);
}

// Infinities and NaN, which from_chars reads, are refused by isfinite, and trailing text such as
// "12x" by the test on end. from_chars takes no leading plus, hence its removal. value may already
// be overwritten when false comes back, so callers read into a local.
bool readDouble(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

// A number without a unit counts as hours: "2" gives 7200 s, "30min" 30 * 60 = 1800 s. seconds is
// set only on success; zero, negative values and products above 1e12 s are refused.
std::string readDuration(std::string_view text, double& seconds) {
  struct Unit {
    std::string_view name;
    double seconds;
  };
  constexpr Unit UNITS[] = {{"s", 1.0}, {"min", 60.0}, {"h", 3600.0}, {"d", 86400.0}};
  std::size_t end = text.size();
  double per = 3600.0;
  for (const Unit& u : UNITS) {
    if (text.size() > u.name.size() && text.ends_with(u.name)) {
      // The character before the suffix must belong to a number, so "5ms" is not taken as seconds:
      // its whole text then goes to readDouble, which refuses it.
      const char before = text[text.size() - u.name.size() - 1];
      if ((before >= '0' && before <= '9') || before == '.') {
        end = text.size() - u.name.size();
        per = u.seconds;
      }
    }
  }
  double v = 0.0;
  // Written as !(v > 0.0), so that zero and negative numbers both fail; a product that overflows
  // to infinity fails the upper bound.
  if (!readDouble(text.substr(0, end), v) || !(v > 0.0) || v * per > 1e12) {
    return cmdline::valueFault(text, "is not a duration", "a duration such as 30min or 2h");
  }
  seconds = v * per;
  return {};
}

// Handles one option a call and gathers the results in choices, so nothing here can depend on an
// option that comes later on the command line. A name that matches no branch changes nothing and
// returns empty.
std::string applySeriesOption(std::string_view name, const std::string& value,
                              SeriesChoices& choices) {
  SeriesOptions& r = choices.reading;
  WellOptions& w = choices.well;
  // Leaves in index the position of the matching word, which the callers use to index a parallel
  // array. Without a match index equals the number of words, one past that array, so it may be
  // used only when the returned text is empty.
  const auto pick = [&](std::string_view expected, std::initializer_list<std::string_view> words,
                        std::string_view problem, std::size_t& index) -> std::string {
    index = 0;
    for (const std::string_view word : words) {
      if (cmdline::equalsIgnoringCase(value, word)) return {};
      ++index;
    }
    return fault(name, value, problem, expected);
  };
  // Only a blank value is refused here; whether the name or number exists is not known until a
  // header is read. The target keeps its old value on a fault.
  const auto column = [&](std::string& target) -> std::string {
    if (trimmed(value).empty())
      return fault(name, value, "is no column", "a column name or number");
    target = std::string(trimmed(value));
    return {};
  };
  std::size_t k = 0;
  std::string why;
  if (name == "--delimiter") {
    why = pick("comma, semicolon, tab or blanks", {"comma", "semicolon", "tab", "blanks"},
               "is not a delimiter", k);
    if (why.empty()) {
      // Same order as the words given to pick: "semicolon" gives k = 1 and so D[1]. A word added
      // to one list needs its entry at the same place in the other.
      constexpr Delimiter D[] = {Delimiter::Comma, Delimiter::Semicolon, Delimiter::Tab,
                                 Delimiter::Blanks};
      r.delimiter = D[k];
    }
  } else if (name == "--decimal") {
    why = pick("point or comma", {"point", "comma"}, "is not a decimal mark", k);
    if (why.empty()) r.decimal = k == 0 ? Decimal::Point : Decimal::Comma;
  } else if (name == "--header-line" || name == "--skip-lines") {
    std::int32_t n = 0;
    // Negative numbers are refused, so the -1 that stands for a header to be found remains the
    // default only and cannot be typed. 0 passes for both options.
    if (cmdline::readWhole(value, n) != cmdline::WholeNumber::Read || n < 0) {
      return fault(name, value, "is not a number of lines",
                   name == "--header-line" ? "a line number from 0" : "a number of lines from 0");
    }
    (name == "--header-line" ? r.headerLine : r.skipLines) = n;
  } else if (name == "--time-column") {
    why = column(r.timeColumn);
  } else if (name == "--time-format") {
    why = pick("iso, unix, spreadsheet or deck", {"iso", "unix", "spreadsheet", "deck"},
               "is not a time format", k);
    if (why.empty()) {
      constexpr TimeFormat F[] = {TimeFormat::Iso, TimeFormat::Unix, TimeFormat::Spreadsheet,
                                  TimeFormat::Deck};
      r.timeFormat = F[k];
      // Iso is also the default, so the format alone cannot tell a typed iso from no option at
      // all; this flag can.
      choices.timeFormatGiven = true;
    }
  } else if (name == "--date-order") {
    why = pick("dmy, mdy or ymd", {"dmy", "mdy", "ymd"}, "is not a date order", k);
    if (why.empty()) {
      // DateOrder::Iso is not among the words, as it is what holds when the option is absent.
      constexpr DateOrder O[] = {DateOrder::Dmy, DateOrder::Mdy, DateOrder::Ymd};
      r.dateOrder = O[k];
    }
  } else if (name == "--missing") {
    // Each text is trimmed and added to those already held, so a repeated option extends the list:
    // "-9999, NP" adds two texts. An empty piece, as in "a,,b" or after a last comma, is a fault.
    std::string_view rest = value;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view one = trimmed(rest.substr(0, comma));
      if (one.empty()) {
        return fault(name, value, "holds an empty value", "a value, or values joined by commas");
      }
      r.missing.emplace_back(one);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (name == "--level-column") {
    why = column(w.levelColumn);
  } else if (name == "--depth-column") {
    // Depth shares levelColumn with --level-column; the flag alone records that its values count
    // downwards.
    why = column(w.levelColumn);
    w.depth = true;
  } else if (name == "--pressure-column") {
    why = column(w.pressureColumn);
  } else if (name == "--head-column") {
    why = column(choices.headColumn);
  } else if (name == "--level-unit") {
    // Pressure units pass too, because with --absolute the level column holds a pressure, and
    // --absolute may follow this option.
    if (!knownUnit(value, Quantity::Length) && !knownUnit(value, Quantity::Pressure)) {
      return fault(name, value, "is not a unit", "m, cm, mm, ft or in");
    }
    w.levelUnit = value;
  } else if (name == "--pressure-unit") {
    if (!knownUnit(value, Quantity::Pressure)) {
      return fault(name, value, "is not a unit",
                   "m, cm, mm, ft, Pa, kPa, hPa, mbar, bar, psi, inHg or mmHg");
    }
    w.pressureUnit = value;
  } else if (name == "--datum") {
    double v = 0.0;
    // readDouble has already refused NaN, which would slip through the comparison with 1e5.
    if (!readDouble(value, v) || std::abs(v) > 1e5) {
      return fault(name, value, "is out of range", "metres from -100000 to 100000");
    }
    w.datum = v;
  } else if (name == "--absolute") {
    w.absolute = true;
  } else if (name == "--pressure-file") {
    if (value.empty()) return fault(name, value, "is no file name", "a file name");
    w.pressureFile = value;
  } else if (name == "--zone") {
    // Both forms of zone are cleared first, so a repeated --zone leaves no named zone beside a
    // fixed offset. UTC and Z need nothing more than this.
    r.zone = nullptr;
    r.zoneMinutes = 0;
    r.zoneName = value;
    std::int32_t h = 0, m = 0;
    if (value == "UTC" || value == "Z") return {};
    if (value.size() == 6 && (value[0] == '+' || value[0] == '-') && value[3] == ':' &&
        digitsAt(value, 1, 2, h) && digitsAt(value, 4, 2, m)) {
      if (h > 23 || m > 59) {
        return fault(name, value, "is out of range", "an offset from -23:59 to +23:59");
      }
      // The sign applies to hours and minutes together: "-03:30" gives -(3 * 60 + 30) = -210, not
      // -150.
      r.zoneMinutes = (value[0] == '-' ? -1 : 1) * (h * 60 + m);
      return {};
    }
    why = tidegen::checkNamedZone(value, r.zone);
    // The text from checkNamedZone already quotes the value, so only the option's name goes before
    // it; fault() would add the value again.
    if (!why.empty()) return std::string(name) + ": " + why;
  } else if (name == "--max-gap") {
    why = readDuration(value, w.maxGapSeconds);
    if (!why.empty()) return std::string(name) + ": " + why;
  }
  return why;
}

}  // namespace series
