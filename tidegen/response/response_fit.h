// Harmonic least squares of a record on the main tidal waves, a drift polynomial and the
// barometric pressure at distributed lags, with the full covariance of the estimates (Eigen).
// Called by the response analysis.
#pragma once

#include <Eigen/Dense>
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace tidegen {

// A tidal wave by its Doodson number: multiples of the mean lunar time tau and of the mean
// longitudes s (Moon), h (Sun), p (lunar perigee), N' (negative of the node) and p1 (solar
// perigee).
struct TidalWave {
  std::string_view name;
  std::array<std::int32_t, 6> doodson;
};

inline constexpr std::array<TidalWave, 5> RESPONSE_WAVES = {{
    {"O1", {1, -1, 0, 0, 0, 0}},
    {"K1", {1, 1, 0, 0, 0, 0}},
    {"N2", {2, -1, 0, 1, 0, 0}},
    {"M2", {2, 0, 0, 0, 0, 0}},
    {"S2", {2, 2, -2, 0, 0, 0}},
}};

// A wave's speed in degrees per hour, from the rates of the mean elements.
double waveSpeed(const TidalWave& wave);

// What a fit holds besides the waves: a drift polynomial of a degree, and columns of other
// regressors (the rest of the tide, the lagged pressure) given with the rows.
struct FitDesign {
  std::vector<std::size_t> waves;  // indices into RESPONSE_WAVES
  std::int32_t driftDegree = 2;
};

// The estimates of one harmonic fit. The parameters are, in order: for each wave its cosine and
// sine coefficient (the series is a cos(w t) + b sin(w t), t in hours from the first row), the
// drift's Legendre coefficients of degree 0 up, then one coefficient for each extra column.
struct HarmonicFit {
  Eigen::VectorXd parameters;
  Eigen::MatrixXd covariance;
  double residualStd = 0.0;
  std::int64_t rows = 0;
  bool fullRank = false;
};

// The design's columns of the waves and the drift: 2 for each wave and the drift's degree + 1.
Eigen::Index baseColumns(const FitDesign& design);

// The waves' and the drift's columns of the rows at hours t (the drift's Legendre polynomials on
// [t of the first row, t of the last]) in the first baseColumns of the matrix, which has a row
// for each hour; the columns after them are the caller's (the rest of the tide, the pressure).
void designMatrix(const FitDesign& design, std::span<const double> hours,
                  Eigen::Ref<Eigen::MatrixXd> matrix);

// Writes the design into the matrix given (sized by the caller), the same values every time.
using DesignWriter = std::function<void(Eigen::Ref<Eigen::MatrixXd>)>;
// Writes the observation columns into the matrix given (a row for each of the design's).
using ObservationsWriter = std::function<void(Eigen::Ref<Eigen::MatrixXd>)>;
// Takes the residual of observation column c.
using ResidualReader = std::function<void(Eigen::Index, const Eigen::Ref<const Eigen::VectorXd>&)>;

// Least squares of each observation column on the design, sharing one factorization, with the
// design's own storage as the factorization's: `write` fills the matrix, which is scaled and
// factorized in place, and fills it again for the residuals, so that the matrix holds the design
// on return and no second copy of it is made. `observe` fills `observations` (the caller's
// storage, a column each), which hold the residuals on return. The covariance of each fit is its
// residual variance times (X^T X)^-1; `residual` (if any) sees each column's residual. The QR
// runs by blocks of rows on up to `workers` threads (0: the machine's cores), the same bits on
// any number of them.
void leastSquares(Eigen::Ref<Eigen::MatrixXd> matrix, const DesignWriter& write,
                  Eigen::Ref<Eigen::MatrixXd> observations, const ObservationsWriter& observe,
                  std::vector<HarmonicFit>& results, const ResidualReader& residual = {},
                  std::int32_t workers = 0);

// The least squares of one observation column on a design X and on X T (T a column transform,
// p x p), from one factorization of X: the blocks' triangles of X times T are those of X T, and
// the two share Q'y and the residual (X T spans X's columns). The matrix holds the design on
// return. False, with nothing fitted, when either design lies near the rank threshold or below
// it: each is then fitted on its own.
bool leastSquaresAndTransformed(Eigen::Ref<Eigen::MatrixXd> matrix, const DesignWriter& write,
                                const ObservationsWriter& observe, const Eigen::MatrixXd& transform,
                                HarmonicFit& fit, HarmonicFit& transformedFit,
                                std::int32_t workers = 0);

// The complex amplitude a - i b of the wave whose cosine coefficient stands at `at` of the fit
// (a cos(w t) + b sin(w t)), and the covariance of its real and imaginary parts.
void waveAmplitude(const HarmonicFit& fit, Eigen::Index at, std::complex<double>& z,
                   double (&c)[2][2]);

// Standard errors of the modulus and of the argument (degrees) of z from the covariance of its
// real and imaginary parts (first-order propagation).
void polarErrors(const std::complex<double>& z, const double (&c)[2][2], double& modulusError,
                 double& phaseError);

}  // namespace tidegen
