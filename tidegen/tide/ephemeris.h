// Ephemeris: Sun and Moon positions from mean-element series and the twelve station-independent
// terms of the tide-generating potential for every time step: computed once for a run's time
// base and shared by every station, since none of it depends on where the station is.
#pragma once

#include <cstdint>
#include <span>

#include "tidegen/tide/tide_tables.h"

namespace tidegen {

// The years the ephemeris is made for. Its day count from 1900 January 0.5 takes every fourth
// year as a leap year, counting the leap days before the year: exact from 1900 through 2100 (and
// for 1898 and 1899), a day off from 2101 on, when 2100 would count as a leap year, and for 1897
// and earlier years. The mean elements are polynomials about 1900 as well.
inline constexpr std::int32_t EPHEMERIS_FIRST_YEAR = 1900;
inline constexpr std::int32_t EPHEMERIS_LAST_YEAR = 2100;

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

// The records computeEphemeris fills, bit for bit, shared out over up to `workers` threads in
// blocks of consecutive steps: each block starts from the time argument that the additions of
// the blocks before it reach (advanceTimeArgument). Short runs stay on this thread, and a worker
// that cannot be started leaves its block to this thread.
inline constexpr std::int32_t MAX_EPHEMERIS_WORKERS = 8;
void computeEphemerisOnWorkers(const double& startHours, const std::int32_t& dayOfYear,
                               const std::int32_t& yearsSince1900, const std::int32_t& stepCount,
                               const double& intervalHours, const std::int32_t& workers,
                               EphemerisTable& ephemerisTable);

// Steps firstStep, firstStep + 1, ... of a run of any length (counted from 1) into records, one
// per record. T holds the time argument of the step before firstStep on entry (T0 for step 1)
// and that of the last step written on return. A run computed in blocks this way holds, bit for
// bit, what one call of computeEphemeris would: T advances by the same additions, the Greenwich
// angle takes each step's own index, and obliquity and eccentricity are those of T0.
void computeEphemerisSteps(const double& startHours, const std::int32_t& dayOfYear,
                           const std::int32_t& yearsSince1900, const double& intervalHours,
                           const std::int64_t& firstStep, double& T,
                           std::span<EphemerisTerms> records);

// Steps firstStep, firstStep + 1, ... (counted from 1) of a run whose steps lie exactly
// stepSeconds apart: step k's instant is startHours + (k - 1) stepSeconds / 3600 hours after
// 0 h GMT of dayOfYear, its time argument T1 + ((k - 1) stepSeconds / 86400) / 36525 with T1 that
// of step 1, and its Greenwich angle that of its own elapsed hours: no sum runs from step to
// step, so every block and every step holds the same values however the run is cut. Obliquity
// and eccentricity are those of T0, one interval before step 1.
void computeExactEphemerisSteps(const double& startHours, const std::int32_t& dayOfYear,
                                const std::int32_t& yearsSince1900, const std::int64_t& stepSeconds,
                                const std::int64_t& firstStep, std::span<EphemerisTerms> records);

// T advanced over `steps` steps by the same additions computeEphemerisSteps makes, without the
// astronomy: where a block that starts later begins.
void advanceTimeArgument(const double& dT, const std::int64_t& steps, double& T);

}  // namespace tidegen
