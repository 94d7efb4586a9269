// The QR of a tall design by blocks of its rows on worker threads, for the response analysis's
// least squares (response_fit): each block's Householder QR, then the pivoting QR of the blocks'
// triangles stacked.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tidegen {

// Runs task(i) for i = 0 .. count - 1 on up to `workers` threads (0: the machine's cores, at most
// 8), the calling thread one of them. The tasks must be independent of one another: each is then
// the same computation on any number of workers.
void onWorkers(std::size_t count, std::int32_t workers,
               const std::function<void(std::size_t)>& task);

// The workers worth starting for about `flops` floating-point operations: a thread costs about
// what ten million of them take, so smaller work stays on the calling thread. `workers` as for
// onWorkers (0: the machine's cores).
std::int32_t workersFor(double flops, std::int32_t workers);

// The rows [from, from + count) of each block of a matrix of `rows` rows: blocks of at least
// BLOCK_ROWS rows, as many as fit, fixed by the rows alone (never by the workers), so that the
// factorization's bits do not depend on how many threads share it.
struct RowBlock {
  Eigen::Index from = 0;
  Eigen::Index count = 0;
};
inline constexpr Eigen::Index BLOCK_ROWS = 4096;
std::vector<RowBlock> rowBlocks(Eigen::Index rows);

// The factorization X = diag(Q_1 .. Q_b) S, S the blocks' R stacked, and S = Q R P' by the
// pivoting QR: X = (diag(Q_b) Q) R P', so R and P are those of a pivoting QR of X itself. The
// matrix holds the blocks' Householder vectors afterwards. Not copyable: it refers to the matrix.
class RowBlockQR {
 public:
  RowBlockQR(Eigen::Ref<Eigen::MatrixXd> matrix, double threshold, std::int32_t workers);
  RowBlockQR(const RowBlockQR&) = delete;
  RowBlockQR& operator=(const RowBlockQR&) = delete;
  RowBlockQR(RowBlockQR&&) = delete;
  RowBlockQR& operator=(RowBlockQR&&) = delete;
  ~RowBlockQR() = default;

  // The pivoting QR of the stacked triangles: its rank, R and permutation.
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd>& stacked() const { return stacked_; }

  // The blocks' triangles stacked (S above).
  const Eigen::MatrixXd& triangles() const { return triangles_; }

  // diag(Q_b)' y of the observation columns y (a row each of the matrix's; they are overwritten,
  // each block by its Q'), with the rows that meet the triangles gathered as S's rows are: the
  // least squares of y on X are those of `tops` on S.
  void tops(Eigen::Ref<Eigen::MatrixXd> y, Eigen::MatrixXd& tops) const;

  // The least-squares solutions of the observation columns y (overwritten as by tops), one
  // column of x each.
  void solve(Eigen::Ref<Eigen::MatrixXd> y, Eigen::MatrixXd& x) const;

 private:
  std::int32_t workers_;
  Eigen::Index columns_;
  std::vector<RowBlock> blocks_;
  std::vector<std::optional<Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>>>> qrs_;
  Eigen::MatrixXd triangles_;
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> stacked_;
};

}  // namespace tidegen
