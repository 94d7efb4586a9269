// Stress history and convolution: superposes the unit responses over the step-to-step changes
// of stage and recharge into the result columns H, SEEP, SEEPT, BANK, BANKV.
// Called once per run by the run driver, after the Stehfest weights exist.
#pragma once

#include "kaven/run_driver.h"
#include "kaven/unit_responses.h"

namespace kaven {

// Working series of the convolution, sized for the largest run; indexed from 1. The unit
// responses depend on the lag alone and are kept per lag (hR, qR), so a run costs NT Laplace
// inversions, not NT*(NT-1)/2.
struct ConvolutionWork {
  double HSTRESS[MAX_STRESS_STEPS + 1];
  double QSTRESS[MAX_STRESS_STEPS + 1];
  double HRATE[MAX_STRESS_STEPS + 1];
  double QRATE[MAX_STRESS_STEPS + 1];
  double hR[MAX_STRESS_STEPS + 1];
  double qR[MAX_STRESS_STEPS + 1];
};

// Dimensionless time of a lag of j steps: (AK * (DELT * j)) / (AS * XZERO^2).
double lagTime(const InputModel& model, int j);

// Fills the result columns for steps 1..NT (NT at most MAX_STRESS_STEPS; the deck refuses
// more, and steps beyond the capacity are never touched). Rows past NT are left as they were.
void convolveStresses(const InputModel& model, const DimensionlessParameters& params,
                      const StehfestWeights& weights, ConvolutionWork& work,
                      ResultColumns& columns);

}  // namespace kaven
