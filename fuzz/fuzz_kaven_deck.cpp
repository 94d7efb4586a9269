// Fuzz target: the whole kaven input deck. The bytes are the input file (unit 15); the driver
// runs the deck as the program does, from the banner box to the last row of the results and
// plot files, both written into memory.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "fuzz/fuzz_support.h"
#include "kaven/model/model.h"
#include "kaven/run/file_dialog.h"
#include "kaven/run/run_driver.h"

namespace {

kaven::RunState state;

std::string resultsText;
std::string plotText;

constexpr std::string_view BANNER_START =
    "\n                *****************************************************\n";

// Every row of the results and plot tables: one blank, then six fields with two blanks between.
constexpr std::size_t ROW_LENGTH = 1 + 13 + 2 + 11 + 4 * (2 + 10);

std::size_t lineCount(std::string_view text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

// True when the last `rows` lines of `text` (records of a buffer, each ending in a line feed)
// all hold exactly ROW_LENGTH characters.
bool endsInRows(std::string_view text, std::size_t rows) {
  std::size_t end = text.size();
  for (std::size_t r = 0; r < rows; ++r) {
    if (end < ROW_LENGTH + 1 || text[end - 1] != '\n') return false;
    const std::size_t start = end - 1 - ROW_LENGTH;
    if (start > 0 && text[start - 1] != '\n') return false;
    end = start;
  }
  return true;
}

void runOneDeck(rec::InputUnit& input) {
  rec::OutputUnit results = rec::bufferOutput(resultsText);
  rec::OutputUnit plot = rec::bufferOutput(plotText);
  // One thread, so that a finding replays the same way; no progress message on the console.
  const kaven::RunSettings settings{.jobs = 1, .progressMessage = false};
  if (kaven::runDeck(input, results, plot, 1, state, settings) != kaven::RUN_COMPLETED) return;
  const kaven::InputModel& model = state.model;
  // The deck let the model through: the driver divides by these and indexes with these.
  fuzz::require(model.XZERO > 0.0 && model.AB > 0.0 && model.AK > 0.0 && model.AS > 0.0,
                "an accepted deck has a non-positive property");
  fuzz::require(model.NT <= kaven::MAX_STRESS_STEPS, "an accepted deck exceeds the tables",
                model.NT);
  fuzz::require(model.NS >= kaven::MIN_STEHFEST_TERMS && model.NS <= kaven::MAX_STEHFEST_TERMS,
                "an accepted deck has NS outside the weight table", model.NS);
  // NT rows of fixed length end each file: the results file after its headings, the plot file
  // after its one heading line and nothing else.
  const std::size_t rows = model.NT > 0 ? static_cast<std::size_t>(model.NT) : 0;
  fuzz::require(lineCount(resultsText) > 5 + rows && endsInRows(resultsText, rows), "results rows",
                model.NT);
  fuzz::require(lineCount(plotText) == 1 + rows && endsInRows(plotText, rows), "plot rows",
                model.NT);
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
    runOneDeck(input);
  } catch (const rec::ProgramEnd& end) {
    // Reading the deck can only run out: the file (24 for unit 15) or a line's values (24).
    fuzz::require(end.status == rec::ERR_END_OF_FILE, "the deck ended the run with", end.status);
  }
  // The run closes the deck; a run that ended inside a read leaves it open.
  rec::closeInput(input);
  // Whatever happened, the banner box came first.
  fuzz::require(std::string_view(resultsText).substr(0, BANNER_START.size()) == BANNER_START,
                "the results do not start with the banner box");
  return 0;
}
