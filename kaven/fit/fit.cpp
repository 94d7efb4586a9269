// The fit: Ceres Solver's Levenberg-Marquardt over one residual block per observation (so that
// a robust loss acts on each observation), the forward model run once per trial point and shared
// by the blocks; then Ceres' covariance, scaled by the residual variance (Huber's scale of an
// M-estimate under the robust loss).

#include "kaven/fit/fit.h"

#include <ceres/ceres.h>
#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>

#include "cmdline/usage.h"
#include "cmdline/worker_threads.h"
#include "format/report_numbers.h"
#include "kaven/fit/fit_model.h"

namespace kaven {
namespace {

// Correlation above which two estimates are reported as one determined combination.
constexpr double HIGH_CORRELATION = 0.95;
// Lag-1 autocorrelation of the residuals above which the intervals are said to be too narrow.
constexpr double HIGH_AUTOCORRELATION = 0.5;
// The starts spread each positive value over this factor below and above its deck value.
constexpr double START_SPREAD = 100.0;
constexpr std::uint64_t START_SEED = 0x6b6176656e666974;  // fixed: a fit repeats bit for bit
// Threads of the solver's and the covariance's evaluations.
constexpr int EVALUATION_THREADS = 1;
// A start reached the lowest cost when its cost lies within this of it (relative). The costs
// carry the inversion's rounding, a few parts in 1e6 (see the solver's function tolerance): two
// ends closer than that are one minimum, and the deck's own start keeps its end.
constexpr double REACHED = 1e-5;

// The forward model at the point the solver last asked for; every block of that evaluation
// reads it. Ceres evaluates on one thread here (the forward model has threads of its own).
struct SharedEvaluation {
  FitForwardModel& model;
  std::vector<double> theta;
  bool valid = false;
  bool finite = false;
  bool withJacobian = true;  // whether `finite` covers the Jacobian too

  // The solver asks for the Jacobian only where it takes a step: a trial point costs the heads.
  bool at(const double* t, bool jacobian = true) {
    const auto p = static_cast<std::size_t>(model.coordinates());
    if (!valid || !std::equal(t, t + p, theta.begin()) || (jacobian && !withJacobian)) {
      theta.assign(t, t + p);
      finite = model.evaluate(t, jacobian);
      withJacobian = jacobian;
      valid = true;
    }
    return finite;
  }
};

class ObservationResidual : public ceres::CostFunction {
 public:
  ObservationResidual(SharedEvaluation& shared, int row, double head, double sigma)
      : shared_(shared), row_(row), head_(head), sigma_(sigma) {
    set_num_residuals(1);
    mutable_parameter_block_sizes()->push_back(shared.model.coordinates());
  }

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    // A trial point whose heads are not finite is a rejected step for the solver.
    if (!shared_.at(parameters[0], jacobians != nullptr && jacobians[0] != nullptr)) return false;
    const auto i = static_cast<std::size_t>(row_);
    residuals[0] = (head_ - shared_.model.heads()[i]) / sigma_;
    if (jacobians != nullptr && jacobians[0] != nullptr) {
      const auto p = static_cast<std::size_t>(shared_.model.coordinates());
      for (std::size_t c = 0; c < p; ++c) {
        jacobians[0][c] = -shared_.model.jacobian()[i * p + c] / sigma_;
      }
    }
    return true;
  }

 private:
  SharedEvaluation& shared_;
  int row_;
  double head_;
  double sigma_;
};

// Fitted rows taken together in blocks of this many: the solver's bookkeeping is per block, and
// its scratch for one block's Jacobian (rows x coordinates) is held per block, not per fit.
constexpr std::size_t ROWS_PER_BLOCK = 1024;

// Fitted rows in one block, for a plain loss (no robust loss acting row by row): the same
// residuals and Jacobian rows as a block a row, without the solver's bookkeeping of one block
// for each of 10^4 rows at every evaluation.
class RowsResidual : public ceres::CostFunction {
 public:
  RowsResidual(SharedEvaluation& shared, std::vector<int> fitted,
               const std::vector<Observation>& rows)
      : shared_(shared), fitted_(std::move(fitted)), rows_(rows) {
    set_num_residuals(static_cast<int>(fitted_.size()));
    mutable_parameter_block_sizes()->push_back(shared.model.coordinates());
  }

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    const bool withJacobian = jacobians != nullptr && jacobians[0] != nullptr;
    if (!shared_.at(parameters[0], withJacobian)) return false;
    const std::vector<double>& heads = shared_.model.heads();
    const std::vector<double>& J = shared_.model.jacobian();
    const auto p = static_cast<std::size_t>(shared_.model.coordinates());
    for (std::size_t k = 0; k < fitted_.size(); ++k) {
      const auto i = static_cast<std::size_t>(fitted_[k]);
      const double sigma = rows_[i].sigma;
      residuals[k] = (rows_[i].head - heads[i]) / sigma;
      if (!withJacobian) continue;
      for (std::size_t c = 0; c < p; ++c) jacobians[0][k * p + c] = -J[i * p + c] / sigma;
    }
    return true;
  }

 private:
  SharedEvaluation& shared_;
  std::vector<int> fitted_;
  const std::vector<Observation>& rows_;
};

// AR(1) noise: the innovation of a row, its weighted residual less the decayed residual of the
// well's row before it, v = r - exp(-dt/tau) r_prev (the first row of a well: r itself), on the
// coordinates and ln tau.
class InnovationResidual : public ceres::CostFunction {
 public:
  InnovationResidual(SharedEvaluation& shared, int row, int previous, double dt,
                     const std::vector<Observation>& rows)
      : shared_(shared), row_(row), previous_(previous), dt_(dt), rows_(rows) {
    set_num_residuals(1);
    mutable_parameter_block_sizes()->push_back(shared.model.coordinates());
    mutable_parameter_block_sizes()->push_back(1);
  }

  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    if (!shared_.at(parameters[0])) return false;
    const auto i = static_cast<std::size_t>(row_);
    const auto j = static_cast<std::size_t>(previous_);
    const std::vector<double>& heads = shared_.model.heads();
    const std::vector<double>& J = shared_.model.jacobian();
    const double si = rows_[i].sigma;
    const double sj = rows_[j].sigma;
    const double ri = (rows_[i].head - heads[i]) / si;
    const double rj = (rows_[j].head - heads[j]) / sj;
    const double tau = std::exp(parameters[1][0]);
    const double phi = std::exp(-dt_ / tau);
    residuals[0] = ri - phi * rj;
    if (jacobians != nullptr) {
      const auto p = static_cast<std::size_t>(shared_.model.coordinates());
      if (jacobians[0] != nullptr) {
        for (std::size_t c = 0; c < p; ++c) {
          jacobians[0][c] = -J[i * p + c] / si + phi * J[j * p + c] / sj;
        }
      }
      // d phi / d ln tau = phi dt / tau.
      if (jacobians[1] != nullptr) jacobians[1][0] = -rj * phi * dt_ / tau;
    }
    return true;
  }

 private:
  SharedEvaluation& shared_;
  int row_;
  int previous_;
  double dt_;
  const std::vector<Observation>& rows_;
};

// What every stage of a fit shares: the coordinates, their names, the deck's values of them, and
// each fitted row's predecessor in its well's time order (-1 for a well's first) with the time
// between them.
struct FitPlan {
  std::vector<FitCoordinate> coordinates;
  std::vector<std::string> names;
  bool ratioOnly = false;
  std::vector<double> deckTheta;
  std::vector<int> previous;
  double medianInterval = 1.0;
};

