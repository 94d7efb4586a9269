// Sensitivities of the head unit response by forward-mode differentiation of the Laplace-domain
// head transform. Each Stehfest term is a transform value at p_i = i ln2 / tD; carrying the
// derivatives through p_i, the dimensionless parameters and the transform, and summing them with
// the same weights, gives the exact derivative of the inverted response. A difference quotient
// of the inverted response would not serve: the weights alternate in sign and reach 1e9 at
// NS = 16, so the rounding of each inversion swamps a small step.

#include "kaven/model/unit_sensitivities.h"

#include <ceres/jet.h>

namespace kaven {
namespace {

using Dual = ceres::Jet<double, SENSITIVITY_PARAMETERS>;

constexpr double LN2 = 0.6931471805599453;
constexpr double MAX_DECAY_ARGUMENT = 708.0;

// A property as a dual number seeded with d P / d ln P = P.
Dual seeded(double value, int n) {
  Dual d(value);
  d.v[n] = value;
  return d;
}

}  // namespace

void headSensitivities(int j, double X, const InputModel& m, const StehfestWeights& weights,
                       double& head, double (&dHead)[SENSITIVITY_PARAMETERS]) {
  const Dual AK = seeded(m.AK, SENS_AK);
  const Dual AS = seeded(m.AS, SENS_AS);
  const Dual XAA = seeded(m.XAA, SENS_XAA);
  const Dual AKT = seeded(m.AKT, SENS_AKT);
  const Dual AST = seeded(m.AST, SENS_AST);
  const Dual ABT = seeded(m.ABT, SENS_ABT);
  const Dual ASYT = seeded(m.ASYT, SENS_ASYT);

  // The dimensionless time of the lag and the dimensionless parameters, as the driver forms them.
  const Dual tD = (AK * (m.DELT * static_cast<double>(j))) / (AS * (m.XZERO * m.XZERO));
  const double XD = X / m.XZERO;
  const double W = (m.IXL == 1) ? m.XLL / m.XZERO : 0.0;
  const Dual c = (m.IXA == 1) ? XAA / m.XZERO : Dual(0.0);
  Dual GG(0.0);
  Dual SIGMA1(0.0);
  Dual SIGMAP(0.0);
  if (m.IAQ >= 1) {
    const Dual GAMMA1 = (m.XZERO / ABT) * sqrt((AKT * ABT) / (AK * m.AB));
    GG = GAMMA1 * GAMMA1;
    SIGMA1 = (ABT * AST) / (AS * m.AB);
    if (m.IAQ == 3) SIGMAP = (AS * m.AB) / ASYT;
  }

  Dual SH(0.0);
  for (int i = 1; i <= m.NS; ++i) {
    const Dual p = (static_cast<double>(i) * LN2) / tD;
    // Leakage through the aquitard, by aquifer type.
    Dual L(0.0);
    if (m.IAQ >= 1) {
      const Dual u = sqrt((SIGMA1 * p) / GG);
      if (m.IAQ == 1) {
        L = (GG * u) / tanh(u);
      } else if (m.IAQ == 2) {
        L = (GG * u) * tanh(u);
      } else {
        const Dual t = tanh(u);
        L = ((GG * u) * ((t * GG) * u + p / SIGMAP)) / (GG * u + (t * p) / SIGMAP);
      }
    }
    const Dual q = sqrt(p + L);
    Dual E(1.0);
    Dual D;
    if (m.IXL == 1) {
      const Dual e1 = exp(-2.0 * q * (W - XD));
      const Dual e2 = exp(-2.0 * q * (W - 1.0));
      E = (1.0 + e1) / (1.0 + e2);
      D = p * (1.0 + c * q * tanh(q * (W - 1.0)));
    } else {
      D = p * (1.0 + c * q);
    }
    // Beyond the cap the decay factor is a constant: its derivative is zero.
    Dual a = q * (XD - 1.0);
    if (a.a > MAX_DECAY_ARGUMENT) a = Dual(MAX_DECAY_ARGUMENT);
    SH = SH + (exp(-a) * E / D) * weights.V[i];
  }
  const Dual h = (SH * LN2) / tD;
  head = h.a;
  for (int n = 0; n < SENSITIVITY_PARAMETERS; ++n) dHead[n] = h.v[n];
}

}  // namespace kaven
