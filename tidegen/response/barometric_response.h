// The barometric response function from the level's fit: the distributed lag coefficients summed
// up to each lag, with their errors from the fit's covariance and from the residual's
// autocorrelation. Called by the response analysis.
#pragma once

#include <Eigen/Dense>
#include <span>

#include "tidegen/response/response_fit.h"
#include "tidegen/response/response_functions.h"

namespace tidegen {

// B at each lag from the level's fit, whose lag coefficients stand from column firstLag on, one
// for each of lagSeconds (lag 0 first). The coloured errors are Newey and West's (Bartlett's
// weights over autocorrelationLags rows of the residual's autocovariances), as the regression's
// efficiency has them: B at the longest lag is that efficiency, with its errors. lagCovariance is
// the lag coefficients' coloured covariance with the same weights (colouredCoefficientCovariance,
// row by row, lagSeconds.size() squared values) where the caller has it, or empty: the errors of
// the shorter lags come from it then, without a pass over the rows.
void barometricResponseFunction(const HarmonicFit& levelFit,
                                const Eigen::Ref<const Eigen::MatrixXd>& design,
                                const Eigen::Ref<const Eigen::VectorXd>& residual,
                                Eigen::Index firstLag, std::span<const double> lagSeconds,
                                Eigen::Index autocorrelationLags,
                                std::span<const double> lagCovariance, BarometricResponse& brf);

}  // namespace tidegen
