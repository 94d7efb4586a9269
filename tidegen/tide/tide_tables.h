// Tide tables: the capacity and the record types of tidegen's run-wide tables (ephemeris terms,
// synthesis records, tide values). Owned by the tide dialog; filled by the ephemeris and synthesis.
#pragma once

#include <array>
#include <cstdint>

namespace tidegen {

// Time steps that the ephemeris table, the synthesis table and the tide values can hold.
inline constexpr std::int32_t MAX_TIDE_STEPS = 21000;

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

// One step for one station and tide type: term j is field j of the step's EphemerisTerms times
// its station coefficient and scale factor; total is the tide value in the unit of the type.
struct TideSynthesis {
  double term[12];
  double degree2Sum;  // terms 1 to 5, added left to right
  double total;       // degree2Sum, then terms 6 to 12, added left to right
};

// In every table, record k of the run (counted from 1) is element k - 1.
using EphemerisTable = std::array<EphemerisTerms, MAX_TIDE_STEPS>;
using SynthesisTable = std::array<TideSynthesis, MAX_TIDE_STEPS>;
// The values written to a tide output file, held in single precision as they are printed.
using TideValues = std::array<float, MAX_TIDE_STEPS>;

}  // namespace tidegen
