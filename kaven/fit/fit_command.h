// kaven fit's command line: `kaven fit [options] DECK OBSERVED`, parsed by the command-line
// library and checked, with the deck and the observed heads, before anything is fitted or
// written. Called by main.
#pragma once

namespace kaven {

// Exit statuses of a fit.
inline constexpr int FIT_CONVERGED = 0;
inline constexpr int FIT_DECK_REJECTED = 1;
inline constexpr int FIT_OUTPUT_NOT_WRITTEN =
    1;                                       // as a rejected deck: nothing to trust was written
inline constexpr int FIT_BAD_REQUEST = 2;    // the command line or the observed file
inline constexpr int FIT_NOT_CONVERGED = 3;  // any status but converged; every output written

// argv[0] is "fit". Returns the exit status.
int runFitCommand(int argc, const char* const* argv);

}  // namespace kaven
