// The fit's forward model: heads at the observations and their derivatives with respect to the
// fit's coordinates, from a deck held in memory (no files): the unit responses of a deck run for
// the heads, the Laplace-domain sensitivities for the derivatives, and FFT convolution. Called
// by the fit, once per trial point of the solver.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kaven/fit/fit_observed.h"
#include "kaven/model/fft_convolution.h"
#include "kaven/model/model.h"
#include "kaven/model/unit_sensitivities.h"

namespace kaven {

// What one fit coordinate moves.
enum class CoordinateKind : int {
  LogProperty,  // ln P for the property `property` (a SensitivityParameter)
  Diffusivity,  // ln (AK/AS): AK moves, AS stays; the one combination a confined aquifer fixes
  Datum,        // HINIT itself
};
struct FitCoordinate {
  CoordinateKind kind = CoordinateKind::LogProperty;
  int property = SENS_AK;
};

// The forward columns of the wells in memory at a time are held within this many bytes: up to
// it every well's columns of one evaluation are formed side by side, beyond it the wells pass
// through in batches (at least one well a batch). One well's columns take 8 (NT + 1) bytes
// each: the head response, and each fitted property's sensitivity when derivatives are asked.
inline constexpr std::size_t FIT_COLUMN_BUDGET = std::size_t{1} << 30;

// The work of a forward run (ns of Laplace-domain terms) that pays for a thread, as in the
// deck's convolution: a run of less stays on the calling thread, a longer one takes a worker
// for each such share, up to the jobs offered. A thread's start costs tens of microseconds, and
// on a busy machine the run then waits for it to be scheduled.
inline constexpr double FIT_WORK_PER_WORKER = 1.0e6;

// What every start of one fit shares and no evaluation changes: the deck, the Stehfest weights,
// the coordinates, each row's well, step and fraction, the stress rates' transform and the FFT
// plans. Made once per fit; read by any number of forward models at the same time.
class FitForwardPlan {
 public:
  // `rows` are the observations to model (all of them, warm-up included, so that the fitted
  // column covers every row); the model covers the steps up to the last one they need.
  FitForwardPlan(const InputModel& deck, const std::vector<Observation>& rows,
                 std::vector<FitCoordinate> coordinates);
  FitForwardPlan(const FitForwardPlan&) = delete;
  FitForwardPlan& operator=(const FitForwardPlan&) = delete;
  FitForwardPlan(FitForwardPlan&&) = delete;
  FitForwardPlan& operator=(FitForwardPlan&&) = delete;
  ~FitForwardPlan();

  int steps() const { return steps_; }
  int wells() const { return static_cast<int>(wellX_.size()); }
  std::size_t rows() const { return rowWell_.size(); }

 private:
  friend class FitForwardModel;
  std::unique_ptr<InputModel> deck_;
  StehfestWeights weights_;
  std::vector<FitCoordinate> coordinates_;
  std::vector<int> properties_;            // the SensitivityParameters whose columns are convolved
  std::vector<int> propertyOfCoordinate_;  // index into properties_, or -1 for the datum
  int steps_ = 0;                          // NT of the in-memory runs
  std::vector<double> wellX_;
  std::vector<std::vector<int>> wellRows_;  // the rows of each well, in the order read
  std::vector<int> rowWell_, rowStep_;
  std::vector<double> rowFraction_;
  std::unique_ptr<FftConvolution> fft_;
};

// One start's forward model: its trial deck and what it keeps of the last two points (per row,
// the heads' response part and the derivatives), so that a point asked for again, or one that
// moves HINIT alone, is not run again. Cheap to make from a shared plan; one per start of a
// multi-start fit, each used by one thread at a time (its forward runs have threads of their
// own, up to `jobs` of them, as many as the run's work pays for).
class FitForwardModel {
 public:
  // `workPerWorker` (ns) is the share of a run's work that pays a worker (0: every job
  // offered is a worker, whatever the work).
  FitForwardModel(std::shared_ptr<const FitForwardPlan> plan, int jobs,
                  std::size_t columnBudget = FIT_COLUMN_BUDGET,
                  double workPerWorker = FIT_WORK_PER_WORKER);
  // A model with a plan of its own.
  FitForwardModel(const InputModel& deck, const std::vector<Observation>& rows,
                  std::vector<FitCoordinate> coordinates, int jobs);
  FitForwardModel(const FitForwardModel&) = delete;
  FitForwardModel& operator=(const FitForwardModel&) = delete;
  FitForwardModel(FitForwardModel&&) = delete;
  FitForwardModel& operator=(FitForwardModel&&) = delete;
  ~FitForwardModel();

  // The threads offered to its forward runs from now on (its numbers do not depend on them).
  void setJobs(int jobs);
  // The estimated work of one run of the heads or of the derivatives (ns), and the workers
  // such a run takes of the jobs offered.
  double runWork(bool derivatives) const;
  int runWorkers(bool derivatives) const;

  // The coordinates' values of a deck (their start values when it is the fitted one).
  void coordinatesOf(const InputModel& deck, double* theta) const;
  // The deck values that the coordinates theta stand for, written into `deck`.
  void apply(const double* theta, InputModel& deck) const;

  // The heads at every row and, when `withJacobian`, the Jacobian d head_i / d theta_c
  // (row-major, rows x coordinates) at theta. False when any of them is not finite (a trial
  // point beyond what the solution represents). Without the Jacobian, jacobian() holds that of
  // an earlier point.
  bool evaluate(const double* theta, bool withJacobian = true);

  const std::vector<double>& heads() const { return heads_; }
  const std::vector<double>& jacobian() const { return jacobian_; }
  int coordinates() const { return static_cast<int>(plan_->coordinates_.size()); }
  int steps() const { return plan_->steps_; }
  const std::shared_ptr<const FitForwardPlan>& plan() const { return plan_; }
  // Forward runs made so far: of the heads, and of the derivatives (each over every well).
  int headRuns() const { return headRuns_; }
  int derivativeRuns() const { return derivativeRuns_; }

 private:
  // What a run left per row, and the response coordinates it was run at.
  struct Kept {
    std::vector<double> at;
    std::vector<double> rows;
    bool known = false;
    long stamp = 0;
  };
  void run(bool derivatives, std::vector<double>& target);
  const std::vector<double>& keptOrRun(Kept (&kept)[2], bool derivatives,
                                       const std::vector<double>& at);

  std::shared_ptr<const FitForwardPlan> plan_;
  int jobs_;
  std::size_t columnBudget_;
  double workPerWorker_;
  std::unique_ptr<InputModel> model_;  // the plan's deck at the point being run
  // Per row, the head less HINIT, and the derivatives (per property of the plan), at the last
  // two points of each.
  Kept keptHeads_[2], keptDerivatives_[2];
  long stamp_ = 0;
  std::vector<double> heads_, jacobian_;
  int headRuns_ = 0, derivativeRuns_ = 0;
};

}  // namespace kaven
