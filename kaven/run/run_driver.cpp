// Run driver: the run of one deck over files already open, from the banner box to the closing
// of the files; the run-wide state, the parameter section and the results table. Called by main
// and the deck fuzz target.
#include "kaven/run/run_driver.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "format/io_error.h"
#include "kaven/deck/input_deck.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/csv_table.h"

namespace kaven {

void deriveParameters(const InputModel& m, DimensionlessParameters& p) {
  p.XD = m.X / m.XZERO;
  p.XZEROD = m.XZERO / m.AB;
  p.XAAD = (m.IXA == 1) ? m.XAA / m.XZERO : 0.0;
  p.XLLD = (m.IXL == 1) ? m.XLL / m.XZERO : 0.0;
  if (m.IAQ >= 1 && m.IAQ <= 3) {
    p.GAMMA1 = (m.XZERO / m.ABT) * std::sqrt((m.AKT * m.ABT) / (m.AK * m.AB));
    p.SIGMA1 = (m.ABT * m.AST) / (m.AS * m.AB);
  } else {
    // A confined aquifer has no aquitard; these two are printed and used nowhere.
    p.GAMMA1 = 0.0001;
    p.SIGMA1 = 0.0001;
  }
  p.SIGMAP = (m.IAQ == 3) ? (m.AS * m.AB) / m.ASYT : 0.0;
}

void writeParameters(rec::OutputUnit& out, const InputModel& m, const DimensionlessParameters& p) {
  rec::writeRecords<R"f(/, /, 14X, "DIMENSIONLESS PARAMETERS (CALCULATED BY", " PROGRAM)", /,)f"
                    R"f( 14X, "-----------------------------------", "-------------", /)f">(out);
  rec::writeRecords<R"f(2X, " DIMENSIONLESS DISTANCE TO WELL (XD): ", 20X, D10.3)f">(out, p.XD);
  rec::writeRecords<R"f(2X, " DIMENSIONLESS DISTANCE TO STREAMBANK (XZEROD): ", 10X, D10.3)f">(
      out, p.XZEROD);
  if (m.IXL == 1) {
    rec::writeRecords<R"f(2X, " DIMENSIONLESS WIDTH OF AQUIFER (XLLD): ", 18X, D10.3)f">(out,
                                                                                         p.XLLD);
  } else {
    rec::writeRecords<R"f(2X, " DIMENSIONLESS WIDTH OF AQUIFER (XLLD): ", 19X, " INFINITE")f">(out);
  }
  rec::writeRecords<R"f(2X, " DIMENSIONLESS STREAMBANK LEAKANCE (XAAD): ", 15X, D10.3)f">(out,
                                                                                          p.XAAD);
  rec::writeRecords<R"f(2X, " DIMENSIONLESS RATIO OF AQUITARD TO AQUIFER", /,)f"
                    R"f( 5X, " STORATIVITY (SIGMA1): ", 32X, D10.3)f">(out, p.SIGMA1);
  rec::writeRecords<R"f(2X, " DIMENSIONLESS RATIO OF AQUITARD TO AQUIFER HYDRAULIC", /,)f"
                    R"f( 5X, " CONDUCTIVITY (GAMMA1): ", 31X, D10.3)f">(out, p.GAMMA1);
  rec::writeRecords<R"f(2X, " DIMENSIONLESS RATIO OF AQUIFER STORATIVITY", /,)f"
                    R"f( 5X, " TO AQUITARD SPECIFIC YIELD (SIGMAP): ", 17X, D10.3)f">(out,
                                                                                      p.SIGMAP);
}

void writeResultsTable(rec::OutputUnit& results, rec::OutputUnit& plot, int plotFlag,
                       const InputModel& m, const ResultColumns& c) {
  rec::writeRecords<
      R"f(/, 43X, "TOTAL", 7X, "BANK", 5X, "BANK-STORAGE", /,)f"
      R"f( 6X, "TIME", 9X, "HEAD", 7X, "SEEPAGE", 5X, "SEEPAGE", 5X, "STORAGE", 6X, "VOLUME", /,)f"
      R"f( 6X, "(T)", 10X, "(L)", 8X, "(L**2/T)", 4X, "(L**3/T)", 5X, "(L**2)", 6X, "(L**3)", /,)f"
      R"f( 6X, "----", 9X, "----", 6X, "----------", 2X, "----------", 4X, "-------", 6X,)f"
      R"f( "------")f">(results);
  if (plotFlag == 1) {
    rec::writeRecords<R"f(8X, "T", 12X, "H", 10X, "SEEP", 8X, "SEEPT", 7X, "BANK", 8X,)f"
                      R"f( "BANKV")f">(plot);
  }
  for (int k = 1; k <= m.NT; ++k) {
    // The time of step k from the start time and the step alone, whatever the deck's time
    // column holds: (k-1) converted and multiplied first, then TINIT added.
    const double T = static_cast<double>(k - 1) * m.DELT + m.TINIT;
    rec::writeRecords<"(1X, D13.6, 2X, D11.5, 2X, D10.4, 2X, D10.4, 2X, D10.4, 2X, D10.4)">(
        results, T, c.H[k], c.SEEP[k], c.SEEPT[k], c.BANK[k], c.BANKV[k]);
    if (plotFlag == 1) {
      rec::writeRecords<"(1X, E13.6, 2X, E11.5, 2X, E10.4, 2X, E10.4, 2X, E10.4, 2X, E10.4)">(
          plot, T, c.H[k], c.SEEP[k], c.SEEPT[k], c.BANK[k], c.BANKV[k]);
    }
  }
}

void findNonFiniteResults(const InputModel& m, const ResultColumns& c, NonFiniteResults& found) {
  // The columns of a table row, left to right, under the names of the results table's headings.
  constexpr const char* NAMES[] = {"TIME",          "HEAD",         "SEEPAGE",
                                   "TOTAL SEEPAGE", "BANK STORAGE", "BANK-STORAGE VOLUME"};
  found = NonFiniteResults{};
  for (int k = 1; k <= m.NT; ++k) {
    const double T = static_cast<double>(k - 1) * m.DELT + m.TINIT;
    const double row[] = {T, c.H[k], c.SEEP[k], c.SEEPT[k], c.BANK[k], c.BANKV[k]};
    for (std::size_t j = 0; j < std::size(row); ++j) {
      if (std::isfinite(row[j])) continue;
      if (found.count == 0) {
        found.step = k;
        found.column = NAMES[j];
      }
      ++found.count;
    }
  }
}

std::string oddTermsWarning(const InputModel& m) {
  // The Stehfest sum pairs its terms: an odd NS loses its last one.
  if (m.NS % 2 == 0) return {};
  return "kaven: warning: NS = " + std::to_string(m.NS) + " is odd; the inversion uses " +
         std::to_string(2 * (m.NS / 2)) + " terms";
}

std::string nonFiniteReport(const NonFiniteResults& found) {
  return "kaven: " + std::to_string(found.count) +
         " of the results are not finite numbers (the first: " + found.column + " at step " +
         std::to_string(found.step) +
         "); the deck's values lie outside what the solution can represent";
}

int runDeck(rec::InputUnit& input, rec::OutputUnit& results, rec::OutputUnit& plot, int plotFlag,
            RunState& state, const RunSettings& settings) {
  if (readInputDeck(input, results, state.model) != DECK_ACCEPTED) {
    // A rejected deck is a failed run: the message stays in the results file, the console's
    // output is left as the dialog ended it, and one line on standard error gives the message
    // and says where to look.
    // The plot file got no record: one that existed keeps what an earlier run left in it.
    // In the options mode nothing goes into them at all, and the line says so.
    rec::closeInput(input);
    rec::closeOutput(results);
    if (plotFlag == 1) rec::closeAfterFailure(plot);
    if (settings.csv != nullptr) rec::closeAfterFailure(*settings.csv);
    if (!rec::commitOutputs()) return rec::ERR_WRITE;
    // "; plot.txt and table.csv left as they were": the options mode's files not written.
    std::string kept;
    if (rec::currentCommitMode() == rec::CommitMode::AllAtEnd) {
      if (plotFlag == 1) kept = plot.name;
      if (settings.csv != nullptr) kept += (kept.empty() ? "" : " and ") + settings.csv->name;
      const bool both = plotFlag == 1 && settings.csv != nullptr;
      if (!kept.empty()) kept = "; " + kept + (both ? " left as they were" : " left as it was");
    }
    const std::string reason = rejectionText();
    rec::reportLine("kaven: the input was rejected: " + reason + " (details in " + results.name +
                    kept + ")");
    return RUN_DECK_REJECTED;
  }
  if (const std::string warning = oddTermsWarning(state.model); !warning.empty()) {
    rec::reportLine(warning);
  }

  deriveParameters(state.model, state.params);
  writeParameters(results, state.model, state.params);
  stehfestWeights(state.model.NS, state.weights);

  rec::writeRecords<R"f(/, /, /, 38X, "RESULTS", /, 38X, "-------", /)f">(results);
  if (settings.progressMessage) {
    rec::writeRecords<R"f(/, 3X, "Calculating aquifer responses ...", /)f">(rec::consoleOutput());
  }

  convolveStresses(state.model, state.params, state.weights, state.work, state.columns,
                   convolutionWorkers(state.model, settings.jobs));
  writeResultsTable(results, plot, plotFlag, state.model, state.columns);
  if (settings.csv != nullptr) {
    writeCsvTable(*settings.csv, state.model, state.columns, settings.calendar);
  }

  rec::closeInput(input);
  rec::closeOutput(results);
  if (plotFlag == 1) rec::closeOutput(plot);
  if (settings.csv != nullptr) rec::closeOutput(*settings.csv);
  // The options mode's files take the place of the old ones only now, all of them.
  if (!rec::commitOutputs()) return rec::ERR_WRITE;

  // Values the checks let through can still lie beyond what the solution represents (a step of
  // 1e-300, a storage of 4.9e-324): the table shows them as they are, but the run has failed.
  NonFiniteResults nonFinite;
  findNonFiniteResults(state.model, state.columns, nonFinite);
  if (nonFinite.count > 0) {
    rec::reportLine(nonFiniteReport(nonFinite));
    return RUN_RESULTS_NOT_FINITE;
  }
  return RUN_COMPLETED;
}

}  // namespace kaven
