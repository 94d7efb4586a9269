// Stehfest weights and the unit step responses of the stream-aquifer system, the transforms
// inverted in double arithmetic.

#include "kaven/model/unit_responses.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kaven/model/head_transform.h"

namespace kaven {

namespace {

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

  const transform::Dimensionless<double> d{
      tD, params.XD, params.XLLD, params.XAAD, params.GAMMA1, params.SIGMA1, params.SIGMAP};
  transform::invert<true>(model.IAQ, model.IXL, NS, weights.V, d, head, seepage);
}

void unitResponsesKept(double tD, const InputModel& model, const DimensionlessParameters& params,
                       const StehfestWeights& weights, const KeptTerms* half, KeptTerms& kept,
                       double& head, double& seepage) {
  const int NS = model.NS;
  kept.count = 0;
  if (NS < 1 || NS > MAX_STEHFEST_TERMS) {
    unitResponses(tD, model, params, weights, head, seepage);
    return;
  }
  const transform::Dimensionless<double> d{
      tD, params.XD, params.XLLD, params.XAAD, params.GAMMA1, params.SIGMA1, params.SIGMAP};
  const int halfCount = half == nullptr ? 0 : half->count;
  const int keep = NS / 2;
  transform::sumTerms<true>(
      NS, weights.V, tD, 1,
      [&](int i, double p, double* headTerm, double& seepageTerm) {
        const int h = i / 2;
        if (i % 2 == 0 && h <= halfCount &&
            std::bit_cast<std::uint64_t>(half->p[h]) == std::bit_cast<std::uint64_t>(p)) {
          headTerm[0] = half->head[h];
          seepageTerm = half->seepage[h];
        } else {
          transform::termValues<true>(model.IAQ, model.IXL, p, d, &d.XD, 1, headTerm, seepageTerm);
        }
        if (i <= keep) {
          kept.p[i] = p;
          kept.head[i] = headTerm[0];
          kept.seepage[i] = seepageTerm;
        }
      },
      &head, seepage);
  kept.count = keep;
}

double unitHeadResponse(double tD, const InputModel& model, const DimensionlessParameters& params,
                        const StehfestWeights& weights) {
  const int NS = model.NS;
  if (NS < 1) return 0.0;
  if (NS > MAX_STEHFEST_TERMS) return std::numeric_limits<double>::quiet_NaN();
  const transform::Dimensionless<double> d{
      tD, params.XD, params.XLLD, params.XAAD, params.GAMMA1, params.SIGMA1, params.SIGMAP};
  double head = 0.0;
  double unused = 0.0;
  transform::invert<false>(model.IAQ, model.IXL, NS, weights.V, d, head, unused);
  return head;
}

void unitHeadResponses(double tD, const InputModel& model, const DimensionlessParameters& params,
                       const StehfestWeights& weights, const double* XD, int wells, double* heads) {
  const int NS = model.NS;
  if (NS < 1 || NS > MAX_STEHFEST_TERMS) {
    const double value = NS < 1 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    for (int w = 0; w < wells; ++w) heads[w] = value;
    return;
  }
  const transform::Dimensionless<double> d{
      tD, params.XD, params.XLLD, params.XAAD, params.GAMMA1, params.SIGMA1, params.SIGMAP};
  double unused = 0.0;
  for (int first = 0; first < wells; first += transform::WELLS_AT_ONCE) {
    const int count = std::min(transform::WELLS_AT_ONCE, wells - first);
    transform::invertWells<false>(model.IAQ, model.IXL, NS, weights.V, d, XD + first, count,
                                  heads + first, unused);
  }
}

}  // namespace kaven
