// The least squares' QR by blocks of rows.
#include "tidegen/response/row_block_qr.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "cmdline/worker_threads.h"

namespace tidegen {

// Factors a tall matrix in place, block by block on worker threads, then puts the blocks'
// triangles through one small pivoting QR. The constructor does both steps. Afterwards tops
// applies the reflectors left in the matrix to the observations, and solve passes what tops
// gathers to the stacked QR. Each task writes to its own block's rows and slot, so the tasks need
// no lock.
void onWorkers(std::size_t count, std::int32_t workers,
               const std::function<void(std::size_t)>& task) {
  constexpr std::int32_t MOST_WORKERS = 8;
  if (workers <= 0) workers = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  // The lower bound of 1 covers a count of 0 and a core count reported as 0; 12 workers give 5
  // threads for 5 tasks, 8 for 20.
  const auto threads = static_cast<std::size_t>(
      std::clamp(std::min<std::int64_t>(workers, static_cast<std::int64_t>(count)), std::int64_t{1},
                 std::int64_t{MOST_WORKERS}));
  // The tasks are taken in turn from one counter: which thread runs a task changes nothing in it.
  cmdline::shareTasks<MOST_WORKERS>(count, threads, [&](std::size_t i, std::size_t) { task(i); });
}

std::int32_t workersFor(double flops, std::int32_t workers) {
  constexpr double FLOPS_PER_THREAD = 2e7;
  if (workers <= 0) workers = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  // Compared as a double before the cast, so a huge flops cannot overflow the integer: 5e7 gives 2
  // workers, 1e7 gives 0, raised to 1.
  const double worth = std::floor(flops / FLOPS_PER_THREAD);
  return worth < static_cast<double>(workers) ? std::max(1, static_cast<std::int32_t>(worth))
                                              : workers;
}

std::vector<RowBlock> rowBlocks(Eigen::Index rows) {
  const Eigen::Index count = std::max<Eigen::Index>(1, rows / BLOCK_ROWS);
  std::vector<RowBlock> blocks(static_cast<std::size_t>(count));
  for (Eigen::Index b = 0; b < count; ++b) {
    // Each block ends where the next starts, the remainder spread by the division: 12289 rows give
    // blocks of 4096, 4096 and 4097.
    const Eigen::Index from = rows * b / count;
    blocks[static_cast<std::size_t>(b)] = {from, rows * (b + 1) / count - from};
  }
  return blocks;
}

RowBlockQR::RowBlockQR(Eigen::Ref<Eigen::MatrixXd> matrix, double threshold, std::int32_t workers)
    : workers_(workers), columns_(matrix.cols()), blocks_(rowBlocks(matrix.rows())) {
  qrs_.resize(blocks_.size());
  const double flops = 2.0 * static_cast<double>(matrix.rows()) * static_cast<double>(columns_) *
                       static_cast<double>(columns_);
  onWorkers(blocks_.size(), workersFor(flops, workers_), [&](std::size_t b) {
    Eigen::Ref<Eigen::MatrixXd> part(matrix.middleRows(blocks_[b].from, blocks_[b].count));
    // Built on a Ref, the QR works in the matrix's own storage, which must therefore outlive this
    // object unchanged.
    qrs_[b].emplace(part);
  });
  Eigen::Index stackRows = 0;
  // A block with fewer rows than columns gives a trapezoid of just its own rows.
  for (const RowBlock& block : blocks_) stackRows += std::min(block.count, columns_);
  Eigen::MatrixXd& stack = triangles_;
  stack = Eigen::MatrixXd::Zero(stackRows, columns_);
  Eigen::Index at = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Eigen::Index k = std::min(blocks_[b].count, columns_);
    // The upper view leaves out the Householder vectors stored below the diagonal.
    stack.middleRows(at, k) =
        qrs_[b]->matrixQR().topRows(k).triangularView<Eigen::Upper>().toDenseMatrix();
    at += k;
  }
  stacked_.setThreshold(threshold);
  stacked_.compute(stack);
}

void RowBlockQR::tops(Eigen::Ref<Eigen::MatrixXd> y, Eigen::MatrixXd& tops) const {
  const double flops = 4.0 * static_cast<double>(y.rows()) * static_cast<double>(columns_) *
                       static_cast<double>(y.cols());
  onWorkers(blocks_.size(), workersFor(flops, workers_), [&](std::size_t b) {
    auto part = y.middleRows(blocks_[b].from, blocks_[b].count);
    part.applyOnTheLeft(qrs_[b]->householderQ().adjoint());
  });
  tops.resize(triangles_.rows(), y.cols());
  Eigen::Index at = 0;
  for (const RowBlock& block : blocks_) {
    const Eigen::Index k = std::min(block.count, columns_);
    // The block's rows below these meet zeros in its R: they add to the residual but cannot alter
    // the solution.
    tops.middleRows(at, k) = y.middleRows(block.from, k);
    at += k;
  }
}

void RowBlockQR::solve(Eigen::Ref<Eigen::MatrixXd> y, Eigen::MatrixXd& x) const {
  Eigen::MatrixXd gathered;
  tops(y, gathered);
  x = stacked_.solve(gathered);
}

}  // namespace tidegen