// The predecessors of the fitted rows: rows of one well (one x) in time order, stable.
void wellOrder(const std::vector<Observation>& rows, const std::vector<bool>& used, FitPlan& plan) {
  std::vector<int> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (used[i]) order.push_back(static_cast<int>(i));
  }
  std::stable_sort(order.begin(), order.end(), [&rows](int a, int b) {
    const Observation& oa = rows[static_cast<std::size_t>(a)];
    const Observation& ob = rows[static_cast<std::size_t>(b)];
    return oa.x != ob.x ? oa.x < ob.x : oa.time < ob.time;
  });
  plan.previous.assign(rows.size(), -1);
  std::vector<double> intervals;
  for (std::size_t k = 1; k < order.size(); ++k) {
    const auto i = static_cast<std::size_t>(order[k]);
    const auto j = static_cast<std::size_t>(order[k - 1]);
    if (rows[i].x != rows[j].x) continue;
    plan.previous[i] = order[k - 1];
    intervals.push_back(rows[i].time - rows[j].time);
  }
  if (!intervals.empty()) {
    const std::size_t h = intervals.size() / 2;
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(h),
                     intervals.end());
    if (intervals[h] > 0.0) plan.medianInterval = intervals[h];
  }
}

int nameIndex(const std::string& name) {
  for (int n = 0; n < static_cast<int>(std::size(FIT_NAMES)); ++n) {
    if (name == FIT_NAMES[n]) return n;
  }
  return -1;
}

// FIT_NAMES index to the sensitivity order (HINIT has none).
constexpr int PROPERTY_OF_NAME[] = {SENS_AK,  SENS_AS,  SENS_XAA,  SENS_AKT,
                                    SENS_ABT, SENS_AST, SENS_ASYT, -1};

// The shortest text that reads back to v.
std::string exact(double v) {
  return rec::shortestRoundTrip(v);
}

// A value a person reads in a flag or a reason, to `digits` significant digits.
std::string rounded(double v, int digits) {
  return rec::significantDigits(v, digits);
}

}  // namespace

double lag1Autocorrelation(const std::vector<double>& residuals, const std::vector<int>& previous) {
  double mean = 0.0;
  int n = 0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    if (std::isnan(residuals[i])) continue;
    mean += residuals[i];
    ++n;
  }
  if (n == 0) return 0.0;
  mean /= static_cast<double>(n);
  double c0 = 0.0;
  double c1 = 0.0;
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    if (std::isnan(residuals[i])) continue;
    const double d = residuals[i] - mean;
    c0 += d * d;
    if (previous[i] >= 0) c1 += d * (residuals[static_cast<std::size_t>(previous[i])] - mean);
  }
  return c0 > 0.0 ? c1 / c0 : 0.0;
}

namespace {

// The factor of (J^T J)^-1 in the covariance of an M-estimate under Huber's loss of scale `a`
// (Huber 1981, Robust Statistics, ch. 7), from the weighted residuals u of the fitted rows (NaN
// where not fitted), psi(u) = u clipped to [-a, a]:
//   K^2 [sum psi(u)^2 / (n - p)] / mean(psi'(u))^2,  K = 1 + (p / n) var(psi') / mean(psi')^2.
// With every residual inside the scale it is the residual variance. Also the mean of psi', the
// cost's curvature against the sum of squares' (the profiles' rise needs it).
void huberScaling(const std::vector<double>& u, double a, int p, int dof, FitResult& fit) {
  double sumPsi2 = 0.0;
  int inside = 0;
  int n = 0;
  for (const double x : u) {
    if (std::isnan(x)) continue;
    const double psi = std::clamp(x, -a, a);
    sumPsi2 += psi * psi;
    if (std::abs(x) <= a) ++inside;
    ++n;
  }
  const double nd = static_cast<double>(n);
  const double m = static_cast<double>(inside) / nd;  // psi' is 1 inside the scale, 0 beyond
  const double K = 1.0 + (static_cast<double>(p) / nd) * (m - m * m) / (m * m);
  fit.lossCurvature = m;
  fit.covarianceScale = dof > 0 && m > 0.0 ? K * K * (sumPsi2 / static_cast<double>(dof)) / (m * m)
                                           : std::numeric_limits<double>::quiet_NaN();
}

// The residual RMS and variance of the fitted rows (of their innovations with AR(1) noise, with
// one degree of freedom more used, by tau), the lag-1 autocorrelation of what was fitted, taken
// well by well in time order, and the covariance's scale (Huber's under a loss of scale `huber`
// above 0, else the residual variance).
void residualStatistics(const std::vector<Observation>& rows, int p, const FitPlan& plan,
                        double lnTau, double huber, FitResult& fit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> r(rows.size(), nan);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (fit.used[i]) r[i] = (rows[i].head - fit.fitted[i]) / rows[i].sigma;
  }
  std::vector<double> v = r;
  const bool ar1 = !std::isnan(lnTau);
  if (ar1) {
    const double tau = std::exp(lnTau);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int j = plan.previous[i];
      if (!fit.used[i] || j < 0) continue;
      const auto uj = static_cast<std::size_t>(j);
      v[i] = r[i] - std::exp(-(rows[i].time - rows[uj].time) / tau) * r[uj];
    }
  }
  double sumSquares = 0.0;
  int n = 0;
  for (const double x : v) {
    if (std::isnan(x)) continue;
    sumSquares += x * x;
    ++n;
  }
  fit.observations = n;
  fit.degreesOfFreedom = n - p - (ar1 ? 1 : 0);
  fit.residualRms = std::sqrt(sumSquares / static_cast<double>(n));
  fit.residualVariance = fit.degreesOfFreedom > 0
                             ? sumSquares / static_cast<double>(fit.degreesOfFreedom)
                             : std::numeric_limits<double>::quiet_NaN();
  fit.lag1 = lag1Autocorrelation(v, plan.previous);
  fit.covarianceScale = fit.residualVariance;
  fit.lossCurvature = 1.0;
  fit.huberScale = huber;
  if (huber > 0.0) huberScaling(v, huber, p + (ar1 ? 1 : 0), fit.degreesOfFreedom, fit);
  if (ar1) {
    fit.tau = std::exp(lnTau);
    fit.medianInterval = plan.medianInterval;
    fit.phi = std::exp(-plan.medianInterval / fit.tau);
    fit.residualLag1 = lag1Autocorrelation(r, plan.previous);
  }
}

// The flags of values the data hardly determine: a relative standard error above 1, and each
// pair correlated above HIGH_CORRELATION (either sign) with the combination of the two that is
// determined. `cov` is the scaled covariance of the coordinates, row-major.
}  // namespace

