// Ephemeris: Sun and Moon positions from mean-element series and the twelve station-independent
// terms of the tide-generating potential for every time step. Called by the tide dialog.
#pragma once

#include <array>
#include <cstdint>

#include "tidegen/tide_dialog.h"

namespace tidegen {

// The potential terms of one instant, in CGS units: fields 1 to 5 are gravitational parameter over
// distance cubed (s^-2, Moon plus Sun, degree 2), fields 6 to 12 gravitational parameter over
// distance to the fourth (cm^-1 s^-2, Moon alone, degree 3). The hour-angle dependence is split
// into cosine (c) and sine (s) parts taken at Greenwich.
struct EphemerisTerms {
  double d2m0;
  double d2m1c;
  double d2m1s;
  double d2m2c;
  double d2m2s;
  double d3m0;
  double d3m1c;
  double d3m1s;
  double d3m2c;
  double d3m2s;
  double d3m3c;
  double d3m3s;
};

// Record k of the run (counted from 1) is element k - 1.
using EphemerisTable = std::array<EphemerisTerms, MAX_TIDE_STEPS>;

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
