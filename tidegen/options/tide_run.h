// Tide run: the options mode's computation, its passes written block by block over one time base
// and one ephemeris, on worker threads; the block size is exposed so that tests can cross a
// block's end with few steps.
#pragma once

#include <cstdint>

#include "tidegen/options/run_request.h"

namespace tidegen {

// Steps per block: the ephemeris of a block is computed once, in parallel pieces, and every pass
// writes its lines for the block from it. Memory stays the same for any number of steps.
inline constexpr std::int32_t BLOCK_STEPS = 8192;

// The exit status of a run whose tide values are not all finite numbers.
inline constexpr int NOT_FINITE_STATUS = 1;

// Opens the outputs (a group at a time), computes and writes all passes, and only when every
// file is written lets them take the place of the old ones. Returns the exit status: 0; the open
// failure's number (29, 9, 30) or 38 after a failed write, with the I/O error report on standard
// error, every temporary removed, every old file as it was and each other file of the run named
// as not written; or NOT_FINITE_STATUS with the files written and one line counting the values.
int runRequest(const RunRequest& request);

}  // namespace tidegen