std::vector<std::string> determinationFlags(const std::vector<FitEstimate>& estimates,
                                            const std::vector<double>& cov) {
  std::vector<std::string> flags;
  const int p = static_cast<int>(estimates.size());
  auto C = [&cov, p](int a, int b) {
    return cov[static_cast<std::size_t>(a) * static_cast<std::size_t>(p) +
               static_cast<std::size_t>(b)];
  };
  auto coordinateName = [&](int c) {
    const FitEstimate& e = estimates[static_cast<std::size_t>(c)];
    return e.logarithmic ? "ln " + e.name : e.name;
  };
  for (int a = 0; a < p; ++a) {
    const FitEstimate& e = estimates[static_cast<std::size_t>(a)];
    const double relative = e.logarithmic ? std::sqrt(C(a, a)) : e.stdError / std::abs(e.value);
    if (relative > 1.0) {
      flags.push_back(e.name + " is hardly determined: its relative standard error is " +
                      rounded(relative, 3) + " (above 1)");
    }
    for (int b = a + 1; b < p; ++b) {
      const double r = C(a, b) / std::sqrt(C(a, a) * C(b, b));
      if (!(std::abs(r) > HIGH_CORRELATION)) continue;  // a zero variance correlates nothing
      // The combination the data fix is the direction of least variance of the pair.
      const double saa = C(a, a);
      const double sbb = C(b, b);
      const double sab = C(a, b);
      const double half = 0.5 * (saa + sbb);
      const double lmin = half - std::sqrt(0.25 * (saa - sbb) * (saa - sbb) + sab * sab);
      // (sab, lmin - saa) is an eigenvector of lmin; scaled to 1 on the first coordinate.
      double wa = sab;
      double wb = lmin - saa;
      if (std::abs(wa) < std::abs(wb) * 1e-12) {
        wa = lmin - sbb;
        wb = sab;
      }
      const double weight = wb / wa;
      flags.push_back(
          estimates[static_cast<std::size_t>(a)].name + " and " +
          estimates[static_cast<std::size_t>(b)].name + " are correlated (" + rounded(r, 3) +
          "): the data determine only the combination " + coordinateName(a) +
          (weight < 0 ? " - " : " + ") + rounded(std::abs(weight), 3) + " " + coordinateName(b) +
          ", standard error " +
          rounded(std::sqrt(std::max(lmin, 0.0)) * std::hypot(wa, wb) / std::abs(wa), 3));
    }
  }
  return flags;
}

namespace {}  // namespace

void quietSolverLogging() {
  FLAGS_logtostderr = true;
  FLAGS_minloglevel = 3;
  FLAGS_v = 0;
}

void verboseSolverLogging() {
  FLAGS_logtostderr = true;
  FLAGS_minloglevel = 0;
  FLAGS_v = 1;
}

const char* fitStatusText(FitStatus status) {
  switch (status) {
    case FitStatus::Converged:
      return "converged";
    case FitStatus::NotConverged:
      return "not converged";
    case FitStatus::AtLimit:
      return "at a limit";
    case FitStatus::NoCovariance:
      return "no covariance";
    default:
      return "not finite";
  }
}

double studentT975(int dof) {
  // Abramowitz and Stegun 26.7.5: the Cornish-Fisher expansion about the normal quantile,
  // within 0.2 % at 3 degrees of freedom and closer above; 1 and 2 in closed form.
  if (dof <= 0) return std::numeric_limits<double>::quiet_NaN();
  if (dof == 1) return std::tan(std::numbers::pi * 0.475);
  if (dof == 2) return 0.95 / std::sqrt(2.0 * 0.975 * 0.025);
  const double z = 1.959963984540054;
  const double z2 = z * z;
  const double z3 = z2 * z;
  const double z5 = z3 * z2;
  const double z7 = z5 * z2;
  const double z9 = z7 * z2;
  const double g1 = (z3 + z) / 4.0;
  const double g2 = (5.0 * z5 + 16.0 * z3 + 3.0 * z) / 96.0;
  const double g3 = (3.0 * z7 + 19.0 * z5 + 17.0 * z3 - 15.0 * z) / 384.0;
  const double g4 = (79.0 * z9 + 776.0 * z7 + 1482.0 * z5 - 1920.0 * z3 - 945.0 * z) / 92160.0;
  const double n = static_cast<double>(dof);
  return z + g1 / n + g2 / (n * n) + g3 / (n * n * n) + g4 / (n * n * n * n);
}

std::string checkFreeNames(const InputModel& deck, const std::vector<std::string>& free) {
  if (free.empty()) return "--free: no names; expected some of AK,AS,XAA,AKT,ABT,AST,ASYT,HINIT";
  for (std::size_t a = 0; a < free.size(); ++a) {
    const std::string& name = free[a];
    if (nameIndex(name) < 0) {
      return "--free: \"" + name + "\" is not a deck value a fit estimates; expected some of " +
             "AK,AS,XAA,AKT,ABT,AST,ASYT,HINIT";
    }
    if (std::find(free.begin(), free.begin() + static_cast<std::ptrdiff_t>(a), name) !=
        free.begin() + static_cast<std::ptrdiff_t>(a)) {
      return "--free: " + name + " is named twice";
    }
    if (name == "XAA" && deck.IXA != 1) {
      return "--free: XAA is not used: the deck has no streambank (IXA = 0)";
    }
    if ((name == "AKT" || name == "ABT" || name == "AST") && deck.IAQ == 0) {
      return "--free: " + name + " is not used: the deck's aquifer is confined (IAQ = 0)";
    }
    if (name == "ASYT" && deck.IAQ != 3) {
      return "--free: ASYT is not used: the deck's aquitard has no water table (IAQ = " +
             std::to_string(deck.IAQ) + ")";
    }
  }
  return {};
}

namespace {

// The coordinates of the free names: in a confined aquifer only AK/AS enters the heads, so AK
// and AS free together are one coordinate, the log of their ratio, at the place of the first of
// them.
bool fitCoordinates(const InputModel& deck, const FitSettings& settings,
                    std::vector<FitCoordinate>& coordinates, std::vector<std::string>& names) {
  const bool ratioOnly =
      deck.IAQ == 0 &&
      std::find(settings.free.begin(), settings.free.end(), "AK") != settings.free.end() &&
      std::find(settings.free.begin(), settings.free.end(), "AS") != settings.free.end();
  for (const std::string& name : settings.free) {
    if (ratioOnly && (name == "AK" || name == "AS")) {
      if (std::find(names.begin(), names.end(), "AK/AS") == names.end()) {
        coordinates.push_back({CoordinateKind::Diffusivity, SENS_AK});
        names.emplace_back("AK/AS");
      }
      continue;
    }
    const int property = PROPERTY_OF_NAME[nameIndex(name)];
    coordinates.push_back(property < 0 ? FitCoordinate{CoordinateKind::Datum, 0}
                                       : FitCoordinate{CoordinateKind::LogProperty, property});
    names.push_back(name);
  }
  return ratioOnly;
}

// The rows fitted (after the warm-up) and their count.
int fittedRows(const std::vector<Observation>& rows, const FitSettings& settings,
               std::vector<bool>& used) {
  used.assign(rows.size(), true);
  int fitted = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (settings.hasWarmUp && rows[i].time < settings.warmUp) used[i] = false;
    if (used[i]) ++fitted;
  }
  return fitted;
}

