// Command line: kaven's options mode, `kaven [--csv FILE] [--jobs N] DECK RESULTS [PLOT]`,
// parsed and checked before any file is opened, so that a bad command line leaves every file as
// it was; then the run of the deck, as the dialog runs it with those names.
#pragma once

#include <string>

#include "cmdline/arguments.h"
#include "kaven/run/calendar_time.h"

namespace kaven {

// What the command line asks for. An empty plot or CSV name: none.
struct DeckRequest {
  std::string deck;
  std::string results;
  std::string plot;
  std::string csv;
  int jobs = 1;        // threads offered to the superposition
  bool dated = false;  // --origin: the CSV table dates every step on `calendar`
  CalendarAxis calendar;
};

// Parsed when the request is complete, Shown after the help or the version (exit 0), Fault with
// the one line for standard error in `message` (exit 2).
cmdline::ParseResult parseCommandLine(int argc, const char* const* argv, DeckRequest& request,
                                      std::string& message);

// The whole options mode: returns the exit status (that of the dialog with the same names, or
// cmdline::BAD_USAGE_STATUS for a command line that does not parse).
int runCommandLine(int argc, const char* const* argv);

}  // namespace kaven
