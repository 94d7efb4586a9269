// The four well models fitted side by side to the level's complex responses at the resolved
// waves, weighted by their errors, each with its parameters' intervals, its misfit and AICc, and
// ranked. Called by the response analysis.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "tidegen/response/response_models.h"

namespace tidegen {

// A wave's response: the level over the negative strain (m per nanostrain) or over the pressure
// (m per m of water), with the covariance of its real and imaginary parts.
struct ObservedResponse {
  std::string wave;
  double omega = 0.0;  // rad/s
  std::complex<double> value;
  double covariance[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
};

struct ModelFitInput {
  std::vector<ObservedResponse> strain;
  std::vector<ObservedResponse> barometric;  // empty without a pressure
  // The lags (s) of the distributed-lag regression the barometric responses come from, and the
  // record's interval (s); empty: the responses are the level's own at each frequency.
  std::vector<double> barometricLagSeconds;
  double recordIntervalSeconds = 0.0;
  // The joint covariance of the barometric responses' real and imaginary parts, wave by wave
  // (2 x 2 blocks, row-major, 2n x 2n): the responses of one lag regression at nearby waves are
  // nearly the same sum of its coefficients. Empty: the waves' own blocks alone.
  std::vector<double> barometricCovariance;
  WellRadii radii;
  double thickness = 0.0;    // m; 0: not given
  double storativity = 0.0;  // S held; 0: free (with the thickness) or held at HELD_STORATIVITY
  double poisson = 0.25;
};

// S where neither the thickness nor S is given: the phase depends on S through ln S alone, too
// weakly over the tidal bands to be fitted beside T.
inline constexpr double HELD_STORATIVITY = 1e-5;

enum class WellModel : int { OpenWell, Leaky, Skin, Unconfined };
inline constexpr int WELL_MODEL_COUNT = 4;

// A model's parameters: ln T, ln Ss and the model's own (ln K'/b', the skin factor, ln of the
// drainage), and for the unconfined model's barometric response ln of the air diffusion and the
// loading efficiency.
struct ModelParameters {
  double T = 0.0;
  double S = 0.0;
  double Ss = 0.0;
  double extra = 0.0;
  double airDiffusion = 0.0;
  double loadingEfficiency = 0.0;
};

// The model's level over the negative strain (m per nanostrain) at omega.
std::complex<double> modelStrainResponse(WellModel model, const ModelParameters& p,
                                         const WellRadii& radii, double poisson, double omega);

struct FittedParameter {
  std::string name;
  std::string unit;
  bool known = false;      // false: its error is not known (it sits at its bound, or the data do
                           // not bear on it)
  bool determined = true;  // false: the data do not bear on it (a flat direction of the misfit),
                           // value is only where the fit stopped, and the reports give none
  double value = 0.0;      // at its bound: the bound
  double stdError = 0.0;
  double low = 0.0;
  double high = 0.0;
  bool atBound = false;
  bool fixed = false;
  std::string fittedTo;  // "strain" or "pressure"
};

struct ModelFit {
  WellModel model = WellModel::OpenWell;
  std::string name;
  std::string reference;
  std::string status;  // "converged", "not converged", "not fitted"
  std::string whyNot;
  std::vector<FittedParameter> parameters;
  ModelParameters values;
  double misfit = 0.0;  // chi^2 of the strain responses
  int points = 0;
  int parametersFitted = 0;
  bool ranked = false;
  double aicc = 0.0;
  double deltaAicc = 0.0;
  int rank = 0;
  double barometricMisfit = 0.0;  // chi^2 of the barometric responses (the unconfined model)
  int barometricPoints = 0;
  std::vector<std::string> cannotTellApart;
  std::vector<double> curveFrequencyCpd;
  std::vector<double> curveAmplitude;
  std::vector<double> curvePhaseDeg;
};

// The four models fitted and sorted by rank (the unranked last); the summary sentence.
void fitWellModels(const ModelFitInput& input, std::vector<ModelFit>& fits, std::string& summary);

}  // namespace tidegen
