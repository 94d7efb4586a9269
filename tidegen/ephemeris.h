// Ephemeris: Sun and Moon positions from mean-element series and the twelve station-independent
// terms of the tide-generating potential for every time step. Called by the tide dialog.
#pragma once

#include <cstdint>

#include "tidegen/tide_tables.h"

namespace tidegen {

// The time argument: T0, in Julian centuries from 1900 January 0.5, one interval before the
// first instant, and the step dT between instants.
void timeArgument(const double& startHours, const std::int32_t& dayOfYear,
                  const std::int32_t& yearsSince1900, const double& intervalHours, double& T0,
                  double& dT);

// Fills records 1 to stepCount (none when stepCount < 1); instant k lies startHours +
// (k - 1) intervalHours hours after 0 h GMT of dayOfYear. stepCount must not exceed
// MAX_TIDE_STEPS.
void computeEphemeris(const double& startHours, const std::int32_t& dayOfYear,
                      const std::int32_t& yearsSince1900, const std::int32_t& stepCount,
                      const double& intervalHours, EphemerisTable& ephemerisTable);

}  // namespace tidegen
