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

// The barometric response at each fitted wave from the lags before the last, with the joint
// covariance of all of them from the lag coefficients' coloured covariance (the white one where
// the residual gave none). The last lag stands for every lag beyond it: a pressure that wanders
// puts there the response's slow tail, which over a record of months the drift shares, so it is
// left out of the sums here and of the model's (the fit sees the model through the same lags).
void barometricAtWaves(const ResponseResult& result, ModelFitInput& in) {
  if (result.pressureLags < 0 || !result.efficiencyRegression.known) return;
  std::size_t first = result.parameterNames.size();
  for (std::size_t i = 0; i < result.parameterNames.size(); ++i) {
    if (result.parameterNames[i] == "pressure_lag_0") first = i;
  }
  if (first == result.parameterNames.size()) return;
  const auto count = static_cast<std::size_t>(result.pressureLags) + 1;
  const std::size_t used = count > 1 ? count - 1 : count;
  const std::size_t p = result.parameters.size();
  // The coloured covariance of the lags used; lag 0's alone is the barometric response
  // function's first value's.
  const bool coloured = result.lagCovarianceColoured.size() == count * count;
  const bool firstAlone = used == 1 && !result.brf.stdError.empty();
  const auto lagCovariance = [&](std::size_t a, std::size_t b) {
    if (coloured) return result.lagCovarianceColoured[a * count + b];
    if (firstAlone) return result.brf.stdError[0] * result.brf.stdError[0];
    return result.covariance[(first + a) * p + first + b];
  };
  for (std::size_t k = 0; k < count; ++k) {
    in.barometricLagSeconds.push_back(
        3600.0 *
        (result.lagsChosen ? result.lagHours[k] : static_cast<double>(k) * result.lagStepHours));
  }
  // Each wave's two rows of the map from the lag coefficients to its response.
  std::vector<std::vector<double>> rows;
  for (const WaveResponse& w : result.waves) {
    if (!w.fitted) continue;
    ObservedResponse o;
    o.wave = w.name;
    o.omega = omegaOfSpeed(w.speedDegPerHour);
    std::vector<double> c(count, 0.0), s(count, 0.0);
    for (std::size_t k = 0; k < used; ++k) {
      const double phase = o.omega * in.barometricLagSeconds[k];
      c[k] = std::cos(phase);
      s[k] = -std::sin(phase);
      o.value += result.parameters[first + k] * std::complex<double>(c[k], s[k]);
    }
    rows.push_back(std::move(c));
    rows.push_back(std::move(s));
    in.barometric.push_back(o);
  }
  const std::size_t m = rows.size();
  in.barometricCovariance.assign(m * m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      double v = 0.0;
      for (std::size_t a = 0; a < used; ++a) {
        for (std::size_t b = 0; b < used; ++b) v += rows[i][a] * lagCovariance(a, b) * rows[j][b];
      }
      in.barometricCovariance[i * m + j] = v;
    }
  }
  // Each wave's own block; lag 0 alone gives a real response, its imaginary part known exactly
  // (0), and the whitening needs a variance there.
  for (std::size_t w = 0; w < in.barometric.size(); ++w) {
    double* at = &in.barometricCovariance[2 * w * m + 2 * w];
    if (!(at[m + 1] > 1e-12 * at[0])) at[m + 1] = at[0];
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        in.barometric[w].covariance[a][b] =
            in.barometricCovariance[(2 * w + static_cast<std::size_t>(a)) * m + 2 * w +
                                    static_cast<std::size_t>(b)];
      }
    }
  }
  // A wave without a variance cannot be weighed: none of them are then.
  for (const ObservedResponse& o : in.barometric) {
    if (!(o.covariance[0][0] > 0.0)) {
      in.barometric.clear();
      in.barometricCovariance.clear();
      in.barometricLagSeconds.clear();
      return;
    }
  }
  in.recordIntervalSeconds = result.recordIntervalHours * 3600.0;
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
  barometricAtWaves(result, input);
  fitWellModels(input, result.models, result.modelsSummary);
}

}  // namespace tidegen