// One residual block per fitted row, each with its loss, on the coordinates theta (or, with
// `inBlocks` and neither a robust loss nor AR(1) noise, the rows in blocks of ROWS_PER_BLOCK); a
// specific yield bounded by 1.
void buildProblem(const std::vector<Observation>& rows, const std::vector<bool>& used,
                  const FitPlan& plan, const FitSettings& settings, SharedEvaluation& shared,
                  std::vector<double>& theta, double* lnTau, ceres::Problem& problem,
                  bool inBlocks = false) {
  const std::vector<FitCoordinate>& coordinates = plan.coordinates;
  const std::vector<double>& deckTheta = plan.deckTheta;
  const bool together = inBlocks && settings.huberScale <= 0.0 && lnTau == nullptr;
  if (together) {
    std::vector<int> fitted;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (used[i]) fitted.push_back(static_cast<int>(i));
      if (fitted.size() == ROWS_PER_BLOCK || (i + 1 == rows.size() && !fitted.empty())) {
        problem.AddResidualBlock(new RowsResidual(shared, std::move(fitted), rows), nullptr,
                                 theta.data());
        fitted.clear();
      }
    }
  }
  for (std::size_t i = 0; i < rows.size() && !together; ++i) {
    if (!used[i]) continue;
    ceres::LossFunction* loss =
        settings.huberScale > 0.0 ? new ceres::HuberLoss(settings.huberScale) : nullptr;
    const int j = plan.previous[i];
    if (lnTau != nullptr && j >= 0) {
      const double dt = rows[i].time - rows[static_cast<std::size_t>(j)].time;
      problem.AddResidualBlock(new InnovationResidual(shared, static_cast<int>(i), j, dt, rows),
                               loss, theta.data(), lnTau);
    } else {
      problem.AddResidualBlock(
          new ObservationResidual(shared, static_cast<int>(i), rows[i].head, rows[i].sigma), loss,
          theta.data());
    }
  }
  if (lnTau != nullptr && problem.HasParameterBlock(lnTau)) {
    // tau from a thousandth of the median interval (white) to a million of them.
    const double m = std::log(plan.medianInterval);
    problem.SetParameterLowerBound(lnTau, 0, m - std::log(1e3));
    problem.SetParameterUpperBound(lnTau, 0, m + std::log(1e6));
  }
  // Each positive value is searched within SEARCH_RANGE below and above its deck value, and a
  // specific yield is at most 1.
  const double reach = std::log(SEARCH_RANGE);
  for (std::size_t c = 0; c < coordinates.size(); ++c) {
    if (coordinates[c].kind == CoordinateKind::Datum) continue;
    double upper = deckTheta[c] + reach;
    if (coordinates[c].kind == CoordinateKind::LogProperty &&
        coordinates[c].property == SENS_ASYT) {
      upper = std::min(upper, 0.0);
    }
    problem.SetParameterLowerBound(theta.data(), static_cast<int>(c), deckTheta[c] - reach);
    problem.SetParameterUpperBound(theta.data(), static_cast<int>(c), upper);
  }
}

// A row is fitted only when its weight (1/sigma)^2 is a finite normal number: a sigma below
// about 1e-154 or above 1e154 would overflow or vanish in the solver's squares.
std::string checkWeights(const std::vector<Observation>& rows, const std::vector<bool>& used) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!used[i]) continue;
    const double w = 1.0 / rows[i].sigma;
    if (!std::isnormal(w * w)) {
      return "line " + std::to_string(rows[i].line) + ": sigma " + exact(rows[i].sigma) +
             " gives a weight (1/sigma)^2 that is not a finite normal number";
    }
  }
  return {};
}

// ... and when its squared weighted residual at the start is finite (zero or normal).
std::string checkStartResiduals(const std::vector<Observation>& rows, const std::vector<bool>& used,
                                const std::vector<double>& heads) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!used[i]) continue;
    const double r = (rows[i].head - heads[i]) / rows[i].sigma;
    const double r2 = r * r;
    if (!(r2 == 0.0 || std::isnormal(r2))) {
      return "line " + std::to_string(rows[i].line) + ": the weighted residual (head " +
             exact(rows[i].head) + " less the start's " + exact(heads[i]) + ") / sigma " +
             exact(rows[i].sigma) + " is not a finite number when squared";
    }
  }
  return {};
}

// One start of the fit: where it began, where the solver left it, and how.
struct StartRun {
  std::vector<double> theta;
  double lnTau = std::numeric_limits<double>::quiet_NaN();  // AR(1) noise only
  double initialCost = 0.0;
  double finalCost = std::numeric_limits<double>::infinity();
  bool solverConverged = false;
  std::string solverReason;
  int iterations = 0;
};

// How the solver searches: as a single fit always has, or (a spread start) halving a step the
// bounds' line search rejects instead of interpolating a cubic. The cubic needs the Jacobian at
// every trial point, which here is a forward run of the derivatives, and from a start far from the
// estimate it took three times the iterations.
enum class Search : int { Deck, Spread };

// Levenberg-Marquardt from theta to the estimate, on one evaluation thread.
void solve(const FitSettings& settings, ceres::Problem& problem, StartRun& result,
           Search search = Search::Deck) {
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_QR;
  options.max_num_iterations = settings.maxIterations;
  // The inverted responses carry rounding of about 1e-7 of their size (the Stehfest weights
  // reach 1e9), which shows in the cost at a few parts in 1e6 of its value: changes below that
  // are not progress.
  options.function_tolerance = 1e-6;
  options.gradient_tolerance = 1e-14;
  options.parameter_tolerance = 1e-7;
  if (search == Search::Spread) options.line_search_interpolation_type = ceres::BISECTION;
  // The evaluation's cache (SharedEvaluation) holds one point for one thread: the solver must
  // evaluate on one thread, one point at a time.
  static_assert(EVALUATION_THREADS == 1, "the shared evaluation serves one thread");
  options.num_threads = EVALUATION_THREADS;
  options.logging_type = settings.verbose ? ceres::PER_MINIMIZER_ITERATION : ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);

  result.solverConverged = summary.termination_type == ceres::CONVERGENCE;
  result.solverReason = summary.message;
  result.iterations = static_cast<int>(summary.iterations.size()) - 1;
  result.initialCost = summary.initial_cost;
  // A start the solver could not begin (its heads not finite) reaches nothing.
  result.finalCost = std::isfinite(summary.final_cost) && summary.final_cost >= 0.0
                         ? summary.final_cost
                         : std::numeric_limits<double>::infinity();
}

// The starts of a fit: the deck's own, then a Latin hypercube of 3 points per coordinate that
// spreads the logarithms of the positive values over 1e-2 to 1e2 times their deck values (each
// coordinate's range cut in as many strata as points, every stratum taken once, at its middle).
// The strata's order comes from a fixed seed, so a fit repeats; HINIT starts at the deck's.
std::vector<std::vector<double>> fitStarts(const std::vector<FitCoordinate>& coordinates,
                                           const std::vector<double>& deckTheta) {
  std::vector<std::vector<double>> starts = {deckTheta};
  const bool spread = std::any_of(coordinates.begin(), coordinates.end(),
                                  [](const auto& c) { return c.kind != CoordinateKind::Datum; });
  if (!spread) return starts;
  const std::size_t p = coordinates.size();
  const std::size_t n = 3 * p;
  starts.resize(n + 1, deckTheta);
  std::mt19937_64 random(START_SEED);
  std::vector<std::size_t> stratum(n);
  const double low = std::log(START_SPREAD);
  for (std::size_t c = 0; c < p; ++c) {
    for (std::size_t j = 0; j < n; ++j) stratum[j] = j;
    // Fisher-Yates over the strata, by hand so that the starts are the same with every library.
    for (std::size_t k = n; k > 1; --k) {
      std::swap(stratum[k - 1], stratum[static_cast<std::size_t>(random() % k)]);
    }
    if (coordinates[c].kind == CoordinateKind::Datum) continue;
    for (std::size_t j = 0; j < n; ++j) {
      const double u = (static_cast<double>(stratum[j]) + 0.5) / static_cast<double>(n);
      starts[j + 1][c] = deckTheta[c] - low + u * 2.0 * low;
    }
  }
  return starts;
}

