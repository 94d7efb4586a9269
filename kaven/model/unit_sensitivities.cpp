// Sensitivities of the head unit response by forward-mode differentiation of the Laplace-domain
// head transform. Each Stehfest term is a transform value at p_i = i ln2 / tD; carrying the
// derivatives through p_i, the dimensionless parameters and the transform, and summing them with
// the same weights, gives the exact derivative of the inverted response. A difference quotient
// of the inverted response would not serve: the weights alternate in sign and reach 1e9 at
// NS = 16, so the rounding of each inversion swamps a small step.

#include "kaven/model/unit_sensitivities.h"

#include <ceres/jet.h>

#include <algorithm>
#include <utility>

#include "kaven/model/head_transform.h"

namespace kaven {
namespace {

// The head responses with N derivatives at the wells X[0..wells-1]: the properties listed carry
// d P / d ln P = P in their slot, the others are constants. head[w] (when given) and
// dHead[w * N + n].
template <int N>
void sensitivitiesOf(int j, const double* X, int wells, const InputModel& m,
                     const StehfestWeights& weights, const int* properties, double* head,
                     double* dHead) {
  using Dual = ceres::Jet<double, N>;
  Dual P[SENSITIVITY_PARAMETERS];
  for (int n = 0; n < SENSITIVITY_PARAMETERS; ++n) P[n] = Dual(propertyOf(m, n));
  for (int n = 0; n < N; ++n) P[properties[n]].v[n] = P[properties[n]].a;
  const Dual& AK = P[SENS_AK];
  const Dual& AS = P[SENS_AS];
  const Dual& AKT = P[SENS_AKT];
  const Dual& AST = P[SENS_AST];
  const Dual& ABT = P[SENS_ABT];

  // The dimensionless time of the lag and the dimensionless parameters, as the driver forms them.
  transform::Dimensionless<Dual> d;
  d.tD = (AK * (m.DELT * static_cast<double>(j))) / (AS * (m.XZERO * m.XZERO));
  d.XD = 0.0;  // each well's below
  d.W = (m.IXL == 1) ? m.XLL / m.XZERO : 0.0;
  d.c = (m.IXA == 1) ? P[SENS_XAA] / m.XZERO : Dual(0.0);
  d.GAMMA1 = Dual(0.0);
  d.SIGMA1 = Dual(0.0);
  d.SIGMAP = Dual(0.0);
  if (m.IAQ >= 1) {
    d.GAMMA1 = (m.XZERO / ABT) * sqrt((AKT * ABT) / (AK * m.AB));
    d.SIGMA1 = (ABT * AST) / (AS * m.AB);
    if (m.IAQ == 3) d.SIGMAP = (AS * m.AB) / P[SENS_ASYT];
  }
  for (int first = 0; first < wells; first += transform::WELLS_AT_ONCE) {
    const int count = std::min(transform::WELLS_AT_ONCE, wells - first);
    double XD[transform::WELLS_AT_ONCE];
    for (int w = 0; w < count; ++w) XD[w] = X[first + w] / m.XZERO;
    Dual h[transform::WELLS_AT_ONCE];
    Dual unused;
    transform::invertWells<false>(m.IAQ, m.IXL, m.NS, weights.V, d, XD, count, h, unused);
    for (int w = 0; w < count; ++w) {
      if (head != nullptr) head[first + w] = h[w].a;
      for (int n = 0; n < N; ++n) dHead[(first + w) * N + n] = h[w].v[n];
    }
  }
}

template <int... N>
void dispatch(std::integer_sequence<int, N...> /*counts*/, int count, int j, const double* X,
              int wells, const InputModel& m, const StehfestWeights& weights, const int* properties,
              double* head, double* dHead) {
  ((count == N + 1 ? sensitivitiesOf<N + 1>(j, X, wells, m, weights, properties, head, dHead)
                   : void()),
   ...);
}

}  // namespace

void headSensitivities(int j, double X, const InputModel& m, const StehfestWeights& weights,
                       const int* properties, int count, double& head, double* dHead) {
  dispatch(std::make_integer_sequence<int, SENSITIVITY_PARAMETERS>{}, count, j, &X, 1, m, weights,
           properties, &head, dHead);
}

void headSensitivities(int j, const double* X, int wells, const InputModel& m,
                       const StehfestWeights& weights, const int* properties, int count,
                       double* dHead) {
  dispatch(std::make_integer_sequence<int, SENSITIVITY_PARAMETERS>{}, count, j, X, wells, m,
           weights, properties, nullptr, dHead);
}

void headSensitivities(int j, double X, const InputModel& m, const StehfestWeights& weights,
                       double& head, double (&dHead)[SENSITIVITY_PARAMETERS]) {
  constexpr int ALL[SENSITIVITY_PARAMETERS] = {SENS_AK,  SENS_AS,  SENS_XAA, SENS_AKT,
                                               SENS_AST, SENS_ABT, SENS_ASYT};
  headSensitivities(j, X, m, weights, ALL, SENSITIVITY_PARAMETERS, head, dHead);
}

}  // namespace kaven
