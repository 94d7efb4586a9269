// The coloured errors of sums of a fit's coefficients.
#include "tidegen/response/coloured_error.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "tidegen/response/row_block_qr.h"

namespace tidegen {

Eigen::MatrixXd coefficientSumLoadings(const HarmonicFit& fit,
                                       const Eigen::Ref<const Eigen::MatrixXd>& design,
                                       Eigen::Index first, Eigen::Index count, Eigen::Index width) {
  // The covariance is s^2 (X'X)^-1: its columns summed first, then one product with the design,
  // which keeps the cancellation between strongly correlated coefficients out of z.
  const double s2 = fit.residualStd * fit.residualStd;
  Eigen::MatrixXd weights(fit.covariance.rows(), width);
  for (Eigen::Index i = 0; i < width; ++i) {
    weights.col(i) = fit.covariance.middleCols(first, count + i).rowwise().sum() / s2;
  }
  // The rows' products by the fixed blocks of rows the fits' QR uses, on worker threads.
  Eigen::MatrixXd z(design.rows(), width);
  const std::vector<RowBlock> blocks = rowBlocks(design.rows());
  const double flops = 2.0 * static_cast<double>(design.rows()) *
                       static_cast<double>(design.cols()) * static_cast<double>(width);
  onWorkers(blocks.size(), workersFor(flops, 0), [&](std::size_t b) {
    z.middleRows(blocks[b].from, blocks[b].count).noalias() =
        design.middleRows(blocks[b].from, blocks[b].count) * weights;
  });
  return z;
}

Eigen::VectorXd residualAutocovariances(const Eigen::Ref<const Eigen::VectorXd>& residual,
                                        Eigen::Index reach, double degreesOfFreedom) {
  const Eigen::Index n = residual.size();
  const Eigen::Index last = std::min(reach, n - 1);
  Eigen::VectorXd gamma(std::max<Eigen::Index>(0, last + 1));
  for (Eigen::Index k = 0; k <= last; ++k) {
    const Eigen::Index m = n - k;
    gamma(k) = residual.head(m).dot(residual.tail(m)) / degreesOfFreedom;
  }
  return gamma;
}

double bartlettVariance(const Eigen::Ref<const Eigen::VectorXd>& z,
                        const Eigen::Ref<const Eigen::VectorXd>& gamma, Eigen::Index reach) {
  const Eigen::Index n = z.size();
  double variance = 0.0;
  for (Eigen::Index k = 0; k < gamma.size(); ++k) {
    const Eigen::Index m = n - k;
    const double zz = z.head(m).dot(z.tail(m));
    const double weight = 1.0 - static_cast<double>(k) / static_cast<double>(reach + 1);
    variance += (k == 0 ? 1.0 : 2.0) * weight * gamma(k) * zz;
  }
  return std::max(0.0, variance);
}

Eigen::MatrixXd colouredCoefficientCovariance(const HarmonicFit& fit,
                                              const Eigen::Ref<const Eigen::MatrixXd>& design,
                                              Eigen::Index first, Eigen::Index count,
                                              const Eigen::Ref<const Eigen::VectorXd>& gamma,
                                              Eigen::Index reach) {
  const double s2 = fit.residualStd * fit.residualStd;
  const Eigen::MatrixXd weights = fit.covariance.middleCols(first, count) / s2;
  // The products over the rows by the fits' fixed blocks of rows on worker threads, the blocks'
  // sums added in their order: the same bits on any number of workers.
  const std::vector<RowBlock> blocks = rowBlocks(design.rows());
  const double flops = 2.0 * static_cast<double>(design.rows()) *
                       static_cast<double>(design.cols()) * static_cast<double>(count);
  Eigen::MatrixXd z(design.rows(), count);
  onWorkers(blocks.size(), workersFor(flops, 0), [&](std::size_t b) {
    z.middleRows(blocks[b].from, blocks[b].count).noalias() =
        design.middleRows(blocks[b].from, blocks[b].count) * weights;
  });
  // g_0 Z'Z + Q + Q' with Q = Z' G, G = sum_k g_k Z shifted up by k, g_k the weighted
  // autocovariances: one pass over the shifts, each a sum of columns, where the cross-products
  // at each shift would cost a product of the whole block. With F = G + (g_0 / 2) Z it is
  // P + P', P = Z' F: one product over the rows instead of two, and symmetric by construction.
  const Eigen::Index n = z.rows();
  const Eigen::Index shifts = std::min<Eigen::Index>(gamma.size(), n);
  std::vector<double> g(static_cast<std::size_t>(std::max<Eigen::Index>(shifts, 1)), 0.0);
  for (Eigen::Index k = 1; k < shifts; ++k) {
    g[static_cast<std::size_t>(k)] =
        (1.0 - static_cast<double>(k) / static_cast<double>(reach + 1)) * gamma(k);
  }
  Eigen::MatrixXd f(n, count);
  if (gamma.size() > 0) {
    f = (0.5 * gamma(0)) * z;
  } else {
    f.setZero();
  }
  // Each f(i, c) is sum_k g_k z(i + k, c) added in k's order, whatever rows are formed together:
  // the rows go by the fixed blocks on worker threads, and within a block by tiles small enough
  // that a tile of F and the rows of Z it reaches stay in the cache over all the shifts, where a
  // shift at a time would stream the whole of both from memory once per shift.
  constexpr Eigen::Index TILE = 256;
  const double shiftFlops = 2.0 * static_cast<double>(n) * static_cast<double>(count) *
                            static_cast<double>(std::max<Eigen::Index>(shifts - 1, 0));
  onWorkers(blocks.size(), workersFor(shiftFlops, 0), [&](std::size_t b) {
    const Eigen::Index from = blocks[b].from;
    const Eigen::Index to = from + blocks[b].count;
    for (Eigen::Index c = 0; c < count; ++c) {
      double* fc = f.col(c).data();
      const double* zc = z.col(c).data();
      for (Eigen::Index a = from; a < to; a += TILE) {
        const Eigen::Index e = std::min(a + TILE, to);
        for (Eigen::Index k = 1; k < shifts; ++k) {
          const Eigen::Index last = std::min(e, n - k);
          const double gk = g[static_cast<std::size_t>(k)];
          for (Eigen::Index i = a; i < last; ++i) fc[i] += gk * zc[i + k];
        }
      }
    }
  });
  std::vector<Eigen::MatrixXd> crossParts(blocks.size());
  onWorkers(blocks.size(), workersFor(flops, 0), [&](std::size_t b) {
    crossParts[b] = z.middleRows(blocks[b].from, blocks[b].count).transpose() *
                    f.middleRows(blocks[b].from, blocks[b].count);
  });
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(count, count);
  for (const Eigen::MatrixXd& part : crossParts) p += part;
  Eigen::MatrixXd c = p + p.transpose();
  return c;
}

void bartlettCovariance(const Eigen::Ref<const Eigen::VectorXd>& za,
                        const Eigen::Ref<const Eigen::VectorXd>& zb,
                        const Eigen::Ref<const Eigen::VectorXd>& gamma, Eigen::Index reach,
                        double (&covariance)[2][2]) {
  const Eigen::Index n = za.size();
  double aa = 0.0, bb = 0.0, ab = 0.0;
  for (Eigen::Index k = 0; k < gamma.size(); ++k) {
    const Eigen::Index m = n - k;
    const double weight =
        (1.0 - static_cast<double>(k) / static_cast<double>(reach + 1)) * gamma(k);
    const double twice = k == 0 ? 1.0 : 2.0;
    aa += twice * weight * za.head(m).dot(za.tail(m));
    bb += twice * weight * zb.head(m).dot(zb.tail(m));
    ab += weight * (k == 0 ? za.dot(zb) : za.head(m).dot(zb.tail(m)) + zb.head(m).dot(za.tail(m)));
  }
  covariance[0][0] = std::max(0.0, aa);
  covariance[1][1] = std::max(0.0, bb);
  covariance[0][1] = ab;
  covariance[1][0] = ab;
}

}  // namespace tidegen
