// kaven's unit step responses against closed-form solutions: the confined semi-infinite aquifer
// for every number of Stehfest terms from 2 to 20, then the finite-width strip, the semipervious
// streambank and the leaky aquifer's steady state at the term counts users choose.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kaven/unit_responses.h"
#include "reference/closed_forms.h"
#include "tools/validation/validation_checks.h"

namespace validation {
namespace {

using kaven::DimensionlessParameters;
using kaven::InputModel;
using kaven::StehfestWeights;

// The stress tables make the model large: one for the whole run.
InputModel model{};
DimensionlessParameters params{};
StehfestWeights weights{};

void useTerms(int NS) {
  model.NS = NS;
  weights = StehfestWeights{};
  kaven::stehfestWeights(NS, weights);
}

void respond(double tD, double& head, double& seepage) {
  kaven::unitResponses(tD, model, params, weights, head, seepage);
}

// The test suite's grid of the confined step-response check.
constexpr const auto& STEP_TIMES = closed_forms::CONFINED_TIMES;
constexpr const auto& STEP_DISTANCES = closed_forms::CONFINED_DISTANCES;

// Confined, semi-infinite, no streambank: head erfc((XD-1)/(2 sqrt(tD))) and seepage
// -1/sqrt(pi tD). Largest absolute head error and relative seepage error over the distances, at
// one time.
void confinedStepErrors(double tD, double& headError, double& seepageError) {
  headError = 0.0;
  seepageError = 0.0;
  for (double XD : STEP_DISTANCES) {
    params.XD = XD;
    double head = 0.0, seepage = 0.0;
    respond(tD, head, seepage);
    const double exactHead = closed_forms::confinedHead(XD, tD);
    const double exactSeepage = closed_forms::confinedSeepage(tD);
    headError = std::max(headError, std::fabs(head - exactHead));
    seepageError =
        std::max(seepageError, std::fabs(seepage - exactSeepage) / std::fabs(exactSeepage));
  }
}

// The largest errors of confinedStepErrors over all the times, for one number of terms.
void confinedWorstErrors(int NS, double& headMax, double& seepageMax) {
  useTerms(NS);
  headMax = seepageMax = 0.0;
  for (double tD : STEP_TIMES) {
    double h = 0.0, q = 0.0;
    confinedStepErrors(tD, h, q);
    headMax = std::max(headMax, h);
    seepageMax = std::max(seepageMax, q);
  }
}

int stepResponses() {
  model.IAQ = 0;
  model.IXL = 0;
  params = DimensionlessParameters{};
  std::printf("# step NS max_head_error max_relative_seepage_error\n");
  double best[2] = {1.0, 1.0};
  int bestNS[2] = {0, 0};
  for (int NS = 2; NS <= kaven::MAX_STEHFEST_TERMS; ++NS) {
    double headMax = 0.0, seepageMax = 0.0;
    confinedWorstErrors(NS, headMax, seepageMax);
    std::printf("step %d %.2e %.2e\n", NS, headMax, seepageMax);
    if (headMax < best[0]) best[0] = headMax, bestNS[0] = NS;
    if (seepageMax < best[1]) best[1] = seepageMax, bestNS[1] = NS;
  }
  std::printf("# steptime NS tD max_head_error max_relative_seepage_error\n");
  for (int NS : {8, 12, 16, 20}) {
    useTerms(NS);
    for (double tD : STEP_TIMES) {
      double h = 0.0, q = 0.0;
      confinedStepErrors(tD, h, q);
      std::printf("steptime %d %g %.2e %.2e\n", NS, tD, h, q);
    }
  }
  std::printf("best head NS %d\nbest seepage NS %d\n", bestNS[0], bestNS[1]);
  int failures = 0;
  // The limits of the test suite's confined check: three times what was measured there.
  for (const closed_forms::ConfinedLimit& l : closed_forms::CONFINED_LIMITS) {
    double headMax = 0.0, seepageMax = 0.0;
    confinedWorstErrors(l.NS, headMax, seepageMax);
    char name[64];
    std::snprintf(name, sizeof name, "confined.head.NS%d", l.NS);
    failures += reportCheck(name, headMax, l.head, true);
    std::snprintf(name, sizeof name, "confined.seepage.NS%d", l.NS);
    failures += reportCheck(name, seepageMax, l.seepage, true);
  }
  return failures;
}

// Finite strip between the stream (stage 1) and a no-flow boundary at L = XLLD - 1, against its
// Fourier series, x = XD - 1. Seepage errors are taken times L, as it scales with 1/L.
void stripErrors(int NS, double& headError, double& seepageError) {
  useTerms(NS);
  headError = seepageError = 0.0;
  for (double W : {2.0, 5.0}) {
    const double L = W - 1.0;
    params.XLLD = W;
    for (double fraction : {0.0, 0.5, 1.0}) {
      const double x = fraction * L;
      params.XD = 1.0 + x;
      for (double tOverL2 : {0.05, 0.2, 1.0, 5.0}) {
        const double tD = tOverL2 * L * L;
        double head = 0.0, seepage = 0.0;
        respond(tD, head, seepage);
        double exactHead = 0.0, exactSeepageTimesL = 0.0;
        closed_forms::stripSeries(x, L, tD, exactHead, exactSeepageTimesL);
        headError = std::max(headError, std::fabs(head - exactHead));
        seepageError = std::max(seepageError, std::fabs(seepage * L - exactSeepageTimesL));
      }
    }
  }
}

int finiteWidth() {
  int failures = 0;
  model.IAQ = 0;
  model.IXL = 1;
  params = DimensionlessParameters{};
  for (int NS : {12, 16}) {
    double h = 0.0, q = 0.0;
    stripErrors(NS, h, q);
    char name[64];
    std::snprintf(name, sizeof name, "finite.strip.head.NS%d", NS);
    failures += reportCheck(name, h, NS == 12 ? 4e-4 : 2.5e-5, true);
    std::snprintf(name, sizeof name, "finite.strip.seepage.NS%d", NS);
    failures += reportCheck(name, q, NS == 12 ? 6e-4 : 4e-5, true);
  }
  // A wide strip behaves as the semi-infinite aquifer until the pulse reaches its far side, and
  // at late time the whole strip stands at the stage with no more inflow.
  useTerms(12);
  params.XD = 3.0;
  double gap = 0.0, late = 0.0;
  for (double W : {5.0, 40.0}) {
    params.XLLD = W;
    gap = 0.0;
    for (double tD : {0.1, 1.0, 10.0}) {
      double h0 = 0.0, s0 = 0.0, h1 = 0.0, s1 = 0.0;
      model.IXL = 0;
      respond(tD, h0, s0);
      model.IXL = 1;
      respond(tD, h1, s1);
      gap = std::max({gap, std::fabs(h1 - h0), std::fabs(s1 - s0)});
    }
    double head = 0.0, seepage = 0.0;
    respond(400.0 * W * W, head, seepage);
    late = std::max({late, std::fabs(head - 1.0), std::fabs(seepage)});
    std::printf("finite.semi_infinite_gap W %g %.2e\n", W, gap);
  }
  failures += reportCheck("finite.wide_strip_is_semi_infinite.W40", gap, 1e-9, true);
  failures += reportCheck("finite.late_time_full_stage.NS12", late, 1e-6, true);
  model.IXL = 0;
  return failures;
}

// Semipervious streambank of leakance c in the semi-infinite confined aquifer, against the
// radiation-boundary solution.
int streambank() {
  int failures = 0;
  model.IAQ = 0;
  model.IXL = 0;
  params = DimensionlessParameters{};
  for (int NS : {12, 16}) {
    useTerms(NS);
    double worst = 0.0;
    for (double c : {0.5, 1.0, 4.0}) {
      for (double XD : {1.0, 2.0, 4.0}) {
        for (double tD : {0.1, 1.0, 10.0, 100.0}) {
          params.XD = XD;
          params.XAAD = c;
          double head = 0.0, seepage = 0.0;
          respond(tD, head, seepage);
          worst = std::max(worst, std::fabs(head - closed_forms::streambankHead(XD, tD, c)));
        }
      }
    }
    char name[64];
    std::snprintf(name, sizeof name, "streambank.radiation.head.NS%d", NS);
    failures += reportCheck(name, worst, 1e-4, true);
  }
  // A streambank of vanishing leakance is no streambank: c = 1e-6 against c = 0.
  useTerms(12);
  double gap = 0.0;
  for (double tD : {0.1, 1.0, 10.0}) {
    params.XD = 2.0;
    double h0 = 0.0, s0 = 0.0, h1 = 0.0, s1 = 0.0;
    params.XAAD = 0.0;
    respond(tD, h0, s0);
    params.XAAD = 1e-6;
    respond(tD, h1, s1);
    gap = std::max({gap, std::fabs(h1 - h0), std::fabs(s1 - s0) / std::fabs(s0)});
  }
  failures += reportCheck("streambank.thin_is_open.NS12", gap, 1e-5, true);
  return failures;
}

// Leaky aquifer under an aquitard with constant head above, against its steady state.
int leakySteadyState() {
  model.IAQ = 1;
  model.IXL = 0;
  params = DimensionlessParameters{};
  useTerms(12);
  params.XD = 3.0;
  params.SIGMA1 = 0.5;
  double worst = 0.0;
  for (double G : {0.1, 0.5, 2.0}) {
    params.GAMMA1 = G;
    double head = 0.0, seepage = 0.0;
    respond(1e4 / (G * G), head, seepage);
    worst = std::max({worst, std::fabs(head - closed_forms::leakySteadyHead(G, params.XD)),
                      std::fabs(seepage - closed_forms::leakySteadySeepage(G))});
  }
  model.IAQ = 0;
  return reportCheck("leaky.steady_state.NS12", worst, 1e-8, true);
}

}  // namespace

int kavenValidation() {
  int failures = stepResponses();
  failures += finiteWidth();
  failures += streambank();
  failures += leakySteadyState();
  return failures;
}

}  // namespace validation
