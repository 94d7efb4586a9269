// Convolution of the unit responses over the stress history: edge cases, the stress types'
// signs, a single stage rise against the closed-form step response in dimensional units, the
// per-lag responses against the plain double loop, bit for bit, and the blocked kernel and the
// worker threads against the plain loop and one worker, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <utility>

#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "reference/closed_forms.h"

namespace kaven {
namespace {

constexpr double SENTINEL = -12345.0;

// A confined aquifer 20 m thick, K = 2 m/d, Ss = 1e-4 /m, under a stream 100 m wide and 3 km
// long, the well 150 m from the centre line: XD = 3, XZEROD = 2.5, and a step of 0.05 d is
// tD = (2 * 0.05) / (1e-4 * 50^2) = 0.4 per lag.
class Convolution : public ::testing::Test {
 protected:
  InputModel model{};
  DimensionlessParameters params{};
  StehfestWeights weights{};
  ConvolutionWork work{};
  ResultColumns columns{};

  void SetUp() override {
    model.ISTRESS = 0;
    model.DELT = 0.05;
    model.XZERO = 50.0;
    model.XSTREAM = 3000.0;
    model.AK = 2.0;
    model.AS = 1e-4;
    model.AB = 20.0;
    model.X = 150.0;
    model.HINIT = 10.0;
    model.NS = 16;
    params.XD = model.X / model.XZERO;
    params.XZEROD = model.XZERO / model.AB;
    params.GAMMA1 = params.SIGMA1 = 0.0001;
    stehfestWeights(model.NS, weights);
    fillSentinels();
  }
  void fillSentinels() {
    for (double* column : {columns.H, columns.SEEP, columns.SEEPT, columns.BANK, columns.BANKV}) {
      for (int k = 0; k <= MAX_STRESS_STEPS; ++k) column[k] = SENTINEL;
    }
    for (int k = 0; k <= MAX_STRESS_STEPS; ++k) work.hR[k] = work.qR[k] = SENTINEL;
  }
  void stages(int NT, double first, double rest) {
    model.NT = NT;
    for (int k = 1; k <= NT; ++k) model.STAGE[k] = k == 1 ? first : rest;
  }
  void run(int workers = 1) { convolveStresses(model, params, weights, work, columns, workers); }
};

TEST_F(Convolution, NoStepsLeaveTheColumnsAlone) {
  model.NT = 0;
  run();
  EXPECT_EQ(columns.H[1], SENTINEL);
  EXPECT_EQ(columns.BANKV[1], SENTINEL);
}

TEST_F(Convolution, OneStepIsTheInitialRowAndNoResponse) {
  stages(1, 4.0, 4.0);
  model.NS = MAX_STEHFEST_TERMS + 1;  // a response, were one formed, would be NaN
  run();
  EXPECT_EQ(columns.H[1], model.HINIT);
  EXPECT_EQ(columns.SEEP[1], 0.0);
  EXPECT_EQ(columns.SEEPT[1], 0.0);
  EXPECT_EQ(columns.BANK[1], 0.0);
  EXPECT_EQ(columns.BANKV[1], 0.0);
  EXPECT_EQ(work.hR[1], SENTINEL);
  EXPECT_EQ(columns.H[2], SENTINEL);
}

TEST_F(Convolution, ConstantStageChangesNothing) {
  stages(40, 3.5, 3.5);
  run();
  for (int k = 1; k <= 40; ++k) {
    EXPECT_EQ(columns.H[k], model.HINIT) << k;
    EXPECT_EQ(columns.SEEP[k], 0.0) << k;
    EXPECT_EQ(columns.SEEPT[k], 0.0) << k;
    EXPECT_EQ(columns.BANK[k], 0.0) << k;
    EXPECT_EQ(columns.BANKV[k], 0.0) << k;
  }
  EXPECT_EQ(columns.H[41], SENTINEL);
}

// A rise of s = 0.8 m between steps 1 and 2: at step k the rise has acted for k-1 steps, so
// H(k) = HINIT + s erfc((XD-1) / (2 sqrt(tD))) and SEEP(k) = s (AK AB / XZERO) (-1/sqrt(pi tD))
// with tD = 0.4 (k-1). Limits from the 16-term inversion's measured errors against these
// forms (3.6e-6 in the dimensionless head, 4.7e-7 relative in the seepage), times three.
TEST_F(Convolution, SingleRiseFollowsTheStepResponse) {
  const double s = 0.8;
  stages(30, 0.0, s);
  run();
  const double transmissivityPerHalfWidth = 2.0 * 20.0 / 50.0;  // AK AB / XZERO, m^2/d per m
  double seepageSum = 0.0;
  for (int k = 2; k <= 30; ++k) {
    const double tD = 0.4 * (k - 1);
    EXPECT_NEAR(columns.H[k], 10.0 + s * closed_forms::confinedHead(params.XD, tD), s * 1.2e-5)
        << k;
    const double seepage = s * transmissivityPerHalfWidth * closed_forms::confinedSeepage(tD);
    EXPECT_NEAR(columns.SEEP[k], seepage, 1.5e-6 * std::fabs(seepage)) << k;

    // The same against the cached unit responses, up to the rounding of the rates' division
    // by DELT and the multiplication back (a few ulps).
    EXPECT_NEAR(columns.H[k] - model.HINIT, s * work.hR[k - 1], 1e-14) << k;
    EXPECT_NEAR(columns.SEEP[k], s * transmissivityPerHalfWidth * work.qR[k - 1],
                1e-14 * std::fabs(columns.SEEP[k]))
        << k;

    // Inflow from the stream: negative seepage, growing bank storage, BANK = -DELT sum SEEP.
    EXPECT_LT(columns.SEEP[k], 0.0);
    seepageSum += columns.SEEP[k];
    EXPECT_NEAR(columns.BANK[k], -model.DELT * seepageSum, 1e-13 * std::fabs(columns.BANK[k]));
    EXPECT_GT(columns.BANK[k], columns.BANK[k - 1]);
    // Both banks over the stream's length.
    EXPECT_EQ(columns.SEEPT[k], (2.0 * columns.SEEP[k]) * 3000.0);
    EXPECT_EQ(columns.BANKV[k], 3000.0 * (2.0 * columns.BANK[k]));
  }
  // The cache is keyed by the lag's own time, (AK (DELT j)) / (AS XZERO^2).
  double head = 0.0, seepage = 0.0;
  unitResponses((2.0 * (0.05 * 7)) / (1e-4 * (50.0 * 50.0)), model, params, weights, head, seepage);
  EXPECT_EQ(work.hR[7], head);
  EXPECT_EQ(work.qR[7], seepage);
}

// ISTRESS 1 drives the head with RECH and the seepage with -RECH; ISTRESS 2 with the sum and
// the difference of stage and recharge. Negation and doubling are exact, so the comparisons
// are bit for bit (HINIT = 0 keeps the doubled head exact too).
TEST_F(Convolution, StressTypesSetTheSigns) {
  const int NT = 25;
  model.NT = NT;
  model.HINIT = 0.0;
  for (int k = 1; k <= NT; ++k) {
    model.STAGE[k] = 0.3 * std::sin(0.4 * k) + 0.01 * k;
    model.RECH[k] = 0.0;
  }
  run();
  static ResultColumns stage;
  stage = columns;

  // Recharge alone: the head as for the same series in stage, the seepage reversed (water
  // leaves the aquifer through the bank) and the bank storage falling where stage filled it.
  model.ISTRESS = 1;
  for (int k = 1; k <= NT; ++k) {
    model.RECH[k] = model.STAGE[k];
    model.STAGE[k] = 0.0;
  }
  run();
  static ResultColumns recharge;
  recharge = columns;
  for (int k = 1; k <= NT; ++k) {
    EXPECT_EQ(recharge.H[k], stage.H[k]) << k;
    EXPECT_EQ(recharge.SEEP[k], -stage.SEEP[k]) << k;
    EXPECT_EQ(recharge.BANK[k], -stage.BANK[k]) << k;
    EXPECT_EQ(recharge.BANKV[k], -stage.BANKV[k]) << k;
  }

  // Both, with no stage: the same as recharge alone.
  model.ISTRESS = 2;
  run();
  for (int k = 1; k <= NT; ++k) {
    EXPECT_EQ(columns.H[k], recharge.H[k]) << k;
    EXPECT_EQ(columns.SEEP[k], recharge.SEEP[k]) << k;
  }

  // Both, equal: the head sees twice the series, the seepage drivers cancel.
  for (int k = 1; k <= NT; ++k) model.STAGE[k] = model.RECH[k];
  run();
  for (int k = 1; k <= NT; ++k) {
    EXPECT_EQ(columns.H[k], 2.0 * stage.H[k]) << k;
    EXPECT_EQ(columns.SEEP[k], 0.0) << k;
    EXPECT_EQ(columns.BANK[k], 0.0) << k;
  }
}

// The results as the plain double loop gives them, calling the responses afresh for every row
// and lag in the order the superposition is defined.
void directConvolution(const InputModel& m, const DimensionlessParameters& params,
                       const StehfestWeights& weights, ResultColumns& out) {
  static double HRATE[MAX_STRESS_STEPS + 1];
  static double QRATE[MAX_STRESS_STEPS + 1];
  for (int k = 1; k <= m.NT; ++k) {
    out.H[k] = m.HINIT;
    out.SEEP[k] = out.SEEPT[k] = out.BANK[k] = out.BANKV[k] = 0.0;
  }
  auto hStress = [&m](int k) {
    return m.ISTRESS == 0 ? m.STAGE[k] : m.ISTRESS == 1 ? m.RECH[k] : m.STAGE[k] + m.RECH[k];
  };
  auto qStress = [&m](int k) {
    return m.ISTRESS == 0 ? m.STAGE[k] : m.ISTRESS == 1 ? -m.RECH[k] : m.STAGE[k] - m.RECH[k];
  };
  for (int k = 2; k <= m.NT; ++k) {
    HRATE[k] = (hStress(k) - hStress(k - 1)) / m.DELT;
    QRATE[k] = (qStress(k) - qStress(k - 1)) / m.DELT;
  }
  for (int k = 2; k <= m.NT; ++k) {
    double SA = 0.0, SB = 0.0;
    for (int j = 1; j <= k - 1; ++j) {
      const double tD = (m.AK * (m.DELT * j)) / (m.AS * (m.XZERO * m.XZERO));
      double hR = 0.0, qR = 0.0;
      unitResponses(tD, m, params, weights, hR, qR);
      SA = SA + HRATE[k + 1 - j] * hR;
      SB = SB + QRATE[k + 1 - j] * qR;
    }
    out.H[k] = SA * m.DELT + out.H[k];
    out.SEEP[k] = (SB * (m.AK / params.XZEROD)) * m.DELT;
    out.SEEPT[k] = (2.0 * out.SEEP[k]) * m.XSTREAM;
    out.BANK[k] = out.BANK[k - 1] - out.SEEP[k] * m.DELT;
    out.BANKV[k] = m.XSTREAM * (2.0 * out.BANK[k]);
  }
}

struct CachedCase {
  const char* name;
  int ISTRESS, IXL, IAQ, NT;
  double XLLD, XAAD;
};

// The test log names a case by its name, not by the bytes of its object.
void PrintTo(const CachedCase& c, std::ostream* os) {
  *os << c.name;
}

// The parameter interface comes first: the fixture holds the tables of MAX_STRESS_STEPS steps,
// megabytes of them, and a polymorphic base placed after them would lie farther from the start
// of the object than the sanitizer's check of dynamic types accepts.
class PerLagCache : public ::testing::WithParamInterface<CachedCase>, public Convolution {};

TEST_P(PerLagCache, GivesTheDirectLoopBitForBit) {
  const CachedCase& c = GetParam();
  model.ISTRESS = c.ISTRESS;
  model.IXL = c.IXL;
  model.IAQ = c.IAQ;
  model.NT = c.NT;
  model.NS = 12;
  stehfestWeights(model.NS, weights);
  params.XLLD = c.XLLD;
  params.XAAD = c.XAAD;
  if (c.IAQ != 0) {
    params.GAMMA1 = 0.3;
    params.SIGMA1 = 0.8;
    params.SIGMAP = c.IAQ == 3 ? 0.05 : 0.0;
  }
  // A flood wave on the stage and a slow recharge pulse.
  for (int k = 1; k <= c.NT; ++k) {
    const double t = (k - 1) * model.DELT;
    model.STAGE[k] = 1.5 * t * std::exp(1.0 - t);
    model.RECH[k] = 0.02 * std::sin(0.1 * k);
  }
  run();
  static ResultColumns direct;
  directConvolution(model, params, weights, direct);
  for (int k = 1; k <= c.NT; ++k) {
    ASSERT_EQ(columns.H[k], direct.H[k]) << k;
    ASSERT_EQ(columns.SEEP[k], direct.SEEP[k]) << k;
    ASSERT_EQ(columns.SEEPT[k], direct.SEEPT[k]) << k;
    ASSERT_EQ(columns.BANK[k], direct.BANK[k]) << k;
    ASSERT_EQ(columns.BANKV[k], direct.BANKV[k]) << k;
  }
  if (c.NT < MAX_STRESS_STEPS) {
    EXPECT_EQ(columns.H[c.NT + 1], SENTINEL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerLagCache,
    ::testing::Values(CachedCase{"confined_semi_infinite_thousand_steps", 0, 0, 0, 1000, 0.0, 0.0},
                      CachedCase{"finite_width_streambank", 0, 1, 0, 150, 8.0, 0.7},
                      CachedCase{"leaky_constant_head", 0, 0, 1, 150, 0.0, 0.0},
                      CachedCase{"leaky_impervious_finite", 0, 1, 2, 150, 12.0, 0.0},
                      CachedCase{"water_table_aquitard_recharge", 1, 0, 3, 150, 0.0, 0.3},
                      CachedCase{"water_table_stage_and_recharge", 2, 1, 3, 150, 6.0, 1.2}),
    [](const ::testing::TestParamInfo<CachedCase>& info) { return std::string(info.param.name); });

// A leaky aquifer under a water-table aquitard, finite, with a streambank, driven by stage and
// recharge: every response term and both series in play, over `NT` steps.
void leakyFiniteModel(InputModel& model, DimensionlessParameters& params, int NT) {
  model.ISTRESS = 2;
  model.IXL = 1;
  model.IAQ = 3;
  model.NT = NT;
  params.XLLD = 40.0;
  params.XAAD = 0.4;
  params.GAMMA1 = 0.3;
  params.SIGMA1 = 0.8;
  params.SIGMAP = 0.05;
  for (int k = 1; k <= NT; ++k) {
    model.STAGE[k] = 2.0 * std::sin(0.013 * k) + 0.5 * std::sin(0.31 * k);
    model.RECH[k] = ((k - 1) % 40 < 8) ? 0.002 : 0.0;
  }
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Every row of every column, bit for bit (a differing sign of zero included).
::testing::AssertionResult sameColumns(const ResultColumns& a, const ResultColumns& b, int first,
                                       int last) {
  for (int k = first; k <= last; ++k) {
    if (!sameBits(a.H[k], b.H[k]) || !sameBits(a.SEEP[k], b.SEEP[k]) ||
        !sameBits(a.SEEPT[k], b.SEEPT[k]) || !sameBits(a.BANK[k], b.BANK[k]) ||
        !sameBits(a.BANKV[k], b.BANKV[k])) {
      return ::testing::AssertionFailure() << "row " << k << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// A count past the tables' capacity (never let through by the deck) stops at the capacity.
TEST_F(Convolution, StepsBeyondCapacityAreNeverTouched) {
  stages(MAX_STRESS_STEPS, 0.0, 1.0);
  run(8);
  const double H = columns.H[MAX_STRESS_STEPS];
  const double BANKV = columns.BANKV[MAX_STRESS_STEPS];
  model.NT = MAX_STRESS_STEPS + 7;
  run(8);
  EXPECT_TRUE(sameBits(columns.H[MAX_STRESS_STEPS], H));
  EXPECT_TRUE(sameBits(columns.BANKV[MAX_STRESS_STEPS], BANKV));
}

// Shared out over threads, the rows are those of one worker bit for bit: every row's sum runs
// from the shortest lag up whoever computes it. The counts cover a last partial block, fewer
// rows than one block, and workers that find no block left.
TEST_F(Convolution, WorkersGiveTheColumnsOfOneBitForBit) {
  for (const int NT : {2, 9, 17, 18, 1000}) {
    leakyFiniteModel(model, params, NT);
    run(1);
    static ResultColumns one;
    one = columns;
    for (const int workers : {2, 3, 8, 64}) {
      fillSentinels();
      run(workers);
      EXPECT_TRUE(sameColumns(columns, one, 1, NT)) << NT << " steps, " << workers << " workers";
      EXPECT_EQ(columns.H[NT + 1], SENTINEL);
    }
  }
}

// Row k is the same whatever the number of steps after it: the first 1000 rows of a run of
// 5000 steps are those of the run of the first 1000 steps alone.
TEST_F(Convolution, ARowDoesNotDependOnTheStepsAfterIt) {
  leakyFiniteModel(model, params, 5000);
  run(8);
  static ResultColumns longRun;
  longRun = columns;
  model.NT = 1000;
  fillSentinels();
  run(1);
  EXPECT_TRUE(sameColumns(columns, longRun, 1, 1000));
}

// The blocked kernel, with two doubles a vector and with four, gives the sums of the plain loop
// one row after the other, bit for bit, for whole blocks and for the rows past them.
TEST_F(Convolution, BlockedSumsAreThoseOfThePlainLoop) {
  const int NT = 1000;
  leakyFiniteModel(model, params, NT);
  run();
  static double plainSA[MAX_STRESS_STEPS + 1];
  static double plainSB[MAX_STRESS_STEPS + 1];
  for (int k = 2; k <= NT; ++k) {
    double sa = 0.0, sb = 0.0;
    for (int j = 1; j <= k - 1; ++j) {
      sa = sa + work.HRATE[k + 1 - j] * work.hR[j];
      sb = sb + work.QRATE[k + 1 - j] * work.qR[j];
    }
    plainSA[k] = sa;
    plainSB[k] = sb;
  }
  for (const bool wide : {false, true}) {
    for (const auto& [first, last] : {std::pair{2, NT}, std::pair{5, 77}, std::pair{900, 910}}) {
      static double SA[MAX_STRESS_STEPS + 1];
      static double SB[MAX_STRESS_STEPS + 1];
      superposeRows(work, first, last, SA, SB, wide);
      for (int k = first; k <= last; ++k) {
        ASSERT_TRUE(sameBits(SA[k], plainSA[k]) && sameBits(SB[k], plainSB[k]))
            << "row " << k << (wide ? ", wide" : ", narrow");
      }
    }
  }
}

// The shipped examples and anything of that size run on the calling thread alone, and so do a
// thousand steps of any aquifer; three thousand of a leaky aquifer of finite width (terms seven
// times as costly) take more threads than those of a confined aquifer of infinite width; a year
// of hourly steps takes every core offered.
TEST(ConvolutionWorkers, AThreadStartsWhereTheWorkPaysForIt) {
  static InputModel m;
  const auto workers = [](int NT, int NS, int IAQ, int IXL, int jobs) {
    m.NT = NT;
    m.NS = NS;
    m.IAQ = IAQ;
    m.IXL = IXL;
    return convolutionWorkers(m, jobs);
  };
  EXPECT_EQ(workers(0, 16, 3, 1, 15), 1);
  EXPECT_EQ(workers(1, 16, 3, 1, 15), 1);
  EXPECT_EQ(workers(1000, 20, 0, 0, 15), 1);
  EXPECT_EQ(workers(1000, 20, 3, 1, 15), 1);
  EXPECT_EQ(workers(3000, 20, 0, 0, 15), 2);
  EXPECT_EQ(workers(3000, 20, 3, 1, 15), 4);
  EXPECT_EQ(workers(3000, 20, 3, 1, 1), 1);
  EXPECT_EQ(workers(8760, 16, 0, 0, 15), 15);
  EXPECT_EQ(workers(100000, 16, 0, 0, 1), 1);
  EXPECT_EQ(workers(100000, 16, 0, 0, 0), 1);
  EXPECT_EQ(workers(100000, 16, 0, 0, 100000), MAX_CONVOLUTION_WORKERS);
}

}  // namespace
}  // namespace kaven
