// Stress history and convolution: superposes the unit responses over the step-to-step changes
// of stage and recharge into the result columns H, SEEP, SEEPT, BANK, BANKV.
// Called once per run by the run driver, after the Stehfest weights exist.
#pragma once

#include <atomic>

#include "kaven/model/model.h"

namespace kaven {

// Worker threads of one convolution: at most this many, whatever the caller offers.
inline constexpr int MAX_CONVOLUTION_WORKERS = 256;

// Dimensionless time of a lag of j steps: (AK * (DELT * j)) / (AS * XZERO^2).
double lagTime(const InputModel& model, int j);

// What one Stehfest term of the codes IAQ and IXL costs (ns, measured by the benchmark of the
// unit responses): the measure of a run's work by which its workers are chosen.
double termNanoseconds(int IAQ, int IXL);

// The workers the run of a model starts when `jobs` are offered: as many as the work of its NT
// steps, NS Stehfest terms and codes (IAQ, IXL) pays for (one for the shipped examples), never
// more than `jobs` or MAX_CONVOLUTION_WORKERS, never fewer than one.
int convolutionWorkers(const InputModel& model, int jobs);

// Fills the result columns for steps 1..NT (NT at most MAX_STRESS_STEPS; the deck refuses
// more, and steps beyond the capacity are never touched). Rows past NT are left as they were.
// The lags and rows are shared out over `workers` threads (1 to MAX_CONVOLUTION_WORKERS), the
// calling one among them; each row's sum runs in the same order whatever the count, so the
// columns are the same bit for bit. When `stop` is given and becomes true, the workers take no
// further chunk of lags or block of rows and the call returns early with the columns partly
// filled (a caller that stops one uses none of them); the programs pass none.
void convolveStresses(const InputModel& model, const DimensionlessParameters& params,
                      const StehfestWeights& weights, ConvolutionWork& work, ResultColumns& columns,
                      int workers = 1, const std::atomic<bool>* stop = nullptr);

// The superposition sums of rows first..last (2 <= first, last <= NT) into SA[k] and SB[k], by
// the blocked kernel that convolveStresses uses: with four doubles a vector where the processor
// has AVX2 (and `wide` is left true), else two. Exposed for the tests and the benchmark beside
// the plain loop; SA and SB are indexed by row like the columns.
void superposeRows(const ConvolutionWork& work, int first, int last, double* SA, double* SB,
                   bool wide = true);

}  // namespace kaven
