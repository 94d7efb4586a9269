// Reading the observed heads of a fit: the series reader's settings for heads (deck times or
// instants, the years 0001 to 9999, a date alone as midnight, x as the well that orders the
// times), its faults in the fit's words, then each row's checks against the deck.

#include "kaven/fit/fit_observed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "format/report_numbers.h"
#include "series/observed_series.h"
#include "series/series_options.h"

namespace kaven {
namespace {

constexpr std::string_view COLUMNS_EXPECTED =
    "expected the column names time and head (x and sigma optional)";

std::string shortest(double v) {
  return rec::shortestRoundTrip(v);
}

std::string at(std::int64_t line) {
  return "line " + std::to_string(line) + ": ";
}

series::SeriesOptions headOptions(const CalendarAxis* axis, const series::SeriesChoices* choices) {
  series::SeriesOptions s;
  if (choices != nullptr) s = choices->reading;
  if (choices == nullptr || !choices->timeFormatGiven) {
    s.timeFormat = axis != nullptr ? series::TimeFormat::Iso : series::TimeFormat::Deck;
  }
  s.firstYear = 1;
  s.lastYear = 9999;
  s.dateAlone = true;
  // Repeated observations at one time are allowed; the wells follow one another.
  s.strictlyIncreasing = false;
  // Built from a count and a character: g++ 12 at -O3 sees overlapping copies (-Wrestrict) in the
  // assignment of a short literal.
  s.seriesRole = std::string(1, 'x');
  s.keepLines = true;
  s.keepTimeTexts = false;
  const auto column = [](const char* role, bool required, bool needed) {
    series::ValueColumn c;
    c.role = role;
    c.names = {role};
    c.quantity = series::Quantity::Plain;
    c.required = required;
    c.needed = needed;
    // Any finite value: the deck's checks and the fit's own refuse what it cannot use.
    c.limit = std::numeric_limits<double>::max();
    return c;
  };
  s.columns = {column("head", true, true), column("x", false, false),
               column("sigma", false, false)};
  if (choices != nullptr) s.columns[0].choice = choices->headColumn;
  return s;
}

// The reader's fault in the fit's words where they have always been these.
std::string worded(const series::SeriesFault& f, const CalendarAxis* axis,
                   const series::SeriesOptions& s) {
  switch (f.kind) {
    case series::FaultKind::Unreadable:
      return std::string(OBSERVED_UNREADABLE);
    case series::FaultKind::NoHeader:
      if (f.line == 0) return "line 1: no header; " + std::string(COLUMNS_EXPECTED);
      break;
    case series::FaultKind::MissingColumn:
      return at(f.line) + "no column " + f.role + "; " + std::string(COLUMNS_EXPECTED);
    case series::FaultKind::NoRows:
      return "no observations below the header";
    case series::FaultKind::FieldCount:
      return at(f.line) + std::to_string(f.fields) + " fields; the header names " +
             std::to_string(f.headerFields);
    case series::FaultKind::BadNumber:
      return at(f.line) + "\"" + f.text + "\" in column " + f.role + " is not a number";
    case series::FaultKind::NotFinite:
      return at(f.line) + "\"" + f.text + "\" in column " + f.role + " is not a finite number";
    case series::FaultKind::BadTime:
      if (axis == nullptr) {
        return at(f.line) + "\"" + f.text + "\" in column time is not a number";
      }
      if (s.timeFormat == series::TimeFormat::Iso && s.dateOrder == series::DateOrder::Iso) {
        Instant instant;
        const std::string why = readIsoInstant(f.text, instant);
        if (!why.empty()) return at(f.line) + "column time: " + why;
      }
      break;
    case series::FaultKind::NeedsDateOrder:
      return at(f.line) + "column time: \"" + f.text +
             "\" is a day/month date; expected ISO 8601 (YYYY-MM-DD), or --date-order dmy, mdy "
             "or ymd";
    default:
      break;
  }
  return f.message;
}

// The reader counts the rows without a head and measures the spans between the rows kept, in
// seconds when the times are instants; the fit speaks of its deck's time unit. A span across
// the change from one well to the next is no gap: each well's runs are measured within it.
LeftOutHeads leftOutHeads(const series::ObservedSeries& s, const CalendarAxis* axis) {
  LeftOutHeads out;
  out.rows = s.leftOut.empty() ? 0 : s.leftOut[0];
  const double gap = std::max(0.0, s.longestGapSeconds);
  out.longestGap = axis == nullptr ? gap : gap / static_cast<double>(secondsPerUnit(axis->unit));
  return out;
}

std::string observations(const series::ObservedSeries& s, const InputModel& deck,
                         const CalendarAxis* axis, std::vector<Observation>& rows) {
  rows.clear();
  rows.reserve(s.times.size());
  const bool sigmaGiven = !s.names[2].empty();
  for (std::size_t i = 0; i < s.times.size(); ++i) {
    Observation o;
    o.line = s.lines[i];
    o.sigmaGiven = sigmaGiven;
    o.head = s.values[0][i];
    o.x = std::isnan(s.values[1][i]) ? deck.X : s.values[1][i];
    o.sigma = std::isnan(s.values[2][i]) ? 1.0 : s.values[2][i];
    if (axis != nullptr) {
      // Seconds from 1970 to the millisecond, the resolution of the calendar's instants.
      const double ms = std::round(s.times[i] * 1000.0);
      o.time = deckTimeOfInstant(*axis,
                                 Instant{std::chrono::milliseconds{static_cast<std::int64_t>(ms)}});
    } else {
      o.time = s.times[i];
    }
    const std::string fault = checkObservation(o, deck);
    if (!fault.empty()) return at(o.line) + fault;
    rows.push_back(o);
  }
  return {};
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
                          std::vector<Observation>& rows, const CalendarAxis* axis,
                          const series::SeriesChoices* choices, LeftOutHeads* leftOut) {
  rows.clear();
  const series::SeriesOptions s = headOptions(axis, choices);
  if (axis == nullptr && s.timeFormat != series::TimeFormat::Deck) {
    return "times as instants need --origin and --time-unit: the deck's time axis";
  }
  series::ObservedSeries read;
  series::SeriesFault fault;
  if (!series::parseObservedSeries(text, s, read, fault)) return worded(fault, axis, s);
  if (leftOut != nullptr) *leftOut = leftOutHeads(read, axis);
  return observations(read, deck, axis, rows);
}

std::string readObserved(const std::string& path, const InputModel& deck,
                         std::vector<Observation>& rows, const CalendarAxis* axis,
                         const series::SeriesChoices* choices, LeftOutHeads* leftOut) {
  rows.clear();
  const series::SeriesOptions s = headOptions(axis, choices);
  if (axis == nullptr && s.timeFormat != series::TimeFormat::Deck) {
    return "times as instants need --origin and --time-unit: the deck's time axis";
  }
  series::ObservedSeries read;
  series::SeriesFault fault;
  if (!series::readObservedSeries(path, s, read, fault)) return worded(fault, axis, s);
  if (leftOut != nullptr) *leftOut = leftOutHeads(read, axis);
  return observations(read, deck, axis, rows);
}

}  // namespace kaven
