// Command line: kaven's options mode, `kaven [--csv FILE] [--jobs N] DECK RESULTS [PLOT]`,
// parsed by CLI11 and checked before any file is opened; then the run of the deck, as the dialog
// runs it with those names. Called by main when there are arguments.
#pragma once

#include <cstdint>
#include <string>

#include "kaven/calendar_time.h"

namespace kaven {

enum class CommandLineResult : std::uint8_t {
  Run,    // the request is complete and checked
  Shown,  // the help or the version went to standard output: exit 0
  Fault,  // `message` is the one line for standard error: exit 2
};

inline constexpr int BAD_USAGE_STATUS = 2;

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

CommandLineResult parseCommandLine(int argc, const char* const* argv, DeckRequest& request,
                                   std::string& message);

// The whole options mode: returns the exit status (that of the dialog with the same names, or
// BAD_USAGE_STATUS for a command line that does not parse).
int runCommandLine(int argc, const char* const* argv);

}  // namespace kaven
