// Fuzz target: the whole kaven input deck. The bytes are the input file (unit 15); the run goes
// on as the driver takes it, from the banner box to the last row of the results and plot files,
// both written into memory.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "fuzz/fuzz_support.h"
#include "kaven/file_dialog.h"
#include "kaven/input_deck.h"
#include "kaven/run_driver.h"
#include "kaven/stress_convolution.h"
#include "kaven/unit_responses.h"

namespace {

// The run-wide state, as the driver holds it.
kaven::InputModel model;
kaven::DimensionlessParameters params;
kaven::StehfestWeights weights;
kaven::ConvolutionWork work;
kaven::ResultColumns columns;

std::string resultsText;
std::string plotText;

constexpr std::string_view BANNER_START =
    "\n                *****************************************************\n";

// Every row of the results table: one blank, then six D fields with two blanks between.
constexpr std::size_t RESULT_ROW_LENGTH = 1 + 13 + 2 + 11 + 4 * (2 + 10);

void runDeck(rec::InputUnit& input) {
  rec::OutputUnit results = rec::bufferOutput(resultsText);
  rec::OutputUnit plot = rec::bufferOutput(plotText);
  if (kaven::readInputDeck(input, results, model) != kaven::DECK_ACCEPTED) return;
  // The deck let the model through: the driver divides by these and indexes with these.
  fuzz::require(model.XZERO > 0.0 && model.AB > 0.0 && model.AK > 0.0 && model.AS > 0.0,
                "an accepted deck has a non-positive property");
  fuzz::require(model.NT <= kaven::MAX_STRESS_STEPS, "an accepted deck exceeds the tables",
                model.NT);
  fuzz::require(model.NS >= 2 && model.NS <= kaven::MAX_STEHFEST_TERMS,
                "an accepted deck has NS outside the weight table", model.NS);
  kaven::deriveParameters(model, params);
  kaven::writeParameters(results, model, params);
  kaven::stehfestWeights(model.NS, weights);
  rec::writeRecords<R"f(/, /, /, 38X, "RESULTS", /, 38X, "-------", /)f">(results);
  kaven::convolveStresses(model, params, weights, work, columns);
  const std::size_t before = resultsText.size();
  kaven::writeResultsTable(results, plot, 1, model, columns);
  // Five heading lines, then NT rows of fixed length in each file.
  const int rows = model.NT > 0 ? model.NT : 0;
  std::size_t lines = 0;
  for (std::size_t k = before; k < resultsText.size(); ++k) lines += resultsText[k] == '\n';
  fuzz::require(lines == 5 + static_cast<std::size_t>(rows), "results table rows", rows);
  fuzz::require(resultsText.size() - before >= static_cast<std::size_t>(rows) * RESULT_ROW_LENGTH,
                "results rows too short", rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  resultsText.clear();
  plotText.clear();
  rec::InputUnit input;
  input.unit = kaven::INPUT_FILE_UNIT;
  input.name = "deck.txt";
  input.stream = fuzz::streamOf(data, size);
  fuzz::require(input.stream != nullptr, "no stream for the deck");
  try {
    runDeck(input);
  } catch (const rec::ProgramEnd& end) {
    // Reading the deck can only run out: the file (24 for unit 15) or a line's values (24).
    fuzz::require(end.status == rec::ERR_END_OF_FILE, "the deck ended the run with", end.status);
  }
  std::fclose(input.stream);
  input.stream = nullptr;
  // Whatever happened, the banner box came first.
  fuzz::require(std::string_view(resultsText).substr(0, BANNER_START.size()) == BANNER_START,
                "the results do not start with the banner box");
  return 0;
}
