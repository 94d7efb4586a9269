// Stress history and convolution: superposes the unit responses over the step-to-step changes
// of stage and recharge into the result columns H, SEEP, SEEPT, BANK, BANKV.
// Called once per run by the run driver, after the Stehfest weights exist.
#pragma once

#include "kaven/model.h"

namespace kaven {

// Dimensionless time of a lag of j steps: (AK * (DELT * j)) / (AS * XZERO^2).
double lagTime(const InputModel& model, int j);

// Fills the result columns for steps 1..NT (NT at most MAX_STRESS_STEPS; the deck refuses
// more, and steps beyond the capacity are never touched). Rows past NT are left as they were.
void convolveStresses(const InputModel& model, const DimensionlessParameters& params,
                      const StehfestWeights& weights, ConvolutionWork& work,
                      ResultColumns& columns);

}  // namespace kaven
