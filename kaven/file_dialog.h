// File-name dialog: the banner and the three file-name prompts on the console; opens the
// input file (15), the results file (16) and, when named, the plot file (17). Called by the run
// driver.
#pragma once

#include "format/record_reader.h"
#include "format/record_writer.h"

namespace kaven {

inline constexpr int INPUT_FILE_UNIT = 15;
inline constexpr int RESULTS_FILE_UNIT = 16;
inline constexpr int PLOT_FILE_UNIT = 17;

// Returns the plot flag: 1 when a plot file was named (and opened), else 0. A file that cannot
// be opened ends the program with the I/O error report (29, 9 or 30), as does the end of the
// console's input.
int fileDialog(rec::InputUnit& input, rec::OutputUnit& results, rec::OutputUnit& plot);

}  // namespace kaven
