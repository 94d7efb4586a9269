// Tide dialog: tidegen's main routine, its console dialog, the run-wide tables and the tide
// output files: the program as it runs without arguments.
#pragma once

#include <cstdint>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "tidegen/tide/tide_tables.h"
#include "tidegen/tide/tide_values.h"

namespace tidegen {

// The whole program: the time base, then one station pass per output file until the end
// question is answered "STOP" or "stop". Returns the exit status (0); any read, open or write
// failure ends the program inside with the I/O error report.
int tideDialog(rec::InputUnit& console, rec::OutputUnit& screen);

// Degrees, minutes and seconds to decimal degrees, in single precision and with the parts added
// as typed: -33 15 30 is -32.741667.
void anglePartsToDegrees(const std::int32_t& degrees, const std::int32_t& minutes,
                         const std::int32_t& seconds, float& decimalDegrees);

// The tide values of steps 1 to stepCount from the run-wide synthesis table (tideValuesOf).
void tideValuesFrom(const SynthesisTable& synthesisTable, const std::int32_t& stepCount,
                    const bool& dilatation, const double& geocentricDistance,
                    TideValues& tideValues);

// True for the answers that end the run: "STOP" or "stop" with blanks after them only.
bool isEndAnswer(const char (&endAnswer)[6]);

}  // namespace tidegen
