// The fit's forward model: heads at the observations and their derivatives with respect to the
// fit's coordinates, from a deck held in memory (no files), the Laplace-domain sensitivities
// and FFT convolution. Called by the fit, once per trial point of the solver.
#pragma once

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

class FitForwardModel {
 public:
  // `rows` are the observations to model (all of them, warm-up included, so that the fitted
  // column covers every row); the model covers the steps up to the last one they need.
  FitForwardModel(const InputModel& deck, const std::vector<Observation>& rows,
                  std::vector<FitCoordinate> coordinates, int jobs);
  FitForwardModel(const FitForwardModel&) = delete;
  FitForwardModel& operator=(const FitForwardModel&) = delete;
  FitForwardModel(FitForwardModel&&) = delete;
  FitForwardModel& operator=(FitForwardModel&&) = delete;
  ~FitForwardModel();

  // The coordinates' values of a deck (their start values when it is the fitted one).
  void coordinatesOf(const InputModel& deck, double* theta) const;
  // The deck values that the coordinates theta stand for, written into `deck`.
  void apply(const double* theta, InputModel& deck) const;

  // The heads at every row and the Jacobian d head_i / d theta_c (row-major, rows x
  // coordinates) at theta. False when any of them is not finite (a trial point beyond what the
  // solution represents).
  bool evaluate(const double* theta);

  const std::vector<double>& heads() const { return heads_; }
  const std::vector<double>& jacobian() const { return jacobian_; }
  int coordinates() const { return static_cast<int>(coordinates_.size()); }
  int steps() const { return steps_; }

 private:
  void responses(int well, int firstLag, int lastLag);

  std::unique_ptr<InputModel> model_;
  StehfestWeights weights_;
  std::vector<FitCoordinate> coordinates_;
  std::vector<int> properties_;  // the SensitivityParameters whose columns are convolved
  int jobs_;
  int steps_;  // NT of the in-memory runs
  std::vector<double> wellX_;
  std::vector<DimensionlessParameters> wellParams_;  // each well's, set before the workers start
  std::vector<int> rowWell_, rowStep_;
  std::vector<double> rowFraction_;
  std::vector<double> HRATE_;
  std::unique_ptr<FftConvolution> fft_;
  // Per well, 1 + properties_.size() columns of steps_ + 1 values: the head response, then its
  // sensitivities; and their superposition sums.
  std::vector<std::vector<double>> columns_, sums_;
  std::vector<double> heads_, jacobian_;
};

}  // namespace kaven
