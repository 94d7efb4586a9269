// The observed heads of a fit: a table with a header naming `time` and `head` (required), `x`
// and `sigma` (optional), read by the observed series' reader (series/) and checked before
// anything is fitted or written. Called by the fit's command line and by the Python package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kaven/model/model.h"
#include "kaven/run/calendar_time.h"

namespace series {
struct SeriesChoices;
}

namespace kaven {

// 40 bytes a row.
struct Observation {
  double time = 0.0;       // deck units, on the deck's TINIT + (k-1) DELT grid or between its steps
  double x = 0.0;          // the well's distance from the stream's centre line
  double head = 0.0;       // observed head, in the deck's length unit
  double sigma = 1.0;      // the observation's standard deviation (1: equal weights)
  int line = 0;            // line number in the file (the header is line 1)
  bool sigmaGiven = true;  // false: the record has no sigma (a robust loss then estimates one)
};

// The rows the reader left out for a missing head, and the longest span (deck time units)
// between the kept rows around a run of them. Over several wells the largest such span.
struct LeftOutHeads {
  std::int64_t rows = 0;
  double longestGap = 0.0;
};

// Parses the text. Returns an empty string and fills `rows`, or one line saying what is wrong
// and where ("line 7: \"1,2a\" in column head is not a number"). A missing x (column or value)
// gives the row the deck's X, a missing sigma 1; a row without a head is left out. The times
// must lie within the simulated span TINIT .. TINIT + (NT-1) DELT, in order within each well
// (each run of rows of one x), and every x beyond the stream (above XZERO). With an `axis` the
// times are instants (ISO 8601 unless `choices` says otherwise), laid on the deck's time axis
// from its origin; without one they are numbers in the deck's unit. `choices` (the reader's
// command-line options: delimiter, header, columns, zone, missing values) may be null.
std::string parseObserved(std::string_view text, const InputModel& deck,
                          std::vector<Observation>& rows, const CalendarAxis* axis = nullptr,
                          const series::SeriesChoices* choices = nullptr,
                          LeftOutHeads* leftOut = nullptr);

// The same from the file at `path`, read a bounded line at a time; OBSERVED_UNREADABLE when it
// cannot be opened or read.
inline constexpr std::string_view OBSERVED_UNREADABLE = "cannot be read";
std::string readObserved(const std::string& path, const InputModel& deck,
                         std::vector<Observation>& rows, const CalendarAxis* axis,
                         const series::SeriesChoices* choices, LeftOutHeads* leftOut = nullptr);

// The checks of one observation against the deck: empty, or what is wrong with it ("sigma 0 is
// not above zero", "time 40 lies outside the simulated span 0 to 7.5", a value not finite).
std::string checkObservation(const Observation& o, const InputModel& deck);

}  // namespace kaven
