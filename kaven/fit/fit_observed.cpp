// Reading the observed heads of a fit: one header line, then one observation a line.

#include "kaven/fit/fit_observed.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kaven {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t comma = line.find(',');
    out.push_back(trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    line.remove_prefix(comma + 1);
  }
}

std::optional<double> number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec == std::errc::invalid_argument || end != s.data() + s.size()) {
    return std::nullopt;
  }
  // A value beyond the doubles is not finite: the caller refuses it as such.
  if (ec == std::errc::result_out_of_range) return std::abs(v) > 1.0 ? HUGE_VAL : 0.0;
  return v;
}

std::string shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return {buf, r.ptr};
}

std::string at(int line) {
  return "line " + std::to_string(line) + ": ";
}

}  // namespace

std::string checkObservation(const Observation& o, const InputModel& deck) {
  for (const auto& [name, v] : {std::pair{"time", o.time}, std::pair{"head", o.head},
                                std::pair{"x", o.x}, std::pair{"sigma", o.sigma}}) {
    if (!std::isfinite(v)) return std::string(name) + " " + shortest(v) + " is not a finite number";
  }
  if (o.sigma <= 0.0) return "sigma " + shortest(o.sigma) + " is not above zero";
  if (o.x <= deck.XZERO) {
    return "x " + shortest(o.x) + " lies within the stream (XZERO " + shortest(deck.XZERO) + ")";
  }
  const double first = deck.TINIT;
  const double last = static_cast<double>(deck.NT - 1) * deck.DELT + deck.TINIT;
  if (!(o.time >= first && o.time <= last)) {
    return "time " + shortest(o.time) + " lies outside the simulated span " + shortest(first) +
           " to " + shortest(last);
  }
  return {};
}

std::string parseObserved(std::string_view text, const InputModel& deck,
                          std::vector<Observation>& rows, const CalendarAxis* axis) {
  rows.clear();
  // A byte-order mark, as spreadsheets write it, is not part of the first name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  if (lines.empty() || trimmed(lines[0]).empty()) {
    return "line 1: no header; expected the column names time and head (x and sigma optional)";
  }
  const std::vector<std::string_view> names = fields(lines[0]);
  int timeColumn = -1;
  int headColumn = -1;
  int xColumn = -1;
  int sigmaColumn = -1;
  for (std::size_t c = 0; c < names.size(); ++c) {
    int* slot = names[c] == "time"    ? &timeColumn
                : names[c] == "head"  ? &headColumn
                : names[c] == "x"     ? &xColumn
                : names[c] == "sigma" ? &sigmaColumn
                                      : nullptr;
    if (slot == nullptr) continue;  // other columns (a date, a note) are the user's own
    if (*slot >= 0) return at(1) + "column " + std::string(names[c]) + " is named twice";
    *slot = static_cast<int>(c);
  }
  for (const auto& [column, name] :
       {std::pair{timeColumn, "time"}, std::pair{headColumn, "head"}}) {
    if (column < 0) {
      return at(1) + "no column " + name +
             "; expected the column names time and head (x and sigma optional)";
    }
  }

  for (std::size_t n = 1; n < lines.size(); ++n) {
    const int line = static_cast<int>(n) + 1;
    if (trimmed(lines[n]).empty()) continue;
    const std::vector<std::string_view> values = fields(lines[n]);
    if (values.size() != names.size()) {
      return at(line) + std::to_string(values.size()) + " fields; the header names " +
             std::to_string(names.size());
    }
    Observation o;
    o.line = line;
    o.x = deck.X;
    o.sigmaGiven = sigmaColumn >= 0;
    const std::pair<int, double*> wanted[] = {
        {timeColumn, &o.time}, {headColumn, &o.head}, {xColumn, &o.x}, {sigmaColumn, &o.sigma}};
    for (const auto& [column, target] : wanted) {
      if (column < 0) continue;
      const std::string_view field = values[static_cast<std::size_t>(column)];
      const std::string name(names[static_cast<std::size_t>(column)]);
      if (axis != nullptr && column == timeColumn) {
        Instant instant;
        const std::string why = readIsoInstant(field, instant);
        if (!why.empty()) return at(line) + "column time: " + why;
        o.time = deckTimeOfInstant(*axis, instant);
        continue;
      }
      const std::optional<double> v = number(field);
      if (!v)
        return at(line) + "\"" + std::string(field) + "\" in column " + name + " is not a number";
      if (!std::isfinite(*v)) {
        return at(line) + "\"" + std::string(field) + "\" in column " + name +
               " is not a finite number";
      }
      *target = *v;
    }
    const std::string fault = checkObservation(o, deck);
    if (!fault.empty()) return at(line) + fault;
    rows.push_back(o);
  }
  if (rows.empty()) return "no observations below the header";
  return {};
}

}  // namespace kaven
