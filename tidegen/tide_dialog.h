// Tide dialog: tidegen's main routine, its console dialog, the run-wide tables, the tide values
// and the tide output files. Called by main.
#pragma once

#include <cstdint>
#include <span>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "tidegen/tide_tables.h"

namespace tidegen {

// File number of the tide output file in failure messages.
inline constexpr int TIDE_OUTPUT_UNIT = 11;

// The whole program: the time base, then one station pass per output file until the end
// question is answered "STOP" or "stop". Returns the exit status (0); any read, open or write
// failure ends the program inside with the I/O error report.
int tideDialog(rec::InputUnit& console, rec::OutputUnit& screen);

// Degrees, minutes and seconds to decimal degrees, in single precision and with the parts added
// as typed: -33 15 30 is -32.741667.
void anglePartsToDegrees(const std::int32_t& degrees, const std::int32_t& minutes,
                         const std::int32_t& seconds, float& decimalDegrees);

// Day of the year with its fraction for the first line of a pass: Greenwich time, or Pacific
// standard time (8 hours earlier) when the time-zone answer is exactly 1.
void firstTimeColumn(const std::int32_t& startHours, const std::int32_t& startMinute,
                     const std::int32_t& startDay, const std::int32_t& timeZoneCode,
                     double& firstTime);

// Converts the tidal potential into dry dilatation (ppb) at the station's geocentric distance.
void dilatationFactorAt(const double& geocentricDistance, double& dilatationFactor);

// The tide values of steps 1 to stepCount, in single precision, from the totals of the synthesis:
// the totals themselves, or for dry dilatation (the synthesis run as type 5) the potential times
// the dilatation factor at geocentricDistance (cm).
void tideValuesFrom(const SynthesisTable& synthesisTable, const std::int32_t& stepCount,
                    const bool& dilatation, const double& geocentricDistance,
                    TideValues& tideValues);

// The same over any run of steps, value i from record i of the synthesis (for a run written in
// blocks).
void tideValuesOf(std::span<const TideSynthesis> synthesis, const bool& dilatation,
                  const double& geocentricDistance, std::span<float> tideValues);
// The same values before their rounding to single precision (the Python package): each one
// rounded to float is the value above.
void tideValuesOf(std::span<const TideSynthesis> synthesis, const bool& dilatation,
                  const double& geocentricDistance, std::span<double> tideValues);

// True for the answers that end the run: "STOP" or "stop" with blanks after them only.
bool isEndAnswer(const char (&endAnswer)[6]);

}  // namespace tidegen
