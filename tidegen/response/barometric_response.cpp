// The barometric response function's values and errors.
#include "tidegen/response/barometric_response.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tidegen {

void barometricResponseFunction(const HarmonicFit& levelFit,
                                const Eigen::Ref<const Eigen::MatrixXd>& design,
                                const Eigen::Ref<const Eigen::VectorXd>& residual,
                                Eigen::Index firstLag, std::span<const double> lagSeconds,
                                Eigen::Index autocorrelationLags, BarometricResponse& brf) {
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
  const double s2 = levelFit.residualStd * levelFit.residualStd;
  const Eigen::Index n = residual.size();
  if (!(s2 > 0.0) || n == 0) return;
  // Coloured: B_j is z_j'e with z_j = X (X'X)^-1 c_j; the variance of such a sum over a residual
  // that is not white, from its autocovariances gamma_k up to the reach with Bartlett's weights
  // 1 - k / (K + 1) against those of z_j (Newey and West, 1987, Econometrica 55, 703-708), each
  // gamma divided by the fit's degrees of freedom as the white variance is.
  const auto degreesOfFreedom = static_cast<double>(n - design.cols());
  const Eigen::Index reach = std::min(autocorrelationLags, n - 1);
  Eigen::VectorXd gamma(reach + 1);
  for (Eigen::Index k = 0; k <= reach; ++k) {
    gamma(k) = residual.head(n - k).dot(residual.tail(n - k)) / degreesOfFreedom;
  }
  // The z_j a few lags at a time, each the one before plus its lag's column, so that only a
  // block of them is held beside the design.
  constexpr Eigen::Index BLOCK = 8;
  Eigen::VectorXd previous = Eigen::VectorXd::Zero(n);
  Eigen::MatrixXd z;
  for (Eigen::Index from = 0; from < count; from += BLOCK) {
    const Eigen::Index width = std::min(BLOCK, count - from);
    z.noalias() = design * (levelFit.covariance.middleCols(firstLag + from, width) / s2);
    z.col(0) += previous;
    for (Eigen::Index j = 1; j < width; ++j) z.col(j) += z.col(j - 1);
    previous = z.col(width - 1);
    Eigen::VectorXd variance = Eigen::VectorXd::Zero(width);
    for (Eigen::Index k = 0; k <= reach; ++k) {
      const Eigen::Index m = n - k;
      const double weight =
          1.0 - static_cast<double>(k) / static_cast<double>(autocorrelationLags + 1);
      const double factor = (k == 0 ? 1.0 : 2.0) * weight * gamma(k);
      for (Eigen::Index j = 0; j < width; ++j) {
        variance(j) += factor * z.col(j).head(m).dot(z.col(j).tail(m));
      }
    }
    for (Eigen::Index j = 0; j < width; ++j) {
      brf.stdError[static_cast<std::size_t>(from + j)] = std::sqrt(std::max(0.0, variance(j)));
    }
  }
}

}  // namespace tidegen
