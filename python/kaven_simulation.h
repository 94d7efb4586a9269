// kaven's computation over a model that no deck holds: the deck's checks, the parameters, the
// Stehfest weights, the convolution and the time column, with the run's warnings and failures as
// kaven gives them. Called by the package's kaven module and the benchmark.
#pragma once

#include <atomic>

#include "kaven/model/model.h"

namespace groundwater_tools {

// What a computation needs besides its results, for the length of one call (about 8 MB: keep
// it on the heap).
struct SimulationScratch {
  kaven::InputModel model;
  kaven::DimensionlessParameters params;
  kaven::StehfestWeights weights;
  kaven::ConvolutionWork work;
};

// Checks scratch.model as the deck is checked (a Refusal with the message on one line), then
// fills columns 1..NT and time[0..NT-1] = (k-1) DELT + TINIT, the superposition on up to `jobs`
// threads. An odd NS is warned of as kaven warns of it; results that are not finite numbers are
// a Refusal with kaven's line. A `stop` that becomes true ends the convolution early, its columns
// partly filled and unchecked: the caller raises instead of returning them.
void simulateModel(SimulationScratch& scratch, kaven::ResultColumns& columns, double* time,
                   int jobs, const std::atomic<bool>* stop = nullptr);

}  // namespace groundwater_tools
