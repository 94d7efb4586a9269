// kaven: stream-aquifer interaction at an observation well, from a deck of stage and recharge.
// The program's entry point: with arguments the options mode, else the file-name dialog, then
// the run of the deck it opened.
#include <string_view>

#include "cmdline/usage.h"
#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/fit/fit_command.h"
#include "kaven/run/command_line.h"
#include "kaven/run/file_dialog.h"
#include "kaven/run/run_driver.h"

int main(int argc, char** argv) {
  rec::setProgramName("kaven");
  rec::removeTemporariesOnSignals();
  // `kaven fit ...`: a deck named fit is given as ./fit.
  if (argc > 1 && std::string_view(argv[1]) == "fit")
    return kaven::runFitCommand(argc - 1, argv + 1);
  if (argc > 1) return kaven::runCommandLine(argc, argv);
  // The run-wide state: alive for the whole run, never freed.
  static rec::InputUnit inputFile;
  static rec::OutputUnit resultsFile;
  static rec::OutputUnit plotFile;
  static kaven::RunState state;
  const int plotFlag = kaven::fileDialog(inputFile, resultsFile, plotFile);
  // A long run shares its superposition out over the machine's cores; a short one stays on
  // this thread.
  kaven::RunSettings settings;
  settings.jobs = cmdline::defaultJobs();
  return kaven::runDeck(inputFile, resultsFile, plotFile, plotFlag, state, settings);
}
