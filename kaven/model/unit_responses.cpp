// Stehfest weights and the Laplace-domain unit step responses of the stream-aquifer system.

#include "kaven/model/unit_responses.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kaven {

namespace {

// The inversion constant of the Stehfest formula.
constexpr double LN2 = 0.6931471805599453;

// exp(-708.0) is about 3.3e-308, the smallest decay factor kept above zero: a well far out in
// the aquifer still sees a tiny positive factor rather than an underflow.
constexpr double MAX_DECAY_ARGUMENT = 708.0;

constexpr int MAX_HALF_TERMS = MAX_STEHFEST_TERMS / 2;

// K^NH, at most MAX_HALF_TERMS^MAX_HALF_TERMS, is formed in 64-bit integers and must be exact
// as a double: below 2^53.
constexpr bool powerIsExact() {
  std::int64_t power = 1;
  for (int n = 0; n < MAX_HALF_TERMS; ++n) power *= MAX_HALF_TERMS;
  return power < (std::int64_t{1} << 53);
}
static_assert(powerIsExact(), "the widest K^NH of the weight table must be exact as a double");

}  // namespace

void stehfestWeights(int NS, StehfestWeights& weights) {
  if (NS < 1 || NS > MAX_STEHFEST_TERMS) return;

  // Factorials as doubles, G[I] = I!. Where a 0! or 1! stands in a product (K = 1, K = NH,
  // 2K = I, K = I), G[0] = G[1] = 1.0 multiplies exactly: the products are those without it.
  double G[MAX_STEHFEST_TERMS + 1];
  G[0] = 1.0;
  G[1] = 1.0;
  for (int I = 2; I <= NS; ++I) G[I] = static_cast<double>(I) * G[I - 1];

  const int NH = NS / 2;

  // A[K] = K^NH (2K)! / ((NH-K)! K! (K-1)!), the coefficients shared by all weights.
  double A[MAX_HALF_TERMS + 1] = {};
  for (int K = 1; K <= NH; ++K) {
    // K^NH reaches 10^10 at NS = 20, beyond 32 bits: formed exactly in 64-bit integers, and
    // exact again as a double (below 2^53).
    std::int64_t power = 1;
    for (int n = 0; n < NH; ++n) power *= K;
    const double KNH = static_cast<double>(power);
    A[K] = (KNH * G[2 * K]) / ((G[NH - K] * G[K]) * G[K - 1]);
  }

  // The weights alternate in sign, starting with -1 for an even NH and +1 for an odd one.
  double SN = static_cast<double>(2 * (NH % 2) - 1);
  for (int I = 1; I <= NS; ++I) {
    const int K1 = (I + 1) / 2;
    const int K2 = I < NH ? I : NH;
    double S = 0.0;
    for (int K = K1; K <= K2; ++K) S = S + A[K] / (G[I - K] * G[2 * K - I]);
    weights.V[I] = SN * S;
    SN = -SN;
  }
}

void unitResponses(double tD, const InputModel& model, const DimensionlessParameters& params,
                   const StehfestWeights& weights, double& head, double& seepage) {
  const int NS = model.NS;
  if (NS < 1) {
    head = 0.0;
    seepage = 0.0;
    return;
  }
  if (NS > MAX_STEHFEST_TERMS) {
    head = std::numeric_limits<double>::quiet_NaN();
    seepage = std::numeric_limits<double>::quiet_NaN();
    return;
  }

  const double* V = weights.V;
  const double XD = params.XD;
  const double W = params.XLLD;  // aquifer width, in stream half widths
  const double c = params.XAAD;  // streambank leakance, in stream half widths

  double SH = 0.0;
  double SQ = 0.0;
  for (int i = 1; i <= NS; ++i) {
    const double p = (static_cast<double>(i) * LN2) / tD;

    // Leakage through the aquitard, by aquifer type; zero for a confined aquifer, whose
    // aquitard parameters are not read.
    double L = 0.0;
    if (model.IAQ >= 1) {
      const double GG = params.GAMMA1 * params.GAMMA1;
      const double u = std::sqrt((params.SIGMA1 * p) / GG);
      if (model.IAQ == 1) {
        L = (GG * u) / std::tanh(u);
      } else if (model.IAQ == 2) {
        L = (GG * u) * std::tanh(u);
      } else {
        // Written the long way, in the order the printed results depend on.
        const double t = std::tanh(u);
        L = ((GG * u) * ((t * GG) * u + p / params.SIGMAP)) / (GG * u + (t * p) / params.SIGMAP);
      }
    }

    const double q = std::sqrt(p + L);

    // Far-boundary factor E, streambank denominator D and bank gradient F. The finite width
    // keeps the exponential forms: e1 and e2 are not limited.
    double E = 1.0;
    double D = 0.0;
    double F = 0.0;
    if (model.IXL == 1) {
      const double e1 = std::exp(-2.0 * q * (W - XD));
      const double e2 = std::exp(-2.0 * q * (W - 1.0));
      E = (1.0 + e1) / (1.0 + e2);
      D = p * (1.0 + c * q * std::tanh(q * (W - 1.0)));
      F = -q * (1.0 - e2) / ((1.0 + e2) * D);
    } else {
      D = p * (1.0 + c * q);
      F = -q / D;
    }

    // Decay from the streambank to the well; capped above, not below (XD < 1 gives a < 0).
    double a = q * (XD - 1.0);
    if (a > MAX_DECAY_ARGUMENT) a = MAX_DECAY_ARGUMENT;

    SH = SH + (std::exp(-a) * E / D) * V[i];
    SQ = SQ + V[i] * F;
  }
  head = (SH * LN2) / tD;
  seepage = (SQ * LN2) / tD;
}

}  // namespace kaven