// Runs task(0..count-1) over `workers` threads, the calling one among them; each task is whole,
// so the count of workers changes no result. The first exception is rethrown here.
void runWorkers(int count, int workers, const std::function<void(int worker, int task)>& task) {
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  cmdline::shareTasks<cmdline::MAX_JOBS>(static_cast<std::size_t>(std::max(count, 0)),
                                         static_cast<std::size_t>(std::max(workers, 1)),
                                         [&](std::size_t t, std::size_t w) {
                                           if (failed)
                                             return;  // after a failure the tasks left are not run
                                           try {
                                             task(static_cast<int>(w), static_cast<int>(t));
                                           } catch (...) {
                                             const std::lock_guard<std::mutex> hold(failureLock);
                                             if (!failure) failure = std::current_exception();
                                             failed = true;
                                           }
                                         });
  if (failure) std::rethrow_exception(failure);
}

// The start whose end to report: the lowest cost, or the deck's own start where it reached it
// (so that a fit whose deck start finds the minimum gives what a single start gives); and the
// counts of the result.
std::size_t chooseStart(const std::vector<StartRun>& runs, FitResult& result) {
  std::size_t lowest = 0;
  for (std::size_t k = 1; k < runs.size(); ++k) {
    if (runs[k].finalCost < runs[lowest].finalCost) lowest = k;
  }
  const double best = runs[lowest].finalCost;
  auto reached = [best](const StartRun& run) {
    return run.finalCost <= best + REACHED * std::abs(best);
  };
  result.starts = static_cast<int>(runs.size());
  result.startsReached = static_cast<int>(std::count_if(runs.begin(), runs.end(), reached));
  result.deckStartReached = reached(runs[0]);
  result.deckStartCost = runs[0].finalCost;
  return result.deckStartReached ? 0 : lowest;
}

// The deck values at the estimate.
void deckValues(const FitForwardModel& model, const InputModel& deck, const double* theta,
                FitResult& result) {
  auto values = std::make_unique<InputModel>(deck);
  model.apply(theta, *values);
  result.AK = values->AK;
  result.AS = values->AS;
  result.XAA = values->XAA;
  result.AKT = values->AKT;
  result.ABT = values->ABT;
  result.AST = values->AST;
  result.ASYT = values->ASYT;
  result.HINIT = values->HINIT;
}

// The covariance of the coordinates, from the Jacobian at the estimate of a problem without a
// loss (the plain (J^T J)^-1), scaled by the result's covariance scale, row-major; and the
// matrices of the result.
std::vector<double> covarianceAt(std::vector<double>& theta, ceres::Problem& problem, bool finite,
                                 FitResult& result) {
  const int p = static_cast<int>(theta.size());
  std::vector<double> cov(static_cast<std::size_t>(p) * static_cast<std::size_t>(p), 0.0);
  auto C = [&cov, p](int a, int b) {
    return cov[static_cast<std::size_t>(a) * static_cast<std::size_t>(p) +
               static_cast<std::size_t>(b)];
  };
  if (finite && result.degreesOfFreedom > 0) {
    ceres::Covariance::Options covarianceOptions;
    covarianceOptions.algorithm_type = ceres::DENSE_SVD;
    covarianceOptions.num_threads = EVALUATION_THREADS;
    ceres::Covariance covariance(covarianceOptions);
    const std::vector<std::pair<const double*, const double*>> blocks = {
        {theta.data(), theta.data()}};
    if (covariance.Compute(blocks, &problem) &&
        covariance.GetCovarianceBlock(theta.data(), theta.data(), cov.data())) {
      result.covarianceAvailable = true;
      for (double& v : cov) v *= result.covarianceScale;
    }
  }
  result.covariance.assign(static_cast<std::size_t>(p),
                           std::vector<double>(static_cast<std::size_t>(p), 0.0));
  result.correlation = result.covariance;
  for (int a = 0; a < p; ++a) {
    for (int b = 0; b < p; ++b) {
      const double v = C(a, b);
      result.covariance[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = v;
      const double d = std::sqrt(C(a, a) * C(b, b));
      result.correlation[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
          d > 0.0 ? v / d : (a == b ? 1.0 : 0.0);
    }
  }
  return cov;
}

// Each coordinate's estimate, standard error and 95 % interval, back in the deck's terms.
void estimatesOf(const std::vector<FitCoordinate>& coordinates,
                 const std::vector<std::string>& names, const std::vector<double>& start,
                 const std::vector<double>& theta, const std::vector<double>& cov,
                 FitResult& result) {
  const std::size_t p = coordinates.size();
  const double t = studentT975(std::max(result.degreesOfFreedom, 1));
  for (std::size_t uc = 0; uc < p; ++uc) {
    FitEstimate e;
    e.name = names[uc];
    e.logarithmic = coordinates[uc].kind != CoordinateKind::Datum;
    const double se = std::sqrt(cov[uc * p + uc]);
    e.known = result.covarianceAvailable && std::isfinite(se);
    if (e.logarithmic) {
      e.start = std::exp(start[uc]);
      e.value = std::exp(theta[uc]);
      e.stdError = e.value * se;
      e.low = std::exp(theta[uc] - t * se);
      e.high = std::exp(theta[uc] + t * se);
    } else {
      e.start = start[uc];
      e.value = theta[uc];
      e.stdError = se;
      e.low = theta[uc] - t * se;
      e.high = theta[uc] + t * se;
    }
    result.estimates.push_back(e);
  }
}

// The name of a number of the result that is not finite, or empty.
std::string firstNotFinite(const FitResult& r) {
  for (const FitEstimate& e : r.estimates) {
    if (!std::isfinite(e.value)) return "the estimate of " + e.name;
    if (e.known && !(std::isfinite(e.stdError) && std::isfinite(e.low) && std::isfinite(e.high))) {
      return "the standard error or interval of " + e.name;
    }
  }
  if (r.covarianceAvailable) {
    for (const auto& row : r.correlation) {
      for (const double v : row) {
        if (!std::isfinite(v)) return "a correlation of the estimates";
      }
    }
  }
  if (!std::isfinite(r.residualRms)) return "the residual RMS";
  if (r.degreesOfFreedom > 0 && !std::isfinite(r.residualVariance)) return "the residual variance";
  if (!std::isfinite(r.lag1)) return "the residuals' lag-1 autocorrelation";
  for (const double h : r.fitted) {
    if (!std::isfinite(h)) return "a fitted head";
  }
  return {};
}

// The name of a positive value within 1e-6 (relative) of an end of its search range, and that
// end's factor, or an empty name.
std::string atLimit(const std::vector<FitCoordinate>& coordinates,
                    const std::vector<std::string>& names, const std::vector<double>& start,
                    const std::vector<double>& theta, double& factor) {
  const double reach = std::log(SEARCH_RANGE);
  for (std::size_t c = 0; c < coordinates.size(); ++c) {
    if (coordinates[c].kind == CoordinateKind::Datum) continue;
    for (const double end : {-reach, reach}) {
      if (std::abs(std::expm1(theta[c] - (start[c] + end))) <= 1e-6) {
        factor = end < 0.0 ? 1.0 / SEARCH_RANGE : SEARCH_RANGE;
        return names[c];
      }
    }
  }
  return {};
}

// A positive value on a plateau of the cost at the estimate, and what that means; or empty. On
// a plateau the value's own column of the Jacobian (of the fitted residuals: the innovations with
// AR(1) noise) is so small that changing the value a millionfold either way would raise the cost
// by less than the rise of a 95 % interval: the data do not bound it (a streambank's resistance
// far below the wells' distance, say, where the heads no longer depend on it).
std::string plateauOf(const FitForwardModel& model, const std::vector<Observation>& rows,
                      const FitPlan& plan, double lnTau, const std::vector<double>& theta,
                      const FitResult& result) {
  const std::size_t p = theta.size();
  const std::vector<double>& J = model.jacobian();
  const double t = studentT975(std::max(result.degreesOfFreedom, 1));
  const double s = std::sqrt(result.residualVariance);
  for (std::size_t c = 0; c < p; ++c) {
    if (plan.coordinates[c].kind == CoordinateKind::Datum) continue;
    double sum = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!result.used[i]) continue;
      double d = J[i * p + c] / rows[i].sigma;
      const int j = plan.previous[i];
      if (!std::isnan(lnTau) && j >= 0) {
        const auto uj = static_cast<std::size_t>(j);
        d -= std::exp(-(rows[i].time - rows[uj].time) / std::exp(lnTau)) * J[uj * p + c] /
             rows[uj].sigma;
      }
      sum += d * d;
    }
    if (!(s > 0.0) || !std::isfinite(sum)) continue;
    if (std::sqrt(sum) * std::log(1e6) < t * s) {
      return plan.names[c] + " is on a plateau of the cost at " + rounded(std::exp(theta[c]), 3) +
             " (" + rounded(std::exp(theta[c] - plan.deckTheta[c]), 3) +
             " times its deck value): a millionfold change of it would not raise the cost "
             "beyond a 95 % interval's rise, so the data do not bound it";
    }
  }
  return {};
}

