// Tide synthesis: the station geometry, the coefficients and scale factors of the nine tide types,
// and the per-step tide values built from the ephemeris terms: the station's part of a run,
// apart from the ephemeris so that one ephemeris serves every station.
#pragma once

#include <cstdint>
#include <span>

#include "tidegen/tide/tide_tables.h"

namespace tidegen {

// Twelve coefficients, C[j - 1] weighting field j of EphemerisTerms.
struct StationCoefficients {
  double C[12];
};

// Weights on a tide type's degree-2 ([0]) and degree-3 ([1]) parts: coefficient j of degree n
// becomes typeWeight[n - 2] C_j + potentialWeight[n - 2] P_j, where C_j is the type's own and
// P_j the station function (the potential's), and is scaled by the type's own factors. The
// default weights give the type itself.
struct DegreeWeights {
  double typeWeight[2] = {1.0, 1.0};
  double potentialWeight[2] = {0.0, 0.0};
};

// The station functions (types 1, 4 and 5), or the derivative combinations of types 2, 3, 6, 7
// and 9, for a station at geodetic latitude and east longitude (degrees) and an azimuth (degrees).
// Codes outside 1 to 9, and 8, take the gravity set of type 1.
void stationCoefficients(const double& latitudeDeg, const double& longitudeDeg,
                         const std::int32_t& tideType, const double& azimuthDeg,
                         StationCoefficients& coefficients);

// Fills records 1 to stepCount of synthesisTable from ephemerisTable (none when stepCount < 1)
// and sets geocentricDistance (cm) in every case. tideType 8 is never passed: the dialog asks for
// the potential (5) and converts it itself. stepCount must not exceed MAX_TIDE_STEPS.
void synthesizeTide(const double& latitudeDeg, const double& longitudeDeg,
                    const double& heightMetres, const std::int32_t& tideType,
                    const double& azimuthDeg, const std::int32_t& stepCount,
                    const EphemerisTable& ephemerisTable, SynthesisTable& synthesisTable,
                    double& geocentricDistance);

// The same synthesis over any run of steps: record i of synthesis from record i of ephemeris (as
// many as ephemeris holds; synthesis at least as long), geocentricDistance set in every case. A
// run synthesized block by block holds what synthesizeTide writes, bit for bit.
void synthesizeTideSteps(const double& latitudeDeg, const double& longitudeDeg,
                         const double& heightMetres, const std::int32_t& tideType,
                         const double& azimuthDeg, std::span<const EphemerisTerms> ephemeris,
                         std::span<TideSynthesis> synthesis, double& geocentricDistance);

// synthesizeTideSteps with each degree weighted: an elastic earth's response to the potential
// (elastic_earth.h) is such a weighting of the rigid types.
void synthesizeWeightedTideSteps(const double& latitudeDeg, const double& longitudeDeg,
                                 const double& heightMetres, const std::int32_t& tideType,
                                 const double& azimuthDeg, const DegreeWeights& weights,
                                 std::span<const EphemerisTerms> ephemeris,
                                 std::span<TideSynthesis> synthesis, double& geocentricDistance);

// Only the totals of that synthesis, value i from record i of ephemeris (totals at least as
// long): the same sums, bit for bit, without the records.
void weightedTideTotals(const double& latitudeDeg, const double& longitudeDeg,
                        const double& heightMetres, const std::int32_t& tideType,
                        const double& azimuthDeg, const DegreeWeights& weights,
                        std::span<const EphemerisTerms> ephemeris, std::span<double> totals,
                        double& geocentricDistance);

}  // namespace tidegen
