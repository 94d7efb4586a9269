// The data of the model fits: each fitted wave's response with its coloured covariance, and the
// barometric response at each wave's frequency from the distributed lags' transfer function
// B(omega) = sum of b_k exp(-i omega tau_k). The transfer function gives the barometric response
// at every wave with the covariance of the same lag coefficients, where the frequency-domain
// efficiency gives it at S2 alone (and there mixed with the strain's S2).
#include "tidegen/response/response_model_ranking.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

#include "tidegen/response/response_model_fit.h"

namespace tidegen {

namespace {

double omegaOfSpeed(double degPerHour) {
  return degPerHour * std::numbers::pi / 180.0 / 3600.0;  // rad/s
}

// The barometric response at each fitted wave. The lag coefficients' covariance is the fit's
// white one, coloured by the factor that colours the regression's efficiency (a sum of the same
// coefficients).
void barometricAtWaves(const ResponseResult& result, std::vector<ObservedResponse>& out) {
  if (result.pressureLags < 0 || !result.efficiencyRegression.known) return;
  std::size_t first = result.parameterNames.size();
  for (std::size_t i = 0; i < result.parameterNames.size(); ++i) {
    if (result.parameterNames[i] == "pressure_lag_0") first = i;
  }
  if (first == result.parameterNames.size()) return;
  const auto count = static_cast<std::size_t>(result.pressureLags) + 1;
  const std::size_t p = result.parameters.size();
  const double white = result.efficiencyRegression.stdErrorWhite;
  const double colour =
      white > 0.0 ? std::pow(result.efficiencyRegression.stdError / white, 2) : 1.0;
  for (const WaveResponse& w : result.waves) {
    if (!w.fitted) continue;
    ObservedResponse o;
    o.wave = w.name;
    o.omega = omegaOfSpeed(w.speedDegPerHour);
    std::vector<double> c(count), s(count);
    for (std::size_t k = 0; k < count; ++k) {
      const double hours =
          result.lagsChosen ? result.lagHours[k] : static_cast<double>(k) * result.lagStepHours;
      const double phase = o.omega * hours * 3600.0;
      c[k] = std::cos(phase);
      s[k] = -std::sin(phase);
      o.value += result.parameters[first + k] * std::complex<double>(c[k], s[k]);
    }
    double cov[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    for (std::size_t a = 0; a < count; ++a) {
      for (std::size_t b = 0; b < count; ++b) {
        const double v = result.covariance[(first + a) * p + first + b];
        cov[0][0] += c[a] * v * c[b];
        cov[0][1] += c[a] * v * s[b];
        cov[1][1] += s[a] * v * s[b];
      }
    }
    cov[1][0] = cov[0][1];
    // Lag 0 alone gives a real response: its imaginary part is known exactly (0), and the
    // whitening needs a variance there.
    if (!(cov[1][1] > 1e-12 * cov[0][0])) cov[1][1] = cov[0][0];
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) o.covariance[a][b] = cov[a][b] * colour;
    }
    if (o.covariance[0][0] > 0.0) out.push_back(o);
  }
}

}  // namespace

void rankWellModels(const ResponseOptions& options, ResponseResult& result) {
  ModelFitInput input;
  input.radii = options.radii;
  input.thickness = options.thickness;
  input.storativity = options.storativity;
  input.poisson = options.poisson;
  for (const WaveResponse& w : result.waves) {
    if (!w.fitted || !(w.covariance[0][0] > 0.0 && w.covariance[1][1] > 0.0)) continue;
    ObservedResponse o;
    o.wave = w.name;
    o.omega = omegaOfSpeed(w.speedDegPerHour);
    o.value = w.response;
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) o.covariance[a][b] = w.covariance[a][b];
    }
    input.strain.push_back(o);
  }
  if (input.strain.empty()) return;
  barometricAtWaves(result, input.barometric);
  fitWellModels(input, result.models, result.modelsSummary);
}

}  // namespace tidegen
