// Run driver: the main routine of kaven. Owns the run-wide state, the dimensionless parameters
// and the result columns, and writes everything after the input summary. Called by main.
#pragma once

#include "format/record_writer.h"
#include "kaven/input_deck.h"

namespace kaven {

// Derived from the input model; read by the unit responses and the convolution.
struct DimensionlessParameters {
  double XD = 0.0;      // distance to the well, in stream half widths
  double XZEROD = 0.0;  // stream half width, in aquifer thicknesses
  double XLLD = 0.0;    // aquifer width in half widths; 0.0 (printed as infinite) when IXL = 0
  double XAAD = 0.0;    // streambank leakance in half widths; 0.0 without a streambank
  double GAMMA1 = 0.0;
  double SIGMA1 = 0.0;
  double SIGMAP = 0.0;
};

// One value per time step, indexed from 1; the time column T is formed when a row is written.
struct ResultColumns {
  double H[MAX_STRESS_STEPS + 1];
  double SEEP[MAX_STRESS_STEPS + 1];
  double SEEPT[MAX_STRESS_STEPS + 1];
  double BANK[MAX_STRESS_STEPS + 1];
  double BANKV[MAX_STRESS_STEPS + 1];
};

void deriveParameters(const InputModel& model, DimensionlessParameters& params);

// The dimensionless-parameter section of the results file.
void writeParameters(rec::OutputUnit& results, const InputModel& model,
                     const DimensionlessParameters& params);

// The table column headings and one row per step in the results file and, when plotFlag is 1,
// the plot heading and the same rows in the plot file.
void writeResultsTable(rec::OutputUnit& results, rec::OutputUnit& plot, int plotFlag,
                       const InputModel& model, const ResultColumns& columns);

// The whole run, from the file dialog to the closing of the files; returns the exit status:
// 0, or 1 when the input deck was rejected (its message is in the results file).
int runKaven();

}  // namespace kaven
