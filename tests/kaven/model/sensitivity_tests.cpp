// The head transform's derivatives (dual numbers) against central differences of its values
// (double arithmetic): one transform serves both, so every parameter's derivative must be the
// slope of the values in that parameter's logarithm, for each leaky aquifer type.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/model/unit_sensitivities.h"
#include "kaven/run/run_driver.h"

namespace kaven {
namespace {

constexpr const char* NAMES[SENSITIVITY_PARAMETERS] = {"AK",  "AS",  "XAA", "AKT",
                                                       "AST", "ABT", "ASYT"};

double& property(InputModel& m, int n) {
  double* fields[SENSITIVITY_PARAMETERS] = {&m.AK, &m.AS, &m.XAA, &m.AKT, &m.AST, &m.ABT, &m.ASYT};
  return *fields[n];
}

// A metric aquifer under an aquitard beside a silted stream 20 m wide, hourly steps; the well
// 50 m out. Every one of the seven properties moves the head of a leaky aquifer with a water
// table above (IAQ = 3); IAQ = 1 and 2 ignore ASYT.
std::unique_ptr<InputModel> leakyDeck(int IAQ, int IXL) {
  auto m = std::make_unique<InputModel>();
  m->DELT = 1.0 / 24.0;
  m->IXL = IXL;
  m->IAQ = IAQ;
  m->IXA = 1;
  m->XZERO = 10.0;
  m->XLL = 400.0;
  m->XAA = 20.0;
  m->XSTREAM = 1000.0;
  m->AK = 1.0;
  m->AS = 1e-3;
  m->AB = 10.0;
  m->AKT = 0.05;
  m->AST = 1e-3;
  m->ABT = 2.0;
  m->ASYT = 0.02;
  m->X = 50.0;
  return m;
}

// The deck run's head response at lag j, in double arithmetic.
double runHead(const InputModel& m, const StehfestWeights& w, int j) {
  DimensionlessParameters p;
  deriveParameters(m, p);
  return unitHeadResponse(lagTime(m, j), m, p, w);
}

// d runHead / d ln P_n by a central difference of `step` in ln P_n.
double logSlope(InputModel& m, const StehfestWeights& w, int j, int n, double step) {
  double& P = property(m, n);
  const double P0 = P;
  P = P0 * std::exp(step);
  const double up = runHead(m, w, j);
  P = P0 * std::exp(-step);
  const double down = runHead(m, w, j);
  P = P0;
  return (up - down) / (2.0 * step);
}

struct Case {
  const char* what;
  int IAQ;
  int IXL;
};
constexpr Case CASES[] = {{"leaky, aquitard over a constant head (IAQ 1)", 1, 0},
                          {"leaky, aquitard over an impermeable bed (IAQ 2)", 2, 1},
                          {"leaky, aquitard under a water table (IAQ 3)", 3, 0},
                          {"IAQ 3 in an aquifer of finite width", 3, 1}};

// In the Laplace domain: one term with weight 1 is p * h(p) at p = ln2 / tD, a smooth function
// of the parameters without the inversion's cancellation, so a step of 1e-6 in the logarithm
// is good to well below 1e-6 of the derivative.
TEST(TransformDerivatives, EachParameterIsTheSlopeOfTheValuesInTheLaplaceDomain) {
  StehfestWeights one;
  one.V[1] = 1.0;
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    auto m = leakyDeck(c.IAQ, c.IXL);
    m->NS = 1;
    double largest[SENSITIVITY_PARAMETERS] = {};
    for (const int j : {1, 6, 48, 500}) {
      SCOPED_TRACE(j);
      double h = 0.0;
      double d[SENSITIVITY_PARAMETERS];
      headSensitivities(j, m->X, *m, one, h, d);
      const double value = runHead(*m, one, j);
      EXPECT_NEAR(h, value, 1e-13 * std::abs(value));
      for (int n = 0; n < SENSITIVITY_PARAMETERS; ++n) {
        SCOPED_TRACE(NAMES[n]);
        const double slope = logSlope(*m, one, j, n, 1e-6);
        // Relative to the derivative, or to a thousandth of the value where the derivative
        // is smaller (the difference's rounding is some 1e-10 of the value).
        EXPECT_NEAR(d[n], slope, 1e-6 * std::max(std::abs(slope), 1e-3 * std::abs(value)));
        largest[n] = std::max(largest[n], std::abs(d[n]) / std::abs(value));
      }
    }
    // Each parameter the aquifer type reads moves the head at some lag, so that each slot was
    // compared with something; ASYT only under a water table.
    for (int n = 0; n < SENSITIVITY_PARAMETERS; ++n) {
      SCOPED_TRACE(NAMES[n]);
      if (n == SENS_ASYT && c.IAQ != 3) {
        EXPECT_EQ(largest[n], 0.0);
      } else {
        EXPECT_GT(largest[n], 1e-3);
      }
    }
  }
}

// Inverted with the weights of 8 terms (up to some 1e3 in size), the derivative is still the
// slope of the inverted values: a step of 1e-5 rounds to some 1e-9 of the value.
TEST(TransformDerivatives, TheInvertedDerivativeAtEightTermsIsTheSlopeOfTheInvertedHead) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    auto m = leakyDeck(c.IAQ, c.IXL);
    m->NS = 8;
    StehfestWeights w;
    stehfestWeights(m->NS, w);
    for (const int j : {6, 48}) {
      SCOPED_TRACE(j);
      double h = 0.0;
      double d[SENSITIVITY_PARAMETERS];
      headSensitivities(j, m->X, *m, w, h, d);
      const double value = runHead(*m, w, j);
      for (int n = 0; n < SENSITIVITY_PARAMETERS; ++n) {
        SCOPED_TRACE(NAMES[n]);
        const double slope = logSlope(*m, w, j, n, 1e-5);
        EXPECT_NEAR(d[n], slope, 1e-4 * std::max(std::abs(slope), 1e-3 * std::abs(value)));
      }
    }
  }
}

// A subset of the parameters gets the same derivatives in its own order.
TEST(TransformDerivatives, ASubsetCarriesTheSameDerivatives) {
  auto m = leakyDeck(3, 1);
  m->NS = 16;
  StehfestWeights w;
  stehfestWeights(m->NS, w);
  double h = 0.0;
  double all[SENSITIVITY_PARAMETERS];
  headSensitivities(48, m->X, *m, w, h, all);
  const int some[] = {SENS_ASYT, SENS_XAA, SENS_AST};
  double d[3];
  double hs = 0.0;
  headSensitivities(48, m->X, *m, w, some, 3, hs, d);
  EXPECT_EQ(hs, h);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(d[n], all[some[n]]) << NAMES[some[n]];
}

}  // namespace
}  // namespace kaven
