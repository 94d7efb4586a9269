// kaven's unit step responses measured against the closed forms: each check's grid, its worst
// error and its limit, in one place. Used by the kaven unit tests and the validation program.
#pragma once

#include <algorithm>
#include <cmath>

#include "kaven/model/model.h"
#include "kaven/model/unit_responses.h"
#include "reference/closed_forms.h"

namespace response_checks {

// A model holding only what the unit responses read, and its weights.
struct Probe {
  kaven::InputModel model{};
  kaven::DimensionlessParameters params{};
  kaven::StehfestWeights weights{};
};

inline void useTerms(Probe& probe, int NS) {
  probe.model.NS = NS;
  probe.weights = kaven::StehfestWeights{};
  kaven::stehfestWeights(NS, probe.weights);
}

inline void respond(const Probe& probe, double tD, double& head, double& seepage) {
  kaven::unitResponses(tD, probe.model, probe.params, probe.weights, head, seepage);
}

// The worst errors of one check: the head's absolute error (dimensionless head) and the
// seepage's, relative or absolute as the check says.
struct Errors {
  double head = 0.0;
  double seepage = 0.0;
};

// Limits of a check at one number of terms, about three times the errors measured there.
struct Limit {
  int NS;
  double head;
  double seepage;
};

// Confined, semi-infinite, no streambank, over closed_forms::CONFINED_DISTANCES at one time:
// absolute head error, relative seepage error. Sets the probe to that aquifer.
inline Errors confinedErrorsAt(Probe& probe, double tD) {
  probe.model.IAQ = 0;
  probe.model.IXL = 0;
  probe.params.XAAD = 0.0;
  Errors worst;
  for (double XD : closed_forms::CONFINED_DISTANCES) {
    probe.params.XD = XD;
    double head = 0.0, seepage = 0.0;
    respond(probe, tD, head, seepage);
    const double exactSeepage = closed_forms::confinedSeepage(tD);
    worst.head = std::max(worst.head, std::fabs(head - closed_forms::confinedHead(XD, tD)));
    worst.seepage =
        std::max(worst.seepage, std::fabs(seepage - exactSeepage) / std::fabs(exactSeepage));
  }
  return worst;
}

// ... and the worst of those over closed_forms::CONFINED_TIMES, with NS terms; the limits are
// closed_forms::CONFINED_LIMITS.
inline Errors confinedErrors(Probe& probe, int NS) {
  useTerms(probe, NS);
  Errors worst;
  for (double tD : closed_forms::CONFINED_TIMES) {
    const Errors at = confinedErrorsAt(probe, tD);
    worst.head = std::max(worst.head, at.head);
    worst.seepage = std::max(worst.seepage, at.seepage);
  }
  return worst;
}

// Finite strip between the stream (x = 0, stage 1) and a no-flow boundary (x = L = XLLD-1),
// against its Fourier series, x = XD-1, the well at the boundary itself (XD = XLLD) included.
// Seepage errors are taken times L, as it scales with 1/L, and absolute.
inline constexpr Limit STRIP_LIMITS[] = {
    {12, 4e-4, 6e-4},     // measured: head 1.3e-4, seepage*L 2.1e-4
    {16, 2.5e-5, 4e-5}};  // measured: head 7.4e-6, seepage*L 1.3e-5

inline Errors stripErrors(Probe& probe, int NS) {
  useTerms(probe, NS);
  probe.model.IAQ = 0;
  probe.model.IXL = 1;
  probe.params.XAAD = 0.0;
  Errors worst;
  for (double W : {2.0, 5.0}) {
    const double L = W - 1.0;
    probe.params.XLLD = W;
    for (double fraction : {0.0, 0.5, 1.0}) {
      const double x = fraction * L;
      probe.params.XD = 1.0 + x;
      for (double tOverL2 : {0.05, 0.2, 1.0, 5.0}) {
        const double tD = tOverL2 * L * L;
        double head = 0.0, seepage = 0.0;
        respond(probe, tD, head, seepage);
        double exactHead = 0.0, exactSeepageTimesL = 0.0;
        closed_forms::stripSeries(x, L, tD, exactHead, exactSeepageTimesL);
        worst.head = std::max(worst.head, std::fabs(head - exactHead));
        worst.seepage = std::max(worst.seepage, std::fabs(seepage * L - exactSeepageTimesL));
      }
    }
  }
  return worst;
}

// A strip of width W behaves as the semi-infinite aquifer until the pulse reaches its far side:
// the largest difference of head or seepage between the two, the well at XD = 3, at tD = 0.1,
// 1 and 10 (12 terms).
inline constexpr int WIDE_STRIP_TERMS = 12;
inline constexpr double WIDE_STRIP_WIDTH = 40.0;      // the far side 37 half widths beyond the well
inline constexpr double WIDE_STRIP_GAP_LIMIT = 1e-9;  // measured 1.6e-11

inline double semiInfiniteGap(Probe& probe, double W) {
  useTerms(probe, WIDE_STRIP_TERMS);
  probe.model.IAQ = 0;
  probe.params.XAAD = 0.0;
  probe.params.XD = 3.0;
  probe.params.XLLD = W;
  double gap = 0.0;
  for (double tD : {0.1, 1.0, 10.0}) {
    double h0 = 0.0, s0 = 0.0, h1 = 0.0, s1 = 0.0;
    probe.model.IXL = 0;
    respond(probe, tD, h0, s0);
    probe.model.IXL = 1;
    respond(probe, tD, h1, s1);
    gap = std::max({gap, std::fabs(h1 - h0), std::fabs(s1 - s0)});
  }
  return gap;
}

// At late time, tD = 400 W^2, the whole strip stands at the stage with no more inflow: the
// larger of |head - 1| and |seepage|, the well at XD = 3 (12 terms).
inline constexpr double LATE_TIME_LIMIT = 1e-6;  // measured 4.2e-10 at W = 5 and 40

inline double lateTimeError(Probe& probe, double W) {
  useTerms(probe, WIDE_STRIP_TERMS);
  probe.model.IAQ = 0;
  probe.model.IXL = 1;
  probe.params.XAAD = 0.0;
  probe.params.XD = 3.0;
  probe.params.XLLD = W;
  double head = 0.0, seepage = 0.0;
  respond(probe, 400.0 * W * W, head, seepage);
  return std::max(std::fabs(head - 1.0), std::fabs(seepage));
}

// Semipervious streambank of leakance c in the semi-infinite confined aquifer, against the
// radiation-boundary solution: the worst absolute head error over c, XD and tD (no seepage
// limit: the closed form gives the head only).
inline constexpr Limit STREAMBANK_LIMITS[] = {{12, 1e-4, 0.0},   // measured 2.7e-5
                                              {16, 1e-4, 0.0}};  // measured 2.2e-6
inline constexpr double STREAMBANK_LEAKANCES[] = {0.5, 1.0, 4.0};
inline constexpr double STREAMBANK_DISTANCES[] = {1.0, 2.0, 4.0};
inline constexpr double STREAMBANK_TIMES[] = {0.1, 1.0, 10.0, 100.0};

inline double streambankError(Probe& probe, int NS) {
  useTerms(probe, NS);
  probe.model.IAQ = 0;
  probe.model.IXL = 0;
  double worst = 0.0;
  for (double c : STREAMBANK_LEAKANCES) {
    for (double XD : STREAMBANK_DISTANCES) {
      for (double tD : STREAMBANK_TIMES) {
        probe.params.XD = XD;
        probe.params.XAAD = c;
        double head = 0.0, seepage = 0.0;
        respond(probe, tD, head, seepage);
        worst = std::max(worst, std::fabs(head - closed_forms::streambankHead(XD, tD, c)));
      }
    }
  }
  return worst;
}

// A streambank of vanishing leakance is no streambank: c = 1e-6 against c = 0, the well at
// XD = 2, at tD = 0.1, 1 and 10 (12 terms), in the aquifer extent the probe holds (IXL, XLLD):
// the larger of the absolute head difference and the relative seepage difference.
inline constexpr double THIN_STREAMBANK_LIMIT = 1e-5;  // measured 4.4e-7

inline double thinStreambankGap(Probe& probe) {
  useTerms(probe, 12);
  probe.model.IAQ = 0;
  probe.params.XD = 2.0;
  double gap = 0.0;
  for (double tD : {0.1, 1.0, 10.0}) {
    double h0 = 0.0, s0 = 0.0, h1 = 0.0, s1 = 0.0;
    probe.params.XAAD = 0.0;
    respond(probe, tD, h0, s0);
    probe.params.XAAD = 1e-6;
    respond(probe, tD, h1, s1);
    gap = std::max({gap, std::fabs(h1 - h0), std::fabs(s1 - s0) / std::fabs(s0)});
  }
  probe.params.XAAD = 0.0;
  return gap;
}

// Leaky aquifer under an aquitard with a constant head above (IAQ 1): at late time (p -> 0,
// u -> 0, L -> GAMMA1^2) the head settles at exp(-GAMMA1 (XD-1)) and the seepage at -GAMMA1.
// The worst absolute error of either over GAMMA1 = 0.1, 0.5 and 2 at tD = 1e4 / GAMMA1^2, the
// well at XD = 3 (12 terms).
inline constexpr double LEAKY_STEADY_LIMIT = 1e-8;  // measured 6.0e-11

inline double leakySteadyError(Probe& probe) {
  useTerms(probe, 12);
  probe.model.IAQ = 1;
  probe.model.IXL = 0;
  probe.params.XAAD = 0.0;
  probe.params.XD = 3.0;
  probe.params.SIGMA1 = 0.5;
  double worst = 0.0;
  for (double G : {0.1, 0.5, 2.0}) {
    probe.params.GAMMA1 = G;
    double head = 0.0, seepage = 0.0;
    respond(probe, 1e4 / (G * G), head, seepage);
    worst = std::max({worst, std::fabs(head - closed_forms::leakySteadyHead(G, probe.params.XD)),
                      std::fabs(seepage - closed_forms::leakySteadySeepage(G))});
  }
  probe.model.IAQ = 0;
  return worst;
}

}  // namespace response_checks
