// The error of a sum of a least-squares fit's coefficients when the fit's residual is not white:
// the regression's barometric efficiency, the barometric response function and the level's steps
// all take theirs from here, so that the same sum has the same error wherever it is reported.
#pragma once

#include <Eigen/Dense>

#include "tidegen/response/response_fit.h"

namespace tidegen {

// The loadings z = X (X'X)^-1 c of sums of the fit's coefficients, X the fit's design, one a
// column: column i for the sum over the count + i coefficients from `first` on (c is one there,
// zero elsewhere). A sum's error is z'e for the residual e. The fit's residual variance must be
// above 0. The same sum asked in a block of the same width gives the same bits.
Eigen::MatrixXd coefficientSumLoadings(const HarmonicFit& fit,
                                       const Eigen::Ref<const Eigen::MatrixXd>& design,
                                       Eigen::Index first, Eigen::Index count, Eigen::Index width);

// The residual's autocovariances gamma_k, k = 0 up to the reach (at most the rows - 1), each
// divided by the fit's degrees of freedom as the white variance is, so that a reach of 0 gives it.
Eigen::VectorXd residualAutocovariances(const Eigen::Ref<const Eigen::VectorXd>& residual,
                                        Eigen::Index reach, double degreesOfFreedom);

// The variance of z'e from e's autocovariances gamma (residualAutocovariances for this reach) with
// Bartlett's weights 1 - k / (reach + 1), which keep it positive, against those of z (Newey and
// West, 1987, Econometrica 55, 703-708); at least 0.
double bartlettVariance(const Eigen::Ref<const Eigen::VectorXd>& z,
                        const Eigen::Ref<const Eigen::VectorXd>& gamma, Eigen::Index reach);

// The covariance of the fit's coefficients first .. first + count - 1 when its residual is not
// white: the loadings z_i = X (X'X)^-1 e_i, one for each coefficient, and their Bartlett-weighted
// cross-products against the residual's autocovariances gamma, as bartlettVariance forms one
// variance (count x count).
Eigen::MatrixXd colouredCoefficientCovariance(const HarmonicFit& fit,
                                              const Eigen::Ref<const Eigen::MatrixXd>& design,
                                              Eigen::Index first, Eigen::Index count,
                                              const Eigen::Ref<const Eigen::VectorXd>& gamma,
                                              Eigen::Index reach);

// The covariance of za'e and zb'e the same way: bartlettVariance of each on the diagonal, and the
// cross terms with the same weights off it.
void bartlettCovariance(const Eigen::Ref<const Eigen::VectorXd>& za,
                        const Eigen::Ref<const Eigen::VectorXd>& zb,
                        const Eigen::Ref<const Eigen::VectorXd>& gamma, Eigen::Index reach,
                        double (&covariance)[2][2]);

}  // namespace tidegen
