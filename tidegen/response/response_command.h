// `tidegen response`: the command line of the response analysis, its checks, the run and the
// writing of its outputs. Called by main when the first argument is "response".
#pragma once

namespace tidegen {

inline constexpr int RESPONSE_TOO_SHORT_STATUS = 3;

// argv[0] is "response". Returns the exit status: 0 done, 2 a bad command line, record or
// output, 3 a record too short to separate M2 from S2.
int runResponse(int argc, const char* const* argv);

}  // namespace tidegen
