// Unit responses: the Stehfest weights, and the dimensionless head and seepage responses to a
// unit step of stream stage, inverted from their closed forms in the Laplace domain.
#pragma once

#include "kaven/run_driver.h"

namespace kaven {

inline constexpr int MAX_STEHFEST_TERMS = 20;

// V[1..NS] after stehfestWeights (entry 0 unused).
struct StehfestWeights {
  double V[MAX_STEHFEST_TERMS + 1] = {};
};

// Fills V(1..NS); leaves the table untouched for NS < 1. NS must not exceed 20.
void stehfestWeights(int NS, StehfestWeights& weights);

// Head and seepage responses at dimensionless time tD for the model's IAQ, IXL and NS and the
// dimensionless parameters. A pure function of its arguments.
void unitResponses(double tD, const InputModel& model, const DimensionlessParameters& params,
                   const StehfestWeights& weights, double& head, double& seepage);

}  // namespace kaven
