// Least squares by Householder QR of the scaled design (by blocks of rows, then pivoting over
// the blocks' triangles), so that the collinear lagged pressures do not square the condition
// number as the normal equations would.
#include "tidegen/response/response_fit.h"

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

#include "tidegen/response/row_block_qr.h"
#include "tidegen/response/wave_phases.h"

namespace tidegen {

namespace {

// Rates of the mean elements in degrees per Julian century, those of the ephemeris: the Moon's
// mean longitude s, the Sun's h, the lunar perigee p, the node N, the solar perigee p1.
constexpr double RATE_S = 481267.88314;
constexpr double RATE_H = 36000.76892;
constexpr double RATE_P = 4069.03403;
constexpr double RATE_N = -1934.14201;
constexpr double RATE_P1 = 1.71918;
constexpr double HOURS_PER_CENTURY = 36525.0 * 24.0;

}  // namespace

double waveSpeed(const TidalWave& wave) {
  const double s = RATE_S / HOURS_PER_CENTURY;
  const double h = RATE_H / HOURS_PER_CENTURY;
  const double p = RATE_P / HOURS_PER_CENTURY;
  const double nPrime = -RATE_N / HOURS_PER_CENTURY;
  const double p1 = RATE_P1 / HOURS_PER_CENTURY;
  // Mean lunar time: the Earth's turn against the mean Sun (15 degrees an hour) plus h minus s.
  const double tau = 15.0 + h - s;
  const std::array<double, 6> rates = {tau, s, h, p, nPrime, p1};
  double speed = 0.0;
  for (std::size_t i = 0; i < 6; ++i) speed += wave.doodson[i] * rates[i];
  return speed;
}

Eigen::Index baseColumns(const FitDesign& design) {
  return static_cast<Eigen::Index>(2 * design.waves.size()) + design.driftDegree + 1;
}

void designMatrix(const FitDesign& design, std::span<const double> hours,
                  Eigen::Ref<Eigen::MatrixXd> matrix) {
  const auto n = static_cast<Eigen::Index>(hours.size());
  const auto waveColumns = static_cast<Eigen::Index>(2 * design.waves.size());
  const Eigen::Index driftColumns = design.driftDegree + 1;
  const double tFirst = hours.front();
  const double tLast = hours.back();
  const double middle = 0.5 * (tFirst + tLast);
  const double half = 0.5 * (tLast - tFirst);
  std::vector<double> omegas;
  for (const std::size_t w : design.waves) {
    omegas.push_back(waveSpeed(RESPONSE_WAVES[w]) * std::numbers::pi / 180.0);
  }
  const auto rows = static_cast<std::size_t>(n);
  for (std::size_t w = 0; w < omegas.size(); ++w) {
    const auto column = static_cast<Eigen::Index>(2 * w);
    wavePhaseColumns(hours, omegas[w], std::span<double>(matrix.col(column).data(), rows),
                     std::span<double>(matrix.col(column + 1).data(), rows));
  }
  for (Eigen::Index i = 0; i < n; ++i) {
    const double t = hours[static_cast<std::size_t>(i)];
    // Legendre polynomials by their recurrence on x in [-1, 1].
    const double x = half > 0.0 ? (t - middle) / half : 0.0;
    double previous = 1.0;
    double current = x;
    matrix(i, waveColumns) = 1.0;
    for (Eigen::Index d = 1; d < driftColumns; ++d) {
      if (d > 1) {
        const auto k = static_cast<double>(d);
        const double next = ((2.0 * k - 1.0) * x * current - (k - 1.0) * previous) / k;
        previous = current;
        current = next;
      }
      matrix(i, waveColumns + d) = current;
    }
  }
}

namespace {

// Columns scaled to unit length: the pressure (metres) and the cosines then weigh alike in the
// pivoting and the rank decision.
Eigen::VectorXd scaleColumns(Eigen::Ref<Eigen::MatrixXd> matrix) {
  Eigen::VectorXd scale(matrix.cols());
  for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
    const double norm = matrix.col(j).norm();
    scale(j) = norm > 0.0 ? 1.0 / norm : 1.0;
  }
  for (Eigen::Index j = 0; j < matrix.cols(); ++j) matrix.col(j) *= scale(j);
  return scale;
}

// (R'R)^-1 unpermuted and unscaled: the scaled design's inverse of X'X for the original columns.
template <typename Qr>
Eigen::MatrixXd inverseOfGram(const Qr& qr, const Eigen::VectorXd& scale) {
  const Eigen::Index p = scale.size();
  const Eigen::MatrixXd r =
      qr.matrixR().topLeftCorner(p, p).template triangularView<Eigen::Upper>();
  const Eigen::MatrixXd rInverse =
      r.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(p, p));
  const Eigen::MatrixXd permuted = rInverse * rInverse.transpose();
  const Eigen::MatrixXd unpermuted =
      qr.colsPermutation() * permuted * qr.colsPermutation().transpose();
  return scale.asDiagonal() * unpermuted * scale.asDiagonal();
}

