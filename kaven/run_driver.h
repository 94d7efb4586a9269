// Run driver: the main routine of kaven. Owns the dimensionless parameters and the result
// columns, writes everything after the input summary in the results file and the plot file.
#pragma once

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

// The whole run, from the file dialog to the closing of the files; returns the exit status.
int runKaven();

}  // namespace kaven