// How the fit ended, and why when not converged; `plateau` names a value the data do not bound.
void fitStatus(const std::vector<FitCoordinate>& coordinates, const std::vector<std::string>& names,
               const std::vector<double>& start, const std::vector<double>& theta,
               const std::string& plateau, FitResult& result) {
  double factor = 0.0;
  const std::string notFinite = firstNotFinite(result);
  const std::string limit = atLimit(coordinates, names, start, theta, factor);
  // A value at a limit comes first: its standard error is often what is not finite.
  if (!limit.empty()) {
    result.status = FitStatus::AtLimit;
    result.reason = limit + " ran to " + rounded(factor, 3) +
                    " times its deck value, the end of its search range: the data do not bound it";
  } else if (!notFinite.empty()) {
    result.status = FitStatus::NotFinite;
    result.reason = notFinite + " is not a finite number";
  } else if (!result.solverConverged) {
    result.status = FitStatus::NotConverged;
    result.reason = result.solverReason;
  } else if (!result.covarianceAvailable) {
    result.status = FitStatus::NoCovariance;
    result.reason = result.degreesOfFreedom <= 0
                        ? "the covariance could not be formed: no degrees of freedom are left"
                    : plateau.empty()
                        ? "the covariance could not be formed: the Jacobian at the estimate is "
                          "rank deficient"
                        : "the covariance could not be formed: " + plateau;
  } else {
    result.status = FitStatus::Converged;
  }
  result.converged = result.status == FitStatus::Converged;
}

// What the data do not determine, and the warnings of the report.
void fitFlags(bool ratioOnly, bool finite, const std::vector<double>& cov, FitResult& result) {
  if (ratioOnly) {
    result.flags.push_back(
        "AK and AS are not determined: in a confined aquifer only their ratio AK/AS (the "
        "diffusivity) enters the heads; the fit estimates AK/AS and keeps AS at the deck's value");
  }
  if (!result.covarianceAvailable) {
    result.flags.push_back(
        "the covariance could not be formed (the Jacobian at the estimate is rank deficient or "
        "not finite): the standard errors and intervals are not determined");
  }
  if (result.covarianceAvailable) {
    const std::vector<std::string> flags = determinationFlags(result.estimates, cov);
    result.flags.insert(result.flags.end(), flags.begin(), flags.end());
  }
  if (result.lag1 > HIGH_AUTOCORRELATION) {
    // An AR(1) error of lag-1 correlation phi spreads an estimate by about
    // sqrt((1 + phi) / (1 - phi)) times what independent errors would.
    const double factor = std::sqrt((1.0 + result.lag1) / (1.0 - result.lag1));
    result.flags.push_back(
        std::string(result.tau > 0.0 ? "the innovations'" : "the residuals'") +
        " lag-1 autocorrelation is " + rounded(result.lag1, 3) +
        " (above 0.5): the intervals assume independent errors and are too narrow, by a factor of "
        "about " +
        rounded(factor, 3) + " (sqrt((1+phi)/(1-phi)))" +
        (result.tau > 0.0 ? "" : "; fit with --noise ar1 for intervals that allow for it"));
  }
  if (!result.deckStartReached) {
    result.flags.push_back("the fit from the deck's values ended at a higher cost (" +
                           rounded(result.deckStartCost, 6) + ", the lowest " +
                           rounded(result.finalCost, 6) +
                           "): the estimate is the lowest found, from another start");
  }
  if (!result.solverConverged) {
    result.flags.push_back("the solver stopped without converging: " + result.solverReason);
  }
  if (!finite) {
    result.flags.push_back("the heads at the last point are not finite numbers");
  }
  if (result.status == FitStatus::AtLimit || result.status == FitStatus::NotFinite) {
    result.flags.push_back(std::string("not converged (") + fitStatusText(result.status) +
                           "): " + result.reason);
  }
}

}  // namespace

