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
  double sum = 0.0;
  for (Eigen::Index j = 0; j < count; ++j) {
    sum += levelFit.parameters(firstLag + j);
    brf.lagHours.push_back(lagSeconds[static_cast<std::size_t>(j)] / 3600.0);
    brf.cumulative.push_back(-sum);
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
  Eigen::MatrixXd z = design * (levelFit.covariance.middleCols(firstLag, count) / s2);
  for (Eigen::Index j = 1; j < count; ++j) z.col(j) += z.col(j - 1);
  const auto degreesOfFreedom = static_cast<double>(n - design.cols());
  Eigen::VectorXd variance = Eigen::VectorXd::Zero(count);
  for (Eigen::Index k = 0; k <= autocorrelationLags && k < n; ++k) {
    const Eigen::Index m = n - k;
    const double gamma = residual.head(m).dot(residual.tail(m)) / degreesOfFreedom;
    const double weight =
        1.0 - static_cast<double>(k) / static_cast<double>(autocorrelationLags + 1);
    const double factor = (k == 0 ? 1.0 : 2.0) * weight * gamma;
    variance +=
        factor *
        (z.topRows(m).array() * z.bottomRows(m).array()).colwise().sum().matrix().transpose();
  }
  for (Eigen::Index j = 0; j < count; ++j) {
    brf.stdError[static_cast<std::size_t>(j)] = std::sqrt(std::max(0.0, variance(j)));
  }
}

}  // namespace tidegen