constexpr double RANK_THRESHOLD = 1e-10;
// The blocks' QR decides alone only far from the rank threshold: a design whose smallest pivot
// lies within a thousandfold of it (or below) is decided, and solved, by the one pivoting QR of
// the whole design, as the refusals have always been.
constexpr double CLEAR_OF_THRESHOLD = 1e3;

// True when the pivoting QR of the stacked triangles finds every column far above the threshold.
bool clearlyFullRank(const Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& stacked, Eigen::Index n,
                     Eigen::Index p) {
  const Eigen::Index k = std::min(stacked.rows(), p);
  const double largest = k > 0 ? std::abs(stacked.matrixQR()(0, 0)) : 0.0;
  double smallest = largest;
  for (Eigen::Index i = 0; i < k; ++i) {
    smallest = std::min(smallest, std::abs(stacked.matrixQR()(i, i)));
  }
  return k == p && n > p && smallest > CLEAR_OF_THRESHOLD * RANK_THRESHOLD * largest;
}

}  // namespace

bool leastSquaresAndTransformed(Eigen::Ref<Eigen::MatrixXd> matrix, const DesignWriter& write,
                                const ObservationsWriter& observe, const Eigen::MatrixXd& transform,
                                HarmonicFit& fit, HarmonicFit& transformedFit,
                                std::int32_t workers) {
  const Eigen::Index n = matrix.rows();
  const Eigen::Index p = matrix.cols();
  write(matrix);
  const Eigen::VectorXd scale = scaleColumns(matrix);
  Eigen::VectorXd parameters;
  Eigen::VectorXd transformedParameters;
  Eigen::MatrixXd inverse;
  Eigen::MatrixXd transformedInverse;
  {
    const RowBlockQR qr(matrix, RANK_THRESHOLD, workers);
    // X T = diag(Q_b) (S D^-1 T), D the scale of X's columns: the transformed design's stacked
    // triangles, scaled to unit columns of their own as X T's would be.
    Eigen::MatrixXd transformed = qr.triangles() * scale.cwiseInverse().asDiagonal() * transform;
    Eigen::VectorXd transformedScale(p);
    for (Eigen::Index j = 0; j < p; ++j) {
      const double norm = transformed.col(j).norm();
      transformedScale(j) = norm > 0.0 ? 1.0 / norm : 1.0;
    }
    transformed = transformed * transformedScale.asDiagonal();
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> transformedQr;
    transformedQr.setThreshold(RANK_THRESHOLD);
    transformedQr.compute(transformed);
    if (!clearlyFullRank(qr.stacked(), n, p) || !clearlyFullRank(transformedQr, n, p)) {
      write(matrix);
      return false;
    }
    inverse = inverseOfGram(qr.stacked(), scale);
    transformedInverse = inverseOfGram(transformedQr, transformedScale);
    Eigen::MatrixXd y(n, 1);
    observe(y);
    Eigen::MatrixXd tops;
    qr.tops(y, tops);
    parameters = scale.asDiagonal() * qr.stacked().solve(tops).col(0);
    transformedParameters = transformedScale.asDiagonal() * transformedQr.solve(tops).col(0);
  }
  // The design again, for the residual: X T spans X's columns, so the two share it.
  write(matrix);
  Eigen::MatrixXd y(n, 1);
  observe(y);
  const std::vector<RowBlock> blocks = rowBlocks(n);
  onWorkers(blocks.size(), workersFor(2.0 * static_cast<double>(n * p), workers),
            [&](std::size_t b) {
              y.middleRows(blocks[b].from, blocks[b].count).noalias() -=
                  matrix.middleRows(blocks[b].from, blocks[b].count) * parameters;
            });
  const double variance = y.col(0).squaredNorm() / static_cast<double>(n - p);
  for (HarmonicFit* f : {&fit, &transformedFit}) {
    f->rows = n;
    f->fullRank = true;
    f->residualStd = std::sqrt(variance);
  }
  fit.parameters = parameters;
  fit.covariance = variance * inverse;
  transformedFit.parameters = transformedParameters;
  transformedFit.covariance = variance * transformedInverse;
  return true;
}