namespace {

// Solves from one start on `model`, from `start`; AR(1) noise starts with tau the median
// interval.
void solveFrom(FitForwardModel& model, const std::vector<Observation>& rows,
               const FitSettings& settings, const FitPlan& plan, const FitResult& result,
               const std::vector<double>& start, Search search, StartRun& run) {
  run.theta = start;
  if (settings.ar1Noise) run.lnTau = std::log(plan.medianInterval);
  SharedEvaluation shared{model, {}, false, false};
  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::TAKE_OWNERSHIP;
  problemOptions.loss_function_ownership = ceres::TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  buildProblem(rows, result.used, plan, settings, shared, run.theta,
               settings.ar1Noise ? &run.lnTau : nullptr, problem, true);
  solve(settings, problem, run, search);
}

// The forward runs of the heads, and as many of the derivatives, that a start is taken to cost
// when its workers are chosen: as few as a start takes (the shipped flood-wave fit's and the
// benchmark's year's starts take 6 to 23 runs of the heads and 5 to 12 of the derivatives).
constexpr double START_RUNS = 5.0;

// Solves from every start, the jobs shared out over workers, each start's numbers whatever their
// count: the deck's own start on `model` (the fit's, which holds the deck's point already), the
// others each on a forward model of its worker's, made from the fit's plan (the evaluation's cache
// holds one point for one thread). A worker is started only for starts whose forward runs hold
// the work that pays for it (a start is taken to cost START_RUNS runs of the heads and of the
// derivatives); each forward run takes threads of its own as its
// work pays for them, of the worker's share of the jobs, which `model` keeps for what follows
// (the estimate's evaluations and profiles). The solver's progress, when shown, comes from one
// worker in order.
void solveStarts(FitForwardModel& model, const std::vector<Observation>& rows,
                 const FitSettings& settings, const FitPlan& plan, FitResult& result,
                 std::vector<double>& theta, double& lnTau) {
  const std::vector<std::vector<double>> starts =
      settings.spreadStarts ? fitStarts(plan.coordinates, plan.deckTheta)
                            : std::vector<std::vector<double>>{plan.deckTheta};
  const int count = static_cast<int>(starts.size());
  const int jobs = std::max(settings.jobs, 1);
  const double startWork = START_RUNS * (model.runWork(false) + model.runWork(true));
  const double paid = static_cast<double>(count) * startWork / FIT_WORK_PER_WORKER;
  const int offered = std::clamp(std::min(jobs, count), 1, 256);
  const int workers = settings.verbose || paid < 1.0
                          ? 1
                          : static_cast<int>(std::min(static_cast<double>(offered), paid));
  const int each = std::max(1, jobs / workers);
  std::vector<std::unique_ptr<FitForwardModel>> models(static_cast<std::size_t>(workers));
  std::vector<StartRun> runs(starts.size());
  model.setJobs(each);
  runWorkers(count, workers, [&](int w, int k) {
    FitForwardModel* on = &model;
    if (k > 0) {
      auto& own = models[static_cast<std::size_t>(w)];
      if (!own) own = std::make_unique<FitForwardModel>(model.plan(), each);
      on = own.get();
    }
    const auto n = static_cast<std::size_t>(k);
    solveFrom(*on, rows, settings, plan, result, starts[n], k == 0 ? Search::Deck : Search::Spread,
              runs[n]);
  });
  const StartRun& best = runs[chooseStart(runs, result)];
  result.solverConverged = best.solverConverged;
  result.converged = best.solverConverged;
  result.solverReason = best.solverReason;
  result.iterations = best.iterations;
  result.initialCost = best.initialCost;
  result.finalCost = best.finalCost;
  theta = best.theta;
  lnTau = best.lnTau;
}

// The cost re-minimised over the other values (and tau) with coordinate c held at theta[c],
// from `theta` and `lnTau` (which it updates: the next point starts where this one ended).
double profileCost(FitForwardModel& model, const std::vector<Observation>& rows,
                   const FitSettings& settings, const FitPlan& plan, const FitResult& result,
                   std::size_t c, std::vector<double>& theta, double& lnTau) {
  SharedEvaluation shared{model, {}, false, false};
  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::TAKE_OWNERSHIP;
  problemOptions.loss_function_ownership = ceres::TAKE_OWNERSHIP;
  problemOptions.manifold_ownership = ceres::TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  double* tau = settings.ar1Noise ? &lnTau : nullptr;
  buildProblem(rows, result.used, plan, settings, shared, theta, tau, problem, true);
  const int p = static_cast<int>(theta.size());
  const bool others = p > 1 || (tau != nullptr && problem.HasParameterBlock(tau));
  if (p > 1) {
    problem.SetManifold(theta.data(), new ceres::SubsetManifold(p, {static_cast<int>(c)}));
  } else {
    problem.SetParameterBlockConstant(theta.data());
  }
  if (!others) {
    double cost = 0.0;
    if (!problem.Evaluate(ceres::Problem::EvaluateOptions(), &cost, nullptr, nullptr, nullptr)) {
      return std::numeric_limits<double>::infinity();
    }
    return cost;
  }
  StartRun run;
  solve(settings, problem, run);
  return run.finalCost;
}

// The profile-likelihood 95 % interval of coordinate c: where the re-minimised cost rises by
// t^2 s^2 m / 2 above the lowest (s^2 the covariance's scale, m the loss's curvature against the
// sum of squares', 1 without a loss; for a linear model exactly the linear interval), found on each
// side by doubling from the linear half-width and then by regula falsi; an end that the search
// range reaches first is open (infinite).
void profileInterval(FitForwardModel& model, const std::vector<Observation>& rows,
                     const FitSettings& settings, const FitPlan& plan,
                     const std::vector<double>& best, double bestTau,
                     const std::vector<double>& cov, FitResult& result, std::size_t c) {
  const std::size_t p = best.size();
  const double t = studentT975(std::max(result.degreesOfFreedom, 1));
  const double rise = 0.5 * t * t * result.covarianceScale * result.lossCurvature;
  const double se = std::sqrt(cov[c * p + c]);
  const double width = std::isfinite(se) && se > 0.0 ? t * se : 0.1;
  const bool logarithmic = plan.coordinates[c].kind != CoordinateKind::Datum;
  double ends[2];
  for (int side = 0; side < 2; ++side) {
    const double sign = side == 0 ? -1.0 : 1.0;
    std::vector<double> theta = best;
    double lnTau = bestTau;
    auto g = [&](double d) {
      theta[c] = best[c] + sign * d;
      // The other values from the last point's (near the next, mostly) and from the estimate's,
      // the lower kept: a last point that left a value on a plateau (run towards an end of its
      // range, where the cost hardly changes with it) does not climb back from it.
      std::vector<double> fromBest = best;
      fromBest[c] = theta[c];
      const bool same = fromBest == theta && (std::isnan(lnTau) || lnTau == bestTau);
      double cost = profileCost(model, rows, settings, plan, result, c, theta, lnTau);
      if (!same) {
        double tauFromBest = bestTau;
        const double other =
            profileCost(model, rows, settings, plan, result, c, fromBest, tauFromBest);
        if (other < cost) {
          cost = other;
          theta = fromBest;
          lnTau = tauFromBest;
        }
      }
      return cost - result.finalCost - rise;
    };
    // The search range's end on this side (log values), far for HINIT.
    double reach = 1e12 * width;
    if (logarithmic) {
      reach = std::abs(plan.deckTheta[c] + sign * std::log(SEARCH_RANGE) - best[c]);
      if (plan.coordinates[c].kind == CoordinateKind::LogProperty &&
          plan.coordinates[c].property == SENS_ASYT && sign > 0) {
        reach = std::min(reach, -best[c]);
      }
    }
    double a = 0.0;
    double ga = -rise;
    double b = std::min(width, reach);
    double gb = g(b);
    for (int k = 0; k < 40 && gb < 0.0 && b < reach; ++k) {
      a = b;
      ga = gb;
      b = std::min(2.0 * b, reach);
      gb = g(b);
    }
    if (gb < 0.0) {
      ends[side] = sign * std::numeric_limits<double>::infinity();
      continue;
    }
    // Regula falsi, the Illinois way, to 1 % of the rise.
    for (int k = 0; k < 30 && std::abs(gb) > 0.01 * rise && std::abs(ga) > 0.01 * rise; ++k) {
      // Bisection where a cost could not be formed (not finite).
      const double m =
          std::isfinite(ga) && std::isfinite(gb) ? b - gb * (b - a) / (gb - ga) : 0.5 * (a + b);
      const double gm = g(m);
      if ((gm < 0.0) == (ga < 0.0)) {
        a = m;
        ga = gm;
        gb *= 0.5;
      } else {
        b = m;
        gb = gm;
        ga *= 0.5;
      }
    }
    ends[side] = best[c] + sign * (std::abs(gb) <= std::abs(ga) ? b : a);
  }
  FitEstimate& e = result.estimates[c];
  e.profiled = true;
  e.profileLow = logarithmic ? std::exp(ends[0]) : ends[0];
  e.profileHigh = logarithmic ? std::exp(ends[1]) : ends[1];
}

// Profiles for the values the report flags (a relative standard error above 1, or a pair
// correlation beyond 0.95), or for all of them, after a converged fit; their time in seconds.
void profiles(FitForwardModel& model, const std::vector<Observation>& rows,
              const FitSettings& settings, const FitPlan& plan, const std::vector<double>& best,
              double bestTau, const std::vector<double>& cov, FitResult& result) {
  if (settings.intervals == IntervalKind::Linear || !result.converged) return;
  const std::size_t p = best.size();
  const auto t0 = std::chrono::steady_clock::now();
  for (std::size_t c = 0; c < p; ++c) {
    bool flagged = settings.intervals == IntervalKind::Profile;
    const FitEstimate& e = result.estimates[c];
    const double relative =
        e.logarithmic ? std::sqrt(cov[c * p + c]) : e.stdError / std::abs(e.value);
    flagged = flagged || relative > 1.0;
    for (std::size_t b = 0; b < p; ++b) {
      flagged = flagged || (b != c && std::abs(result.correlation[c][b]) > HIGH_CORRELATION);
    }
    if (flagged) profileInterval(model, rows, settings, plan, best, bestTau, cov, result, c);
  }
  result.profileSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fit from every start, then at its estimate the fitted heads (every row, the warm-up's
// too), the covariance, the estimates, the status and the flags.
void fitFromStarts(FitForwardModel& model, const InputModel& deck,
                   const std::vector<Observation>& rows, const FitSettings& settings,
                   const FitPlan& plan, FitResult& result) {
  std::vector<double> theta;
  double lnTau = std::numeric_limits<double>::quiet_NaN();
  solveStarts(model, rows, settings, plan, result, theta, lnTau);
  SharedEvaluation shared{model, {}, false, false};
  ceres::Problem::Options problemOptions;
  problemOptions.cost_function_ownership = ceres::TAKE_OWNERSHIP;
  problemOptions.loss_function_ownership = ceres::TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  buildProblem(rows, result.used, plan, settings, shared, theta,
               settings.ar1Noise ? &lnTau : nullptr, problem);
  const bool finite = shared.at(theta.data());
  result.fitted = model.heads();
  deckValues(model, deck, theta.data(), result);
  const int p = static_cast<int>(plan.coordinates.size());
  residualStatistics(rows, p, plan, settings.ar1Noise ? lnTau : std::nan(""), settings.huberScale,
                     result);
  std::vector<double> cov;
  if (settings.huberScale > 0.0) {
    // The covariance's Jacobian without the loss: Huber's scale stands for the loss.
    FitSettings plainSettings = settings;
    plainSettings.huberScale = 0.0;
    ceres::Problem plain(problemOptions);
    buildProblem(rows, result.used, plan, plainSettings, shared, theta,
                 settings.ar1Noise ? &lnTau : nullptr, plain);
    cov = covarianceAt(theta, plain, finite, result);
  } else {
    cov = covarianceAt(theta, problem, finite, result);
  }
  estimatesOf(plan.coordinates, plan.names, plan.deckTheta, theta, cov, result);
  const std::string plateau =
      finite && !result.covarianceAvailable
          ? plateauOf(model, rows, plan, settings.ar1Noise ? lnTau : std::nan(""), theta, result)
          : std::string();
  fitStatus(plan.coordinates, plan.names, plan.deckTheta, theta, plateau, result);
  fitFlags(plan.ratioOnly, finite, cov, result);
  if (result.covarianceAvailable) {
    profiles(model, rows, settings, plan, theta, lnTau, cov, result);
  }
}

// The robust spread of a plain fit's residuals (observed - fitted) over the fitted rows: 1.4826
// times their median absolute deviation from their median, the standard deviation of a normal
// sample that outliers do not move.
double robustScale(const FitResult& plain) {
  std::vector<double> r;
  for (std::size_t i = 0; i < plain.rows.size(); ++i) {
    if (plain.used[i]) r.push_back(plain.rows[i].head - plain.fitted[i]);
  }
  auto median = [](std::vector<double> v) {
    const std::size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    const double upper = v[h];
    if (v.size() % 2 == 1) return upper;
    return 0.5 * (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h)) + upper);
  };
  const double centre = median(r);
  for (double& v : r) v = std::abs(v - centre);
  return 1.4826 * median(r);
}

}  // namespace

