// Discrete convolution of the unit step responses over the stage and recharge history.

#include "kaven/stress_convolution.h"

#include "kaven/unit_responses.h"

namespace kaven {

double lagTime(const InputModel& model, int j) {
  // The lag enters as DELT * j, not as a running sum of DELT, so every lag's time is formed
  // from the two inputs alone.
  return (model.AK * (model.DELT * static_cast<double>(j))) /
         (model.AS * (model.XZERO * model.XZERO));
}

void convolveStresses(const InputModel& model, const DimensionlessParameters& params,
                      const StehfestWeights& weights, ConvolutionWork& work,
                      ResultColumns& columns) {
  const int NT = model.NT < MAX_STRESS_STEPS ? model.NT : MAX_STRESS_STEPS;
  const double DELT = model.DELT;

  // Initial values, and the series that drive the head and the seepage. Recharge raises the
  // head like a stage rise but pushes water out through the streambank, so it enters the
  // seepage series with the opposite sign.
  for (int k = 1; k <= NT; ++k) {
    columns.H[k] = model.HINIT;
    columns.SEEP[k] = 0.0;
    columns.SEEPT[k] = 0.0;
    columns.BANK[k] = 0.0;
    columns.BANKV[k] = 0.0;
    if (model.ISTRESS == 1) {
      work.HSTRESS[k] = model.RECH[k];
      work.QSTRESS[k] = -model.RECH[k];
    } else if (model.ISTRESS == 2) {
      work.HSTRESS[k] = model.STAGE[k] + model.RECH[k];
      work.QSTRESS[k] = model.STAGE[k] - model.RECH[k];
    } else {
      work.HSTRESS[k] = model.STAGE[k];
      work.QSTRESS[k] = model.STAGE[k];
    }
  }

  // Change per unit time between consecutive steps.
  for (int k = 2; k <= NT; ++k) {
    work.HRATE[k] = (work.HSTRESS[k] - work.HSTRESS[k - 1]) / DELT;
    work.QRATE[k] = (work.QSTRESS[k] - work.QSTRESS[k - 1]) / DELT;
  }

  // The unit responses depend on the lag alone: one inversion per lag serves every row.
  for (int j = 1; j <= NT - 1; ++j) {
    unitResponses(lagTime(model, j), model, params, weights, work.hR[j], work.qR[j]);
  }

  // Superposition: the change between steps m-1 and m acts as a step that has been in force
  // for k+1-m steps at row k. Summed from the shortest lag up; the printed digits depend on
  // that order.
  const double transmissivityPerHalfWidth = model.AK / params.XZEROD;
  for (int k = 2; k <= NT; ++k) {
    double SA = 0.0;
    double SB = 0.0;
    for (int j = 1; j <= k - 1; ++j) {
      SA = SA + work.HRATE[k + 1 - j] * work.hR[j];
      SB = SB + work.QRATE[k + 1 - j] * work.qR[j];
    }
    columns.H[k] = SA * DELT + columns.H[k];
    columns.SEEP[k] = (SB * transmissivityPerHalfWidth) * DELT;
    // Both streambanks, over the length of the stream.
    columns.SEEPT[k] = (2.0 * columns.SEEP[k]) * model.XSTREAM;
    columns.BANK[k] = columns.BANK[k - 1] - columns.SEEP[k] * DELT;
    columns.BANKV[k] = model.XSTREAM * (2.0 * columns.BANK[k]);
  }
}

}  // namespace kaven
