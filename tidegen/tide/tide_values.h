// Tide values: what one pass writes for its steps, in the dialog and in the options mode alike:
// the single-precision tide values from the synthesis (dry dilatation converted from the
// potential), the first value of the time column in a zone, and the tide file's unit number.
#pragma once

#include <cstdint>
#include <span>

#include "tidegen/tide/tide_tables.h"

namespace tidegen {

// File number of a tide output file in failure messages.
inline constexpr int TIDE_OUTPUT_UNIT = 11;

// The dialog's time-zone answer as minutes east of Greenwich: exactly 1 is Pacific standard
// time (8 hours earlier), any other answer Greenwich time.
std::int32_t dialogZoneMinutes(const std::int32_t& timeZoneCode);

// Day of the year with its fraction for the first line of a pass: the start's hours and minute
// with the zone's offset (minutes east of Greenwich) applied, carried into the day (day 0 is the
// day before day 1, not the last day of the year before), then added as minutes as a fraction of
// the day, the day, then the hours. An offset of 0 is Greenwich time and -480 Pacific standard
// time.
void firstTimeColumn(const std::int32_t& startHours, const std::int32_t& startMinute,
                     const std::int32_t& startDay, const std::int32_t& zoneMinutes,
                     double& firstTime);

// Converts the tidal potential into dry dilatation (ppb) at the station's geocentric distance.
void dilatationFactorAt(const double& geocentricDistance, double& dilatationFactor);

// The tide values of a run of steps, value i from record i of the synthesis, in single
// precision: the totals themselves, or for dry dilatation (the synthesis run as type 5) the
// potential times the dilatation factor at geocentricDistance (cm).
void tideValuesOf(std::span<const TideSynthesis> synthesis, const bool& dilatation,
                  const double& geocentricDistance, std::span<float> tideValues);
// The same values before their rounding to single precision (the Python package): each one
// rounded to float is the value above.
void tideValuesOf(std::span<const TideSynthesis> synthesis, const bool& dilatation,
                  const double& geocentricDistance, std::span<double> tideValues);

}  // namespace tidegen
