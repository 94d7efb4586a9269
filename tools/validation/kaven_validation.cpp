// kaven's unit step responses against closed-form solutions: the confined semi-infinite aquifer
// for every number of Stehfest terms from 2 to 20, then the finite-width strip, the semipervious
// streambank and the leaky aquifer's steady state at the term counts users choose. The checks,
// their grids and limits are those the unit tests hold (reference/response_checks.h).
#include <algorithm>
#include <cstdio>

#include "kaven/model/model.h"
#include "reference/closed_forms.h"
#include "reference/response_checks.h"
#include "tools/validation/validation_checks.h"

namespace validation {
namespace {

using response_checks::Errors;

// The stress tables make the model large: one for the whole run.
response_checks::Probe probe;

// The two tables are printed for information only; failures are counted in the last loop, against
// the limits of CONFINED_LIMITS.
int stepResponses() {
  std::printf("# step NS max_head_error max_relative_seepage_error\n");
  // An error has to fall below 1 to be recorded, otherwise the best term count stays 0.
  double best[2] = {1.0, 1.0};
  int bestNS[2] = {0, 0};
  for (int NS = 2; NS <= kaven::MAX_STEHFEST_TERMS; ++NS) {
    const Errors worst = response_checks::confinedErrors(probe, NS);
    std::printf("step %d %.2e %.2e\n", NS, worst.head, worst.seepage);
    // The comma keeps both assignments under the one condition. The comparison is strict, so on a
    // tie the smaller NS stays.
    if (worst.head < best[0]) best[0] = worst.head, bestNS[0] = NS;
    if (worst.seepage < best[1]) best[1] = worst.seepage, bestNS[1] = NS;
  }
  std::printf("# steptime NS tD max_head_error max_relative_seepage_error\n");
  for (int NS : {8, 12, 16, 20}) {
    // confinedErrorsAt is not given a term count, so it has to be set on the probe before the
    // times are run.
    response_checks::useTerms(probe, NS);
    for (double tD : closed_forms::CONFINED_TIMES) {
      const Errors at = response_checks::confinedErrorsAt(probe, tD);
      std::printf("steptime %d %g %.2e %.2e\n", NS, tD, at.head, at.seepage);
    }
  }
  std::printf("best head NS %d\nbest seepage NS %d\n", bestNS[0], bestNS[1]);
  int failures = 0;
  for (const closed_forms::ConfinedLimit& l : closed_forms::CONFINED_LIMITS) {
    const Errors worst = response_checks::confinedErrors(probe, l.NS);
    char name[64];
    std::snprintf(name, sizeof name, "confined.head.NS%d", l.NS);
    failures += reportCheck(name, worst.head, l.head, true);
    std::snprintf(name, sizeof name, "confined.seepage.NS%d", l.NS);
    failures += reportCheck(name, worst.seepage, l.seepage, true);
  }
  return failures;
}

int finiteWidth() {
  int failures = 0;
  for (const response_checks::Limit& l : response_checks::STRIP_LIMITS) {
    const Errors worst = response_checks::stripErrors(probe, l.NS);
    char name[64];
    std::snprintf(name, sizeof name, "finite.strip.head.NS%d", l.NS);
    failures += reportCheck(name, worst.head, l.head, true);
    std::snprintf(name, sizeof name, "finite.strip.seepage.NS%d", l.NS);
    failures += reportCheck(name, worst.seepage, l.seepage, true);
  }
  // The two values are kept differently: gap is overwritten at each width, late holds the largest
  // error so far.
  double gap = 0.0, late = 0.0;
  // The wide strip must stay last in this list, because the gap check after the loop sees only the
  // final width. The gap at W = 5 is printed but not checked.
  for (double W : {5.0, response_checks::WIDE_STRIP_WIDTH}) {
    gap = response_checks::semiInfiniteGap(probe, W);
    late = std::max(late, response_checks::lateTimeError(probe, W));
    std::printf("finite.semi_infinite_gap W %g %.2e\n", W, gap);
  }
  failures += reportCheck("finite.wide_strip_is_semi_infinite.W40", gap,
                          response_checks::WIDE_STRIP_GAP_LIMIT, true);
  failures +=
      reportCheck("finite.late_time_full_stage.NS12", late, response_checks::LATE_TIME_LIMIT, true);
  return failures;
}

int streambank() {
  int failures = 0;
  for (const response_checks::Limit& l : response_checks::STREAMBANK_LIMITS) {
    char name[64];
    std::snprintf(name, sizeof name, "streambank.radiation.head.NS%d", l.NS);
    failures += reportCheck(name, response_checks::streambankError(probe, l.NS), l.head, true);
  }
  // The probe is shared and keeps its settings from one check to the next, so IXL is set here and
  // does not depend on what ran before.
  probe.model.IXL = 0;
  failures += reportCheck("streambank.thin_is_open.NS12", response_checks::thinStreambankGap(probe),
                          response_checks::THIN_STREAMBANK_LIMIT, true);
  return failures;
}

}  // namespace

// Adds up what reportCheck returned in each group. A failure does not stop the run, so the later
// groups are still reported. All groups work on the same probe, so a check that is added or moved
// should set the model values it depends on.
int kavenValidation() {
  int failures = stepResponses();
  failures += finiteWidth();
  failures += streambank();
  failures += reportCheck("leaky.steady_state.NS12", response_checks::leakySteadyError(probe),
                          response_checks::LEAKY_STEADY_LIMIT, true);
  return failures;
}

}  // namespace validation
