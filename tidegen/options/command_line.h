// Command line: tidegen's options mode, its options parsed and every value checked into a run
// request before anything is opened or computed, so that a bad request writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "cmdline/arguments.h"
#include "tidegen/options/run_request.h"

namespace tidegen {

// Parses and checks the arguments into `request` (the stations table read and checked too):
// Parsed when the request is complete, Shown after the help or the version (exit 0), Fault with
// the one line for standard error in `message` (exit 2).
cmdline::ParseResult parseCommandLine(int argc, const char* const* argv, RunRequest& request,
                                      std::string& message);

// The whole options mode: returns the exit status.
int runCommandLine(int argc, const char* const* argv);

}  // namespace tidegen
