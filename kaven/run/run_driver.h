// Run driver: the run of one deck over files already open, from the banner box to the closing
// of the files; the run-wide state, the parameter section and the results table. The files are
// opened before it, so that the dialog, the options mode and the fuzz target share one run.
#pragma once

#include <string>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/model/model.h"
#include "kaven/run/calendar_time.h"

namespace kaven {

void deriveParameters(const InputModel& model, DimensionlessParameters& params);

// The dimensionless-parameter section of the results file.
void writeParameters(rec::OutputUnit& results, const InputModel& model,
                     const DimensionlessParameters& params);

// The table column headings and one row per step in the results file and, when plotFlag is 1,
// the plot heading and the same rows in the plot file.
void writeResultsTable(rec::OutputUnit& results, rec::OutputUnit& plot, int plotFlag,
                       const InputModel& model, const ResultColumns& columns);

// The run-wide state of one deck, filled in a fixed order by runDeck. It holds the tables of
// MAX_STRESS_STEPS steps: a caller keeps it in static storage rather than on the stack. A state
// may serve one run after another; nothing in it is read before the run has written it.
struct RunState {
  InputModel model;
  DimensionlessParameters params;
  StehfestWeights weights;
  ConvolutionWork work;
  ResultColumns columns;
};

// How a run goes beyond its files; the defaults are the dialog's.
struct RunSettings {
  int jobs = 1;                    // threads offered to the superposition; it starts those that pay
  bool progressMessage = true;     // "Calculating aquifer responses ..." on the console
  rec::OutputUnit* csv = nullptr;  // open: the CSV table of every step goes here too
  const CalendarAxis* calendar = nullptr;  // set: the CSV table dates every step
};

// runDeck's result, the exit status of the run.
inline constexpr int RUN_COMPLETED = 0;
inline constexpr int RUN_DECK_REJECTED = 1;
inline constexpr int RUN_RESULTS_NOT_FINITE = 1;  // the tables written hold an infinity or NaN

// The result values (the time column included) that are not finite numbers: how many, and the
// first, by step and then from left to right in the row, under its column heading.
struct NonFiniteResults {
  int count = 0;
  int step = 0;
  const char* column = nullptr;
};
void findNonFiniteResults(const InputModel& model, const ResultColumns& columns,
                          NonFiniteResults& found);

// The run's lines for standard error, the program's name in front: the warning of an odd NS
// (empty for an even one) and the failure of results that are not finite. Used by runDeck and
// by the Python package, which computes a model without files.
std::string oddTermsWarning(const InputModel& model);
std::string nonFiniteReport(const NonFiniteResults& found);

// One run over files already open: the banner box, the input summary and its checks, the
// parameters, the results heading, the progress message on the console, the computation and the
// tables, then the input, results and (when plotFlag is 1) plot files closed in that order.
// Returns RUN_COMPLETED, or RUN_DECK_REJECTED with the deck's message at the end of the results
// file, the files closed and one line on standard error naming the results file, or
// RUN_RESULTS_NOT_FINITE when the tables hold values that are not finite (one line on standard
// error counts them). An odd NS gives a warning on standard error. A read, write or close that
// fails ends the program with its I/O error report, as everywhere.
int runDeck(rec::InputUnit& input, rec::OutputUnit& results, rec::OutputUnit& plot, int plotFlag,
            RunState& state, const RunSettings& settings = {});

}  // namespace kaven
