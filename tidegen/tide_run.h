// Tide run: the options mode's computation, its passes written block by block over one time base
// and one ephemeris, on worker threads. Called by the command line; the block size by the tests.
#pragma once

#include <cstdint>

#include "tidegen/run_request.h"

namespace tidegen {

// Steps per block: the ephemeris of a block is computed once, in parallel pieces, and every pass
// writes its lines for the block from it. Memory stays the same for any number of steps.
inline constexpr std::int32_t BLOCK_STEPS = 8192;

// The first value of the time column with the zone's offset (minutes east of Greenwich) applied
// to the start's hours and minute with their carries into the day, then added as the dialog adds
// it. An offset of 0 is the dialog's Greenwich time and -480 its Pacific standard time.
void zonedFirstTimeColumn(const std::int32_t& startHours, const std::int32_t& startMinute,
                          const std::int32_t& startDay, const std::int32_t& zoneMinutes,
                          double& firstTime);

// Opens every output, then computes and writes all passes. Returns the exit status: 0, the open
// failure's number (29, 9, 30) before anything is computed, or 38 after a failed write; the I/O
// error report is on standard error then.
int runRequest(const RunRequest& request);

}  // namespace tidegen
