// Exact steps: an interval given with its unit (15s, 10min, 1h, 1d) as a whole number of seconds,
// and the day column of a step at an exact distance from the start. Called by the command line
// and the options mode's run and output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tidegen {

// The interval of --interval: `seconds` set (above 0) when the text carries a unit, and then
// every step's time is the start plus (k - 1) seconds exactly; 0 for a plain number of hours,
// held in single precision as the dialog holds it. `hours` is the interval in hours either way.
struct StepInterval {
  float hours = 1.0F;
  std::int64_t seconds = 0;
};

// A decimal number with a unit (s, sec, min, h, d, in any case; 1.5min, 0.25h) that comes to a
// whole number of seconds, 1 or more; or a plain decimal number of hours above 0.
std::string checkStepInterval(std::string_view text, StepInterval& interval);

// The day column of step `step` (counted from 1) of an exact run: the first value plus the exact
// elapsed seconds over 86400, one rounding, never a sum over the steps before.
inline double exactDayColumn(const double& firstDay, const std::int64_t& stepSeconds,
                             const std::int64_t& step) {
  return firstDay + static_cast<double>((step - 1) * stepSeconds) / 86400.0;
}

}  // namespace tidegen
