// kaven's computation over a model, in the order of the program's run: the checks, the
// parameters, the weights, the convolution, then the check that the results are numbers.
#include "python/kaven_simulation.h"

#include <string>

#include "format/io_error.h"
#include "format/record_writer.h"
#include "kaven/deck/input_deck.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"
#include "python/refusal.h"

namespace groundwater_tools {

void simulateModel(SimulationScratch& scratch, kaven::ResultColumns& columns, double* time,
                   int jobs, const std::atomic<bool>* stop) {
  const kaven::InputModel& m = scratch.model;
  std::string summary;
  rec::OutputUnit out = rec::bufferOutput(summary);
  if (kaven::checkInputModel(out, m) != kaven::DECK_ACCEPTED) {
    throw Refusal{kaven::rejectionText()};
  }
  if (const std::string warning = kaven::oddTermsWarning(m); !warning.empty()) {
    rec::reportLine(warning);
  }
  kaven::deriveParameters(m, scratch.params);
  kaven::stehfestWeights(m.NS, scratch.weights);
  kaven::convolveStresses(m, scratch.params, scratch.weights, scratch.work, columns,
                          kaven::convolutionWorkers(m, jobs), stop);
  if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
  kaven::NonFiniteResults found;
  kaven::findNonFiniteResults(m, columns, found);
  if (found.count > 0) {
    // The program's line without its name.
    const std::string report = kaven::nonFiniteReport(found);
    throw Refusal{report.substr(report.find(": ") + 2)};
  }
  for (int k = 1; k <= m.NT; ++k) {
    // As the results table forms it: (k-1) converted and multiplied first, then TINIT added.
    time[k - 1] = static_cast<double>(k - 1) * m.DELT + m.TINIT;
  }
}

}  // namespace groundwater_tools