FitResult fitDeck(const InputModel& deck, const std::vector<Observation>& rows,
                  const FitSettings& settings) {
  FitResult result;
  FitPlan plan;
  plan.ratioOnly = fitCoordinates(deck, settings, plan.coordinates, plan.names);
  if (plan.ratioOnly) result.notDetermined = {"AK", "AS"};

  result.rows = rows;
  const int fitted = fittedRows(rows, settings, result.used);
  const int p = static_cast<int>(plan.coordinates.size());
  if (fitted < p) {
    result.fault = std::to_string(fitted) + " observation" + (fitted == 1 ? "" : "s") +
                   (settings.hasWarmUp ? " after the warm-up" : "") + " for " + std::to_string(p) +
                   " free value" + (p == 1 ? "" : "s") + "; a fit needs at least as many";
    return result;
  }

  result.fault = checkWeights(rows, result.used);
  if (!result.fault.empty()) return result;
  wellOrder(rows, result.used, plan);
  plan.deckTheta.resize(static_cast<std::size_t>(p));
  // One forward model for the fit (its plan shared by every start's, and by the robust loss's
  // first plain fit: the plan reads the rows' times and wells, not their heads or sigmas). The
  // deck's start: its heads must weigh, row by row; the deck's own start begins with this point.
  FitForwardModel model(deck, rows, plan.coordinates, settings.jobs);
  model.coordinatesOf(deck, plan.deckTheta.data());
  model.evaluate(plan.deckTheta.data());
  result.fault = checkStartResiduals(rows, result.used, model.heads());
  if (!result.fault.empty()) return result;

  const bool sigmaGiven =
      std::any_of(rows.begin(), rows.end(), [](const Observation& o) { return o.sigmaGiven; });
  if (settings.huberScale <= 0.0 || sigmaGiven) {
    fitFromStarts(model, deck, rows, settings, plan, result);
    return result;
  }
  // A robust loss on a record without sigmas: its scale in units of the residuals' own spread,
  // from a first plain fit, so that huber:3 means three standard deviations.
  FitSettings plainSettings = settings;
  plainSettings.huberScale = 0.0;
  auto plain = std::make_unique<FitResult>(result);
  fitFromStarts(model, deck, rows, plainSettings, plan, *plain);
  const double scale = robustScale(*plain);
  if (!std::isnormal(1.0 / (scale * scale))) {
    fitFromStarts(model, deck, rows, settings, plan, result);
    result.flags.push_back("the residuals' robust spread (" + exact(scale) +
                           ") cannot scale the loss: huber's scale is in the heads' units");
    return result;
  }
  std::vector<Observation> scaled = rows;
  for (Observation& o : scaled) o.sigma = scale;
  result.rows = scaled;
  fitFromStarts(model, deck, scaled, settings, plan, result);
  result.robustScale = scale;
  return result;
}

}  // namespace kaven
