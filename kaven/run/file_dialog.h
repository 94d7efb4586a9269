// File-name dialog and the run's files: the banner and the three file-name prompts on the
// console, and the opens of the input file (15), the results file (16), the plot file (17) and
// the CSV table (18) with their guards: one set of opens, so that the dialog and the options
// mode refuse the same files the same way.
#pragma once

#include <string_view>

#include "format/record_reader.h"
#include "format/record_writer.h"

namespace kaven {

inline constexpr int INPUT_FILE_UNIT = 15;
inline constexpr int RESULTS_FILE_UNIT = 16;
inline constexpr int PLOT_FILE_UNIT = 17;
inline constexpr int CSV_FILE_UNIT = 18;

// The opens, in the order a run makes them; each name is used without its leading and trailing
// blanks. A file that cannot be opened ends the program with the I/O error report (29, 9 or
// 30), and so does an output file that is, by any path, a file already open for the run (the
// deck, the results file, the plot file): report 30 before it is touched.
void openDeck(rec::InputUnit& input, std::string_view name);
void openResults(rec::OutputUnit& results, const rec::InputUnit& input, std::string_view name);
void openPlot(rec::OutputUnit& plot, const rec::InputUnit& input, const rec::OutputUnit& results,
              std::string_view name);
// The CSV table's lines end with a line feed alone.
void openCsv(rec::OutputUnit& csv, const rec::InputUnit& input, const rec::OutputUnit& results,
             const rec::OutputUnit& plot, int plotFlag, std::string_view name);

// Returns the plot flag: 1 when a plot file was named (and opened), else 0. A file that cannot
// be opened ends the program with the I/O error report (29, 9 or 30), as does the end of the
// console's input.
int fileDialog(rec::InputUnit& input, rec::OutputUnit& results, rec::OutputUnit& plot);

}  // namespace kaven
