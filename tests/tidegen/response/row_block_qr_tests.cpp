// tidegen response's least squares by blocks of rows: against one pivoting QR of the whole
// design, the rank decisions near and far from the threshold, and the same bits on any number of
// workers.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tidegen/response/response_fit.h"
#include "tidegen/response/row_block_qr.h"

namespace tidegen {
namespace {

// A design like the analysis's: a constant, a trend, four waves and six lags of a random walk
// (collinear neighbours), then `extra` columns the case sets.
Eigen::MatrixXd waveDesign(Eigen::Index rows, Eigen::Index extra) {
  std::mt19937_64 bits(7);
  std::normal_distribution<double> normal;
  std::vector<double> walk(static_cast<std::size_t>(rows + 6), 0.0);
  for (std::size_t i = 1; i < walk.size(); ++i) walk[i] = walk[i - 1] + normal(bits);
  Eigen::MatrixXd x(rows, 16 + extra);
  for (Eigen::Index i = 0; i < rows; ++i) {
    const auto t = static_cast<double>(i);
    x(i, 0) = 1.0;
    x(i, 1) = t / static_cast<double>(rows);
    const double speeds[4] = {0.2527, 0.2625, 0.5059, 0.5236};
    for (int w = 0; w < 4; ++w) {
      x(i, 2 + 2 * w) = std::cos(speeds[w] * t);
      x(i, 3 + 2 * w) = std::sin(speeds[w] * t);
    }
    for (Eigen::Index k = 0; k < 6; ++k) x(i, 10 + k) = walk[static_cast<std::size_t>(i + 6 - k)];
  }
  return x;
}

struct Solved {
  std::vector<HarmonicFit> fits;
  Eigen::MatrixXd residuals;
  Eigen::MatrixXd designAfter;
};

Solved solveByBlocks(const Eigen::MatrixXd& design, const Eigen::MatrixXd& observations,
                     std::int32_t workers) {
  Solved s;
  Eigen::MatrixXd matrix(design.rows(), design.cols());
  s.residuals.resize(observations.rows(), observations.cols());
  leastSquares(
      matrix, [&](Eigen::Ref<Eigen::MatrixXd> m) { m = design; }, s.residuals,
      [&](Eigen::Ref<Eigen::MatrixXd> y) { y = observations; }, s.fits, {}, workers);
  s.designAfter = matrix;
  return s;
}

// The fit by one pivoting QR of the whole scaled design, written out here.
struct Reference {
  Eigen::VectorXd parameters;
  Eigen::MatrixXd covariance;
  double residualStd = 0.0;
};

Reference pivotingFit(const Eigen::MatrixXd& design, const Eigen::VectorXd& y) {
  const Eigen::VectorXd norms = design.colwise().norm().transpose();
  const Eigen::MatrixXd scaled = design * norms.cwiseInverse().asDiagonal();
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(scaled);
  Reference r;
  r.parameters = norms.cwiseInverse().asDiagonal() * qr.solve(y);
  const Eigen::VectorXd e = y - design * r.parameters;
  const auto dof = static_cast<double>(design.rows() - design.cols());
  r.residualStd = std::sqrt(e.squaredNorm() / dof);
  const Eigen::MatrixXd gram = design.transpose() * design;
  r.covariance = r.residualStd * r.residualStd * gram.inverse();
  return r;
}

TEST(LeastSquaresByRowBlocks, AgreeWithOnePivotingQrOfTheWholeDesign) {
  // One block (fewer rows than a block), two and four: the stacked triangles must give the
  // whole design's fit whatever the partition.
  for (const Eigen::Index rows : {Eigen::Index{300}, Eigen::Index{9000}, Eigen::Index{20000}}) {
    SCOPED_TRACE(rows);
    const Eigen::MatrixXd design = waveDesign(rows, 0);
    Eigen::VectorXd beta(design.cols());
    for (Eigen::Index j = 0; j < beta.size(); ++j) beta(j) = 0.5 - 0.1 * static_cast<double>(j);
    std::mt19937_64 bits(3);
    std::normal_distribution<double> normal(0.0, 0.01);
    Eigen::MatrixXd y(rows, 2);
    y.col(0) = design * beta;  // exact: the fit is beta itself
    for (Eigen::Index i = 0; i < rows; ++i) y(i, 1) = y(i, 0) + normal(bits);
    const Solved s = solveByBlocks(design, y, 0);
    ASSERT_EQ(s.fits.size(), 2U);
    EXPECT_TRUE(s.designAfter == design);  // the design again on return
    for (Eigen::Index j = 0; j < beta.size(); ++j) {
      EXPECT_NEAR(s.fits[0].parameters(j), beta(j), 1e-10 * std::abs(beta(j)) + 1e-12) << j;
    }
    const Reference r = pivotingFit(design, y.col(1));
    ASSERT_TRUE(s.fits[1].fullRank);
    EXPECT_NEAR(s.fits[1].residualStd, r.residualStd, 1e-12 * r.residualStd);
    EXPECT_NEAR(s.residuals.col(1).norm(), (y.col(1) - design * r.parameters).norm(),
                1e-12 * s.residuals.col(1).norm());
    for (Eigen::Index i = 0; i < beta.size(); ++i) {
      // Two sound QRs part by about the condition number times the rounding: 1e-12 of the
      // values here (the trend and the walks are collinear), against a limit of 1e-10.
      EXPECT_NEAR(s.fits[1].parameters(i), r.parameters(i), 1e-10 * std::abs(r.parameters(i))) << i;
      for (Eigen::Index j = 0; j < beta.size(); ++j) {
        const double scale = std::sqrt(r.covariance(i, i) * r.covariance(j, j));
        EXPECT_NEAR(s.fits[1].covariance(i, j), r.covariance(i, j), 1e-10 * scale) << i << " " << j;
      }
    }
  }
}

TEST(LeastSquaresByRowBlocks, RankDecidedAsByOnePivotingQr) {
  // A last column that repeats another up to `apart` (relative): 0 and 1e-13 lie below the
  // pivoting QR's threshold (1e-10 of the largest pivot) and are refused; 1e-8 lies near it,
  // where the whole design's pivoting QR decides, and is fitted.
  struct Case {
    double apart;
    bool fitted;
  };
  for (const Case c : {Case{0.0, false}, Case{1e-13, false}, Case{1e-8, true}}) {
    SCOPED_TRACE(c.apart);
    Eigen::MatrixXd design = waveDesign(9000, 1);
    std::mt19937_64 bits(5);
    std::normal_distribution<double> normal;
    for (Eigen::Index i = 0; i < design.rows(); ++i) {
      design(i, 16) = design(i, 3) * (1.0 + c.apart * normal(bits));
    }
    Eigen::MatrixXd y(design.rows(), 1);
    for (Eigen::Index i = 0; i < design.rows(); ++i) y(i, 0) = normal(bits);
    const Solved s = solveByBlocks(design, y, 0);
    EXPECT_EQ(s.fits[0].fullRank, c.fitted);
    EXPECT_TRUE(s.designAfter == design);
    if (!c.fitted) {
      EXPECT_TRUE(s.fits[0].parameters.isZero(0.0));
      continue;
    }
    const Reference r = pivotingFit(design, y.col(0));
    EXPECT_NEAR(s.fits[0].residualStd, r.residualStd, 1e-12 * r.residualStd);
  }
}

TEST(LeastSquaresByRowBlocks, TheSameBitsOnOneWorkerAndOnMany) {
  const Eigen::MatrixXd design = waveDesign(20000, 0);
  std::mt19937_64 bits(9);
  std::normal_distribution<double> normal;
  Eigen::MatrixXd y(design.rows(), 3);
  for (Eigen::Index i = 0; i < y.size(); ++i) y(i) = normal(bits);
  const Solved one = solveByBlocks(design, y, 1);
  const Solved many = solveByBlocks(design, y, 5);
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_TRUE(one.fits[c].parameters == many.fits[c].parameters) << c;
    EXPECT_TRUE(one.fits[c].covariance == many.fits[c].covariance) << c;
    EXPECT_EQ(one.fits[c].residualStd, many.fits[c].residualStd) << c;
  }
  EXPECT_TRUE(one.residuals == many.residuals);
}

TEST(LeastSquaresByRowBlocks, ADesignAndItsTransformFromOneFactorization) {
  // The transform takes from each walk column its fit on the first ten (as the tide design takes
  // from each lag its plain fit): X T then fitted from X's factorization must be X T fitted on its
  // own. A transform that zeroes a column leaves X T deficient: refused, nothing fitted.
  const Eigen::MatrixXd design = waveDesign(20000, 0);
  const Eigen::Index p = design.cols();
  std::mt19937_64 bits(13);
  std::normal_distribution<double> normal;
  Eigen::MatrixXd y(design.rows(), 1);
  for (Eigen::Index i = 0; i < design.rows(); ++i) {
    y(i, 0) = design.row(i).sum() + normal(bits);
  }
  const Solved onWalks = solveByBlocks(design.leftCols(10), design.rightCols(6), 0);
  Eigen::MatrixXd transform = Eigen::MatrixXd::Identity(p, p);
  for (Eigen::Index k = 0; k < 6; ++k) {
    transform.block(0, 10 + k, 10, 1) = -onWalks.fits[static_cast<std::size_t>(k)].parameters;
  }
  Eigen::MatrixXd matrix(design.rows(), p);
  const auto writeDesign = [&](Eigen::Ref<Eigen::MatrixXd> m) { m = design; };
  const auto observe = [&](Eigen::Ref<Eigen::MatrixXd> v) { v = y; };
  HarmonicFit fit;
  HarmonicFit transformed;
  ASSERT_TRUE(
      leastSquaresAndTransformed(matrix, writeDesign, observe, transform, fit, transformed));
  EXPECT_TRUE(matrix == design);
  const Solved plain = solveByBlocks(design, y, 0);
  const Solved alone = solveByBlocks(design * transform, y, 0);
  for (const auto& [got, want] :
       {std::pair{&fit, &plain.fits[0]}, {&transformed, &alone.fits[0]}}) {
    EXPECT_NEAR(got->residualStd, want->residualStd, 1e-12 * want->residualStd);
    for (Eigen::Index i = 0; i < p; ++i) {
      EXPECT_NEAR(got->parameters(i), want->parameters(i), 1e-10 * std::abs(want->parameters(i)));
      for (Eigen::Index j = 0; j < p; ++j) {
        const double scale = std::sqrt(want->covariance(i, i) * want->covariance(j, j));
        EXPECT_NEAR(got->covariance(i, j), want->covariance(i, j), 1e-10 * scale) << i << " " << j;
      }
    }
  }
  transform.col(12).setZero();
  EXPECT_FALSE(
      leastSquaresAndTransformed(matrix, writeDesign, observe, transform, fit, transformed));
  EXPECT_TRUE(matrix == design);
}

TEST(LeastSquaresByRowBlocks, BlocksCoverTheRowsInOrder) {
  const Eigen::Index cases[] = {0, 1, BLOCK_ROWS - 1, 2 * BLOCK_ROWS + 1, 35040};
  for (const Eigen::Index rows : cases) {
    const std::vector<RowBlock> blocks = rowBlocks(rows);
    Eigen::Index next = 0;
    for (const RowBlock& b : blocks) {
      EXPECT_EQ(b.from, next);
      EXPECT_TRUE(b.count >= BLOCK_ROWS || blocks.size() == 1) << rows;
      next = b.from + b.count;
    }
    EXPECT_EQ(next, rows);
  }
}

}  // namespace
}  // namespace tidegen
