// The stream-aquifer model as kaven holds it: the capacities, the input model, the dimensionless
// parameters, the Stehfest weights, the result columns and the convolution's work arrays.
// Filled by the input deck and the run driver; read by the unit responses and the convolution.
#pragma once

#include <cstdint>

namespace kaven {

// The stress tables, the result columns and the work arrays hold this many time steps (eleven
// years of hourly stage); the deck refuses a larger NT. The tables are fixed in size and live in
// static storage, so that a short run touches only the pages of its own steps.
inline constexpr int MAX_STRESS_STEPS = 100000;

// The Stehfest inversion works with at least 2 terms (NH = NS/2 >= 1); the weight table holds
// MAX_STEHFEST_TERMS, the largest count the deck lets through.
inline constexpr int MIN_STEHFEST_TERMS = 2;
inline constexpr int MAX_STEHFEST_TERMS = 20;
static_assert(MIN_STEHFEST_TERMS >= 2 && MIN_STEHFEST_TERMS <= MAX_STEHFEST_TERMS);
static_assert(MAX_STEHFEST_TERMS % 2 == 0, "the weights pair the terms: NH = NS/2");

// The input variables under the names the reports print. The stress tables are indexed from 1
// (entry 0 is unused), as the deck numbers its stress lines.
struct InputModel {
  char TITLE1[70];
  char TITLE2[70];
  std::int32_t ISTRESS = 0, IPRINT = 0;
  double DELT = 0.0;
  std::int32_t IXL = 0, IAQ = 0, IXA = 0;
  double XZERO = 0.0, XLL = 0.0, XAA = 0.0, XSTREAM = 0.0;
  double AK = 0.0, AS = 0.0, AB = 0.0;
  double AKT = 0.0, AST = 0.0, ABT = 0.0, ASYT = 0.0;
  double X = 0.0, HINIT = 0.0, TINIT = 0.0;
  std::int32_t NS = 0, NT = 0;
  double TIME[MAX_STRESS_STEPS + 1];
  double STAGE[MAX_STRESS_STEPS + 1];
  double RECH[MAX_STRESS_STEPS + 1];
};

// Derived from the input model by the driver; read by the unit responses and the convolution.
struct DimensionlessParameters {
  double XD = 0.0;      // distance to the well, in stream half widths
  double XZEROD = 0.0;  // stream half width, in aquifer thicknesses
  double XLLD = 0.0;    // aquifer width in half widths; 0.0 (printed as infinite) when IXL = 0
  double XAAD = 0.0;    // streambank leakance in half widths; 0.0 without a streambank
  double GAMMA1 = 0.0;
  double SIGMA1 = 0.0;
  double SIGMAP = 0.0;
};

// V[1..NS] after stehfestWeights (entry 0 unused).
struct StehfestWeights {
  double V[MAX_STEHFEST_TERMS + 1] = {};
};

// One value per time step, indexed from 1; the time column T is formed when a row is written.
struct ResultColumns {
  double H[MAX_STRESS_STEPS + 1];
  double SEEP[MAX_STRESS_STEPS + 1];
  double SEEPT[MAX_STRESS_STEPS + 1];
  double BANK[MAX_STRESS_STEPS + 1];
  double BANKV[MAX_STRESS_STEPS + 1];
};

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

}  // namespace kaven
