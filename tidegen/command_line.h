// Command line: tidegen's options mode, its options parsed by CLI11 and every value checked into
// a run request before anything is opened or computed. Called by main when there are arguments.
#pragma once

#include <string>

#include "tidegen/run_request.h"

namespace tidegen {

enum class CommandLineResult : std::uint8_t {
  Run,    // the request is complete and checked
  Shown,  // the help or the version went to standard output: exit 0
  Fault,  // `message` is the one line for standard error: exit 2
};

inline constexpr int BAD_USAGE_STATUS = 2;

// Parses and checks the arguments into `request` (the stations table read and checked too).
CommandLineResult parseCommandLine(int argc, const char* const* argv, RunRequest& request,
                                   std::string& message);

// The whole options mode: returns the exit status.
int runCommandLine(int argc, const char* const* argv);

}  // namespace tidegen
