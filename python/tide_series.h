// Tide series for the Python package: the values of one or more stations over one time base,
// before their last rounding to single precision, into arrays the caller owns; and the UTC time
// of every step in nanoseconds. Called by the package's tidegen module and the benchmark.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "tidegen/options/run_request.h"
#include "tidegen/tide/elastic_earth.h"

namespace groundwater_tools {

// A station as the options mode holds one (single-precision height, latitude, longitude and
// azimuth, the tide type 1 to 9); its zone and output are not used.
using Station = tidegen::StationPass;

// The earth the values are for, as --earth and --love give it.
struct Earth {
  tidegen::EarthModel model = tidegen::EarthModel::Rigid;
  tidegen::LoveNumbers love = tidegen::NOMINAL_LOVE_NUMBERS;
};

// Row s of `values` (stepCount values from s * stepCount on) receives station s's values at steps
// 1..stepCount: the same doubles as the options mode computes, which rounded to float are the
// values it writes. A time base with stepSeconds steps exactly that many seconds (an interval
// given with a unit), else by the single-precision hours as the dialog does. The steps are shared
// out over at most `jobs` threads in whole pieces, each piece's ephemeris computed from the time
// argument advanced to it by the same additions, so that every value is the same whatever the
// number of threads. Nothing is allocated but each worker's tables; values.size() must be
// stations.size() * stepCount. When `stop` is given and becomes true, every worker ends before
// its next piece and the values are left partly filled (the caller then uses none of them).
void computeTideValues(const tidegen::TimeBase& time, std::span<const Station> stations,
                       const Earth& earth, const std::int32_t& jobs, std::span<double> values,
                       const std::atomic<bool>* stop = nullptr);

// The times of steps 1..stepCount in nanoseconds from 1970-01-01T00:00 UTC: the start plus
// (k - 1) intervals of exactly stepSeconds, or of exactly the single-precision hours rounded to
// the nearest nanosecond (ties to even). Returns an empty text, or the fault when a time lies
// beyond what a signed 64-bit count of nanoseconds holds (2262-04-11). A `stop` that becomes
// true ends it early (looked at every 65,536 steps), the times partly filled.
std::string stepTimesNs(const tidegen::TimeBase& time, std::span<std::int64_t> times,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace groundwater_tools
