// Synthetic records with known truth for kaven fit: a metric deck with a streambank, a year of
// hourly stage from the shipped gauge readings (feet to metres, as step means), and heads of
// wells 100 to 300 m from the bank made by the exact superposition with seeded Gaussian noise.
// Used by the fit validation program and the fit benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kaven/fit/fit_observed.h"
#include "kaven/model/model.h"

namespace fit_records {

// Metres and days: a stream 20 m wide (XZERO 10 m) behind a silted bank XAA = 20 m, a confined
// aquifer of unlimited width 20 m thick, K = 10 m/d, Ss = 1e-4 /m (AK/AS = 1e5 m^2/d), hourly
// steps (DELT = 1/24 d), 16 Stehfest terms, the well 110 m from the centre line (100 m from the
// bank). The stage is filled by the caller.
void streambankDeck(kaven::InputModel& deck, int NT);

// The stage of the gauge readings (ISO time, feet) as hourly step means in metres: the stage of
// step m is the mean of the linearly interpolated readings over [t(m-1), t(m)], t(m) the m-th
// hour after the first reading, since the change between steps m-1 and m acts from t(m-1). NT
// above the 8,760 hours of the readings repeats the year. Returns false when the file cannot be
// read.
bool gaugeStepMeans(const std::string& path, int NT, std::vector<double>& stage);

// The heads of wells at `distances` from the stream's centre line, every `every`-th step, from
// the exact superposition of the deck (its stage in place), with Gaussian noise of `sigma` from
// the seed (std::mt19937_64 and the Box-Muller transform, the same on every platform).
void syntheticHeads(const kaven::InputModel& deck, const std::vector<double>& distances, int every,
                    double sigma, std::uint64_t seed, std::vector<kaven::Observation>& rows);

}  // namespace fit_records