void leastSquares(Eigen::Ref<Eigen::MatrixXd> matrix, const DesignWriter& write,
                  Eigen::Ref<Eigen::MatrixXd> observations, const ObservationsWriter& observe,
                  std::vector<HarmonicFit>& results, const ResidualReader& residual,
                  std::int32_t workers) {
  const Eigen::Index n = matrix.rows();
  const Eigen::Index p = matrix.cols();
  const Eigen::Index m = observations.cols();
  write(matrix);
  Eigen::VectorXd scale = scaleColumns(matrix);
  bool fullRank = false;
  Eigen::MatrixXd inverse = Eigen::MatrixXd::Zero(p, p);
  Eigen::MatrixXd solutions;
  {
    const RowBlockQR qr(matrix, RANK_THRESHOLD, workers);
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& stacked = qr.stacked();
    if (clearlyFullRank(stacked, n, p)) {
      fullRank = true;
      inverse = inverseOfGram(stacked, scale);
      observe(observations);
      qr.solve(observations, solutions);
    }
  }
  if (!fullRank) {
    write(matrix);
    scale = scaleColumns(matrix);
    Eigen::ColPivHouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(matrix);
    qr.setThreshold(RANK_THRESHOLD);
    fullRank = qr.rank() == p && n > p;
    if (fullRank) {
      inverse = inverseOfGram(qr, scale);
      observe(observations);
      solutions = qr.solve(observations);
    }
  }
  results.assign(static_cast<std::size_t>(m), HarmonicFit{});
  for (Eigen::Index c = 0; c < m; ++c) {
    HarmonicFit& fit = results[static_cast<std::size_t>(c)];
    fit.rows = n;
    fit.fullRank = fullRank;
    if (fullRank) {
      fit.parameters = scale.asDiagonal() * solutions.col(c);
    } else {
      fit.parameters = Eigen::VectorXd::Zero(p);
      fit.covariance = Eigen::MatrixXd::Zero(p, p);
    }
  }
  // The factorization is done with: the design again, for the residuals, formed by the same
  // blocks of rows.
  write(matrix);
  if (!fullRank && !residual) return;
  observe(observations);
  Eigen::MatrixXd parameters(p, m);
  for (Eigen::Index c = 0; c < m; ++c) {
    parameters.col(c) = results[static_cast<std::size_t>(c)].parameters;
  }
  const std::vector<RowBlock> blocks = rowBlocks(n);
  const double flops =
      2.0 * static_cast<double>(n) * static_cast<double>(p) * static_cast<double>(m);
  onWorkers(blocks.size(), workersFor(flops, workers), [&](std::size_t b) {
    observations.middleRows(blocks[b].from, blocks[b].count).noalias() -=
        matrix.middleRows(blocks[b].from, blocks[b].count) * parameters;
  });
  for (Eigen::Index c = 0; c < m; ++c) {
    HarmonicFit& fit = results[static_cast<std::size_t>(c)];
    if (fullRank) {
      const double variance = observations.col(c).squaredNorm() / static_cast<double>(n - p);
      fit.residualStd = std::sqrt(variance);
      fit.covariance = variance * inverse;
    }
    if (residual) residual(c, observations.col(c));
  }
}

// The complex amplitude a - i b of a cos(w t) + b sin(w t), and the covariance of its real and
// imaginary parts.
void waveAmplitude(const HarmonicFit& fit, Eigen::Index at, std::complex<double>& z,
                   double (&c)[2][2]) {
  const double a = fit.parameters(at);
  const double b = fit.parameters(at + 1);
  z = std::complex<double>(a, -b);
  c[0][0] = fit.covariance(at, at);
  c[1][1] = fit.covariance(at + 1, at + 1);
  c[0][1] = -fit.covariance(at, at + 1);
  c[1][0] = c[0][1];
}

// Standard errors of the modulus and the argument (degrees) of z from the covariance of its
// parts.
void polarErrors(const std::complex<double>& z, const double (&c)[2][2], double& modulusError,
                 double& phaseError) {
  const double m = std::abs(z);
  const double x = z.real() / m;
  const double y = z.imag() / m;
  modulusError =
      std::sqrt(std::max(0.0, x * x * c[0][0] + 2.0 * x * y * c[0][1] + y * y * c[1][1]));
  const double gx = -y / m;
  const double gy = x / m;
  phaseError =
      std::sqrt(std::max(0.0, gx * gx * c[0][0] + 2.0 * gx * gy * c[0][1] + gy * gy * c[1][1])) *
      (180.0 / std::numbers::pi);
}

}  // namespace tidegen
