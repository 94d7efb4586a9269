// Intervals with a unit: the number read digit by digit as an integer and a count of decimals,
// so that 0.1h is exactly 360 s and not the nearest binary fraction of an hour.
#include "tidegen/options/exact_steps.h"

#include <limits>

#include "cmdline/usage.h"
#include "tidegen/options/option_values.h"

namespace tidegen {

namespace {

constexpr std::string_view EXPECTED =
    "hours above 0 (a decimal number), or a number with a unit s, min, h or d that comes to "
    "whole seconds (15s, 10min, 0.25h, 1d)";

std::string fault(std::string_view text, std::string_view problem) {
  return cmdline::valueFault(text, problem, EXPECTED);
}

}  // namespace

std::string checkStepInterval(std::string_view text, StepInterval& interval) {
  // The unit: the letters at the end.
  std::size_t end = text.size();
  while (end > 0 && ((text[end - 1] >= 'a' && text[end - 1] <= 'z') ||
                     (text[end - 1] >= 'A' && text[end - 1] <= 'Z'))) {
    --end;
  }
  const std::string_view unit = text.substr(end);
  if (unit.empty()) {
    interval.seconds = 0;
    return checkInterval(text, interval.hours);
  }
  std::int64_t unitSeconds = 0;
  if (cmdline::equalsIgnoringCase(unit, "s") || cmdline::equalsIgnoringCase(unit, "sec")) {
    unitSeconds = 1;
  } else if (cmdline::equalsIgnoringCase(unit, "min")) {
    unitSeconds = 60;
  } else if (cmdline::equalsIgnoringCase(unit, "h")) {
    unitSeconds = 3600;
  } else if (cmdline::equalsIgnoringCase(unit, "d")) {
    unitSeconds = 86400;
  } else {
    return fault(text, "has no unit of time");
  }
  // The number: digits, one optional point; value = digits / 10^decimals.
  std::string_view number = text.substr(0, end);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  std::int64_t digits = 0;
  std::int64_t scale = 1;
  bool point = false;
  bool any = false;
  constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max() / 864000;
  for (const char c : number) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (digits > LIMIT / 10 || scale > LIMIT / 10) return fault(text, "is too long a number");
      digits = digits * 10 + (c - '0');
      if (point) scale *= 10;
      any = true;
    } else {
      return fault(text, "is not a number with a unit");
    }
  }
  if (!any) return fault(text, "is not a number with a unit");
  const std::int64_t total = digits * unitSeconds;
  if (total % scale != 0) return fault(text, "is not a whole number of seconds");
  if (total == 0) return fault(text, "is not above 0");
  interval.seconds = total / scale;
  interval.hours = static_cast<float>(static_cast<double>(interval.seconds) / 3600.0);
  return {};
}

}  // namespace tidegen
