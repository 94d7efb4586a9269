// The barometric response function's values and errors.
#include "tidegen/response/barometric_response.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tidegen/response/coloured_error.h"

namespace tidegen {

void barometricResponseFunction(const HarmonicFit& levelFit,
                                const Eigen::Ref<const Eigen::MatrixXd>& design,
                                const Eigen::Ref<const Eigen::VectorXd>& residual,
                                Eigen::Index firstLag, std::span<const double> lagSeconds,
                                Eigen::Index autocorrelationLags,
                                std::span<const double> lagCovariance, BarometricResponse& brf) {
  brf = BarometricResponse{};
  const auto count = static_cast<Eigen::Index>(lagSeconds.size());
  if (count == 0) return;
  brf.known = true;
  brf.reachHours = lagSeconds.back() / 3600.0;
  // B_j = -(b_0 + ... + b_j) = c_j' b with c_j minus ones over the first j + 1 lag columns; its
  // white variance c_j' C c_j holds every cross term of the coefficients' covariance.
  // Each sum is formed as the efficiency's is, so that B at the longest lag is that value.
  for (Eigen::Index j = 0; j < count; ++j) {
    brf.lagHours.push_back(lagSeconds[static_cast<std::size_t>(j)] / 3600.0);
    brf.cumulative.push_back(-levelFit.parameters.segment(firstLag, j + 1).sum());
    const double white = levelFit.covariance.block(firstLag, firstLag, j + 1, j + 1).sum();
    brf.stdErrorWhite.push_back(std::sqrt(std::max(0.0, white)));
  }
  brf.stdError = brf.stdErrorWhite;
  // The fall from the peak to the longest lag is minus the sum of the coefficients after the
  // peak: its own error, not the two B's, as neighbouring B's share most of their coefficients.
  brf.peak = static_cast<std::size_t>(
      std::max_element(brf.cumulative.begin(), brf.cumulative.end()) - brf.cumulative.begin());
  const auto afterPeak = static_cast<Eigen::Index>(brf.peak) + 1;
  const Eigen::Index fallCount = count - afterPeak;
  if (fallCount > 0) {
    const double white =
        levelFit.covariance.block(firstLag + afterPeak, firstLag + afterPeak, fallCount, fallCount)
            .sum();
    brf.fallStdError = std::sqrt(std::max(0.0, white));
  }
  const double s2 = levelFit.residualStd * levelFit.residualStd;
  const Eigen::Index n = residual.size();
  if (!(s2 > 0.0) || n == 0) return;
  // Coloured: B_j is -z_j'e with z_j = X (X'X)^-1 c_j, its variance from the residual's
  // autocovariances. The z_j come a few lags at a time, so that only a block of them is held
  // beside the design; the longest lag's alone, as the regression efficiency's is, so that the
  // two are one number.
  const Eigen::VectorXd gamma = residualAutocovariances(residual, autocorrelationLags,
                                                        static_cast<double>(n - design.cols()));
  constexpr Eigen::Index BLOCK = 8;
  Eigen::Index from = 0;
  if (lagCovariance.size() == static_cast<std::size_t>(count * count)) {
    // c_j' C c_j is the sum of C's leading (j + 1) x (j + 1) block: each from the last by the new
    // column's entries above the diagonal, twice, and its diagonal one.
    const auto at = [&](Eigen::Index i, Eigen::Index j) {
      return lagCovariance[static_cast<std::size_t>(i * count + j)];
    };
    double variance = 0.0;
    for (Eigen::Index j = 0; j < count - 1; ++j) {
      double edge = 0.0;
      for (Eigen::Index i = 0; i < j; ++i) edge += at(i, j);
      variance += 2.0 * edge + at(j, j);
      brf.stdError[static_cast<std::size_t>(j)] = std::sqrt(std::max(0.0, variance));
    }
    from = count - 1;
  }
  while (from < count) {
    const Eigen::Index width = from < count - 1 ? std::min(BLOCK, count - 1 - from) : 1;
    const Eigen::MatrixXd z = coefficientSumLoadings(levelFit, design, firstLag, from + 1, width);
    for (Eigen::Index j = 0; j < width; ++j) {
      brf.stdError[static_cast<std::size_t>(from + j)] =
          std::sqrt(bartlettVariance(z.col(j), gamma, autocorrelationLags));
    }
    from += width;
  }
  if (fallCount > 0) {
    const Eigen::MatrixXd z =
        coefficientSumLoadings(levelFit, design, firstLag + afterPeak, fallCount, 1);
    brf.fallStdError = std::sqrt(bartlettVariance(z.col(0), gamma, autocorrelationLags));
  }
}

}  // namespace tidegen
