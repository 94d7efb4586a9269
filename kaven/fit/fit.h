// kaven fit: weighted least squares of deck values against observed heads, in the logarithms
// of the positive properties, with the standard errors, intervals and correlations of the
// estimates. Called by the fit's command line and by the Python package.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kaven/fit/fit_observed.h"
#include "kaven/model/model.h"

namespace kaven {

// The deck values a fit may estimate, as --free names them.
inline constexpr const char* FIT_NAMES[] = {"AK",  "AS",  "XAA",  "AKT",
                                            "ABT", "AST", "ASYT", "HINIT"};

// Which values get profile-likelihood intervals beside the linear ones.
enum class IntervalKind : int {
  Flagged,  // those the report flags as hardly determined or correlated beyond 0.95
  Profile,  // every value
  Linear,   // none
};

struct FitSettings {
  std::vector<std::string> free;  // names from FIT_NAMES, in the user's order
  bool hasWarmUp = false;
  double warmUp = 0.0;      // observations before this time are not fitted
  double huberScale = 0.0;  // above 0: Huber's loss with this scale, in units of sigma
  int jobs = 1;             // threads of the forward runs
  bool verbose = false;     // the solver's own progress on standard error
  int maxIterations = 100;
  bool spreadStarts = true;  // false: the deck's values the only start
  IntervalKind intervals = IntervalKind::Flagged;
  bool ar1Noise = false;  // AR(1) errors, exp(-dt/tau) from row to row of a well: fit tau too
};

// One estimated quantity. A log coordinate is the logarithm of a positive deck value (or of the
// diffusivity AK/AS); HINIT is estimated as it stands.
struct FitEstimate {
  std::string name;  // "AK", ..., "HINIT", or "AK/AS"
  bool logarithmic = true;
  double start = 0.0;
  // The words of tidegen's Estimate: known, value, stdError, low, high.
  bool known = true;             // false: the covariance could not be formed for it
  double value = 0.0;            // the estimate
  double stdError = 0.0;         // of the value (delta method for a log coordinate)
  double low = 0.0, high = 0.0;  // 95 % interval (exp of the log interval for a log coordinate)
  // The profile-likelihood 95 % interval, where profiled (an end may be infinite: open).
  bool profiled = false;
  double profileLow = 0.0, profileHigh = 0.0;
};

// How a fit ended. Anything but Converged ends the command with status 3; the numbers are kept.
enum class FitStatus : int {
  Converged,
  NotConverged,  // the solver stopped without converging (iterations, a step it could not take)
  AtLimit,       // a value ran to an end of its search range, 1e-12 to 1e12 times the deck's
  NoCovariance,  // the covariance of the estimates could not be formed
  NotFinite,     // a number of the result is not finite
};
// "converged", "not converged", "at a limit", "no covariance", "not finite".
const char* fitStatusText(FitStatus status);

// The search range of a positive value: this factor below and above its deck value.
inline constexpr double SEARCH_RANGE = 1e12;

struct FitResult {
  // Empty, or the one line of why the request cannot be fitted (nothing is then fitted).
  std::string fault;
  std::vector<FitEstimate> estimates;           // one per coordinate
  std::vector<std::vector<double>> covariance;  // of the coordinates (logs, HINIT), scaled
  std::vector<std::vector<double>> correlation;
  std::vector<std::string> notDetermined;  // AK and AS when only AK/AS enters
  std::vector<std::string> flags;          // plain-language warnings of the report
  bool covarianceAvailable = false;
  int observations = 0;  // fitted (after the warm-up)
  // Rows of the record without a head, left out by the reader, and the longest span of them
  // (deck time units) between the rows kept around it; set by the command after the fit.
  std::int64_t leftOutHeads = 0;
  double leftOutLongestGap = 0.0;
  int degreesOfFreedom = 0;
  double residualRms = 0.0;       // of the weighted residuals (observed - fitted) / sigma
  double residualVariance = 0.0;  // sum of squares / degrees of freedom
  // The covariance is this times (J^T J)^-1 of the weighted residuals: the residual variance, or
  // under Huber's loss Huber's scale of an M-estimate; and the mean of psi' (the loss's
  // curvature against the sum of squares', 1 without a loss).
  double covarianceScale = 0.0;
  double lossCurvature = 1.0;
  double huberScale = 0.0;  // the loss's scale (units of sigma); 0: the plain sum of squares
  double lag1 = 0.0;        // lag-1 autocorrelation of the residuals, well by well
  int iterations = 0;
  bool converged = false;        // status == Converged
  bool solverConverged = false;  // the solver's own test was met
  FitStatus status = FitStatus::NotConverged;
  std::string reason;        // why the status is not Converged: the value and what happened
  std::string solverReason;  // the solver's own words
  double initialCost = 0.0, finalCost = 0.0;
  // The starts: the deck's own and a spread of others; how many ended at the lowest cost
  // (within 1e-6 of it), whether the deck's own did, and the cost it ended at.
  int starts = 1;
  int startsReached = 1;
  bool deckStartReached = true;
  double deckStartCost = 0.0;
  // Above 0: the sigma given every row for a robust loss on a record without sigmas, 1.4826
  // times the median absolute deviation of a first plain fit's residuals.
  double robustScale = 0.0;
  // AR(1) noise: tau (deck time units; 0 for white noise), the correlation phi from one row to the
  // next at the median interval between a well's rows, and the plain residuals' lag-1
  // autocorrelation (lag1 is then the innovations').
  double profileSeconds = 0.0;  // the time the profiles took
  double tau = 0.0;
  double phi = 0.0;
  double medianInterval = 0.0;
  double residualLag1 = 0.0;
  // Every observation as read, with the fitted head (the warm-up's rows too: the model covers
  // the whole span) and whether it was fitted.
  std::vector<Observation> rows;
  std::vector<double> fitted;
  std::vector<bool> used;
  // The deck values after the fit (the start values where not free).
  double AK = 0.0, AS = 0.0, XAA = 0.0, AKT = 0.0, ABT = 0.0, AST = 0.0, ASYT = 0.0, HINIT = 0.0;
};

// Checks the free names against the deck's codes: empty, or one line for a name that is not a
// fit name, is given twice or is not used by the codes ("XAA: the deck has no streambank
// (IXA = 0)").
std::string checkFreeNames(const InputModel& deck, const std::vector<std::string>& free);

// Fits the deck's free values to the observations. The deck has passed the input deck's checks
// and checkFreeNames; the rows have passed parseObserved. A request that cannot be fitted comes
// back with its one line in `fault` and nothing fitted: fewer observations after the warm-up
// than free values; a row whose weight (1/sigma)^2 or whose squared weighted residual at the
// start is not a finite normal number, named by its line. Not converging is not a fault: the
// status says so.
FitResult fitDeck(const InputModel& deck, const std::vector<Observation>& rows,
                  const FitSettings& settings);

// The lag-1 autocorrelation of residuals (NaN where a row is not fitted), each paired with its
// predecessor `previous[i]` (-1: none), the well's row before it in time: never across wells.
double lag1Autocorrelation(const std::vector<double>& residuals, const std::vector<int>& previous);

// The report's flags of what the data hardly determine, from the estimates and the scaled
// covariance of their coordinates (row-major): a relative standard error above 1 (of the value
// itself for HINIT, of its logarithm else), and each pair correlated beyond 0.95 either way,
// with the combination of the two that the data do fix and its standard error.
std::vector<std::string> determinationFlags(const std::vector<FitEstimate>& estimates,
                                            const std::vector<double>& cov);

// The solver's logging (glog's globals): nothing (the programs' main and the Python module's
// import call it first), or the solver's progress on standard error for --verbose.
void quietSolverLogging();
void verboseSolverLogging();

// Two-sided 95 % quantile of Student's t with `dof` degrees of freedom.
double studentT975(int dof);

}  // namespace kaven
