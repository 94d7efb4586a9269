// The Laplace-domain head and seepage transforms of the stream-aquifer system and their Stehfest
// inversion, written once on the scalar type: double for the runs (unit_responses.cpp) and a
// forward-mode dual number for the fit's sensitivities (unit_sensitivities.cpp). The operations
// stand in the order the printed results depend on; a dual number carries its derivatives
// through the same operations, so the two can no longer drift apart.
#pragma once

#include <cmath>

namespace kaven::transform {

// The inversion constant of the Stehfest formula.
inline constexpr double LN2 = 0.6931471805599453;

// exp(-708.0) is about 3.3e-308, the smallest decay factor kept above zero: a well far out in
// the aquifer still sees a tiny positive factor rather than an underflow. Beyond the cap the
// factor is a constant, so a dual number's derivative of it is zero.
inline constexpr double MAX_DECAY_ARGUMENT = 708.0;

// The dimensionless quantities the transform reads, as the scalar. XD and W do not move in a
// fit (the well's place and the aquifer's width in half widths) and stay plain doubles.
template <typename T>
struct Dimensionless {
  T tD;       // time since the step
  double XD;  // distance to the well, in stream half widths
  double W;   // aquifer width, in stream half widths (read when IXL = 1)
  T c;        // streambank leakance, in stream half widths
  T GAMMA1;   // aquitard to aquifer conductivity ratio (read when IAQ >= 1)
  T SIGMA1;   // aquitard to aquifer storativity ratio (read when IAQ >= 1)
  T SIGMAP;   // aquifer storativity to aquitard specific yield (read when IAQ = 3)
};

// The most wells whose heads one call of invertWells forms side by side.
inline constexpr int WELLS_AT_ONCE = 8;

// One Stehfest term's transform values at p: the head's exp(-a) E / D at the wells
// XD[0..wells-1] (1 <= wells <= WELLS_AT_ONCE) and, when SEEPAGE, the bank gradient F, which
// does not depend on the well. They depend on p and the fixed quantities alone (not on tD or
// the term's place in the sum), so two terms with the same p have the same bits. The terms that
// do not depend on the well (the leakage, q, e2, D, F) are formed once and each well's by its
// own operations, so each head has the bits it has alone; nor do the head's operations depend
// on whether the seepage is formed.
template <bool SEEPAGE, typename T>
void termValues(int IAQ, int IXL, const T& p, const Dimensionless<T>& d, const double* XD,
                int wells, T* headTerm, T& seepageTerm) {
  using std::exp;
  using std::sqrt;
  using std::tanh;
  const double W = d.W;
  const T& c = d.c;

  // Leakage through the aquitard, by aquifer type; zero for a confined aquifer, whose
  // aquitard parameters are not read.
  T L(0.0);
  if (IAQ >= 1) {
    const T GG = d.GAMMA1 * d.GAMMA1;
    const T u = sqrt((d.SIGMA1 * p) / GG);
    if (IAQ == 1) {
      L = (GG * u) / tanh(u);
    } else if (IAQ == 2) {
      L = (GG * u) * tanh(u);
    } else {
      // Written the long way, in the order the printed results depend on.
      const T t = tanh(u);
      L = ((GG * u) * ((t * GG) * u + p / d.SIGMAP)) / (GG * u + (t * p) / d.SIGMAP);
    }
  }

  const T q = sqrt(p + L);

  // Streambank denominator D and bank gradient F; with the far boundary's e2. The finite
  // width keeps the exponential forms: e1 and e2 are not limited.
  T e2(0.0);
  T D(0.0);
  if (IXL == 1) {
    e2 = exp(-2.0 * q * (W - 1.0));
    D = p * (1.0 + c * q * tanh(q * (W - 1.0)));
    if constexpr (SEEPAGE) seepageTerm = -q * (1.0 - e2) / ((1.0 + e2) * D);
  } else {
    D = p * (1.0 + c * q);
    if constexpr (SEEPAGE) seepageTerm = -q / D;
  }

  for (int w = 0; w < wells; ++w) {
    // The far-boundary factor E at the well.
    T E(1.0);
    if (IXL == 1) {
      const T e1 = exp(-2.0 * q * (W - XD[w]));
      E = (1.0 + e1) / (1.0 + e2);
    }
    // Decay from the streambank to the well; capped above, not below (XD < 1 gives a < 0).
    T a = q * (XD[w] - 1.0);
    if (a > MAX_DECAY_ARGUMENT) a = T(MAX_DECAY_ARGUMENT);
    headTerm[w] = exp(-a) * E / D;
  }
}

// The Stehfest sums of the head responses at `wells` wells (1 <= wells <= WELLS_AT_ONCE) and,
// when SEEPAGE, of the seepage response, with the weights V[1..NS] (1 <= NS, the caller has
// checked the bound): terms(i, p, headTerm, seepageTerm) gives term i's values at
// p = i ln2 / tD, and the sums add them in the order of i.
template <bool SEEPAGE, typename T, typename Terms>
void sumTerms(int NS, const double* V, const T& tD, int wells, Terms&& terms, T* head, T& seepage) {
  T SH[WELLS_AT_ONCE];
  for (int w = 0; w < wells; ++w) SH[w] = T(0.0);
  T SQ(0.0);
  for (int i = 1; i <= NS; ++i) {
    const T p = (static_cast<double>(i) * LN2) / tD;
    T headTerm[WELLS_AT_ONCE];
    T F(0.0);
    terms(i, p, headTerm, F);
    for (int w = 0; w < wells; ++w) SH[w] = SH[w] + headTerm[w] * V[i];
    if constexpr (SEEPAGE) SQ = SQ + V[i] * F;
  }
  for (int w = 0; w < wells; ++w) head[w] = (SH[w] * LN2) / tD;
  if constexpr (SEEPAGE) seepage = (SQ * LN2) / tD;
}

// The head responses at the wells XD[0..wells-1] (1 <= wells <= WELLS_AT_ONCE) and, when
// SEEPAGE, the seepage response, inverted with the weights V[1..NS] (1 <= NS).
template <bool SEEPAGE, typename T>
void invertWells(int IAQ, int IXL, int NS, const double* V, const Dimensionless<T>& d,
                 const double* XD, int wells, T* head, T& seepage) {
  sumTerms<SEEPAGE>(
      NS, V, d.tD, wells,
      [&](int, const T& p, T* headTerm, T& seepageTerm) {
        termValues<SEEPAGE>(IAQ, IXL, p, d, XD, wells, headTerm, seepageTerm);
      },
      head, seepage);
}

// The head response at the well d.XD and, when SEEPAGE, the seepage response.
template <bool SEEPAGE, typename T>
void invert(int IAQ, int IXL, int NS, const double* V, const Dimensionless<T>& d, T& head,
            T& seepage) {
  invertWells<SEEPAGE>(IAQ, IXL, NS, V, d, &d.XD, 1, &head, seepage);
}

}  // namespace kaven::transform
