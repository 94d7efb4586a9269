// The robust spread's medians are chosen with few data-dependent branches: a residual's values
// are in no order, so a comparison that decides a jump is mispredicted half the time, and that,
// not the comparisons, is what a plain selection over every row spends its time on.
#include "tidegen/response/robust_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace tidegen {

namespace {

constexpr std::size_t LARGEST_HALF_WINDOW = 5;

}  // namespace

void runningMedian(std::span<const double> values, std::size_t halfWindow,
                   std::span<double> medians) {
  halfWindow = std::min(halfWindow, LARGEST_HALF_WINDOW);
  const std::size_t n = values.size();
  // The window's values kept in order as it slides: a row in, a row out, and its median the
  // middle one (the upper of the two middle ones of an even window at the ends). A few values:
  // moved along in place, as an insertion sort would (quicker than any search or mask, measured).
  std::array<double, 2 * LARGEST_HALF_WINDOW + 2> sorted{};
  std::size_t size = 0;
  std::size_t inFrom = 0;
  std::size_t inTo = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = i >= halfWindow ? i - halfWindow : 0;
    const std::size_t to = std::min(n, i + halfWindow + 1);
    for (; inTo < to; ++inTo) {
      // After the last value not above it.
      const double value = values[inTo];
      std::size_t at = size;
      while (at > 0 && sorted[at - 1] > value) {
        sorted[at] = sorted[at - 1];
        --at;
      }
      sorted[at] = value;
      ++size;
    }
    for (; inFrom < from; ++inFrom) {
      // The first value not below it (the value itself: it is in the window).
      const double value = values[inFrom];
      std::size_t at = 0;
      while (sorted[at] < value) ++at;
      for (; at + 1 < size; ++at) sorted[at] = sorted[at + 1];
      --size;
    }
    medians[i] = sorted[size / 2];
  }
}

double orderStatistic(std::vector<double>& values, std::size_t k) {
  const std::size_t n = values.size();
  // Below this a selection in place is as quick.
  constexpr std::size_t LEAST_ROWS = 4096;
  constexpr std::size_t SAMPLE = 1024;
  // Ranks of the sample either side of k's own: three standard deviations of where k falls in a
  // sample of 1024, so that the values between hold it but in a thousand cases.
  constexpr std::size_t MARGIN = 48;
  const auto select = [&]() {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
  };
  if (n < LEAST_ROWS) return select();
  // Two bounds from a sample of rows spread over the record, then passes without branches: the
  // values below the lower bound and between the bounds counted, then those between kept.
  std::array<double, SAMPLE> sample{};
  for (std::size_t j = 0; j < SAMPLE; ++j) sample[j] = values[j * n / SAMPLE];
  std::sort(sample.begin(), sample.end());
  const std::size_t middle = k * SAMPLE / n;
  const double low =
      middle >= MARGIN ? sample[middle - MARGIN] : -std::numeric_limits<double>::infinity();
  const double high =
      middle + MARGIN < SAMPLE ? sample[middle + MARGIN] : std::numeric_limits<double>::infinity();
  std::size_t below = 0;
  std::size_t kept = 0;
  for (const double v : values) {
    below += static_cast<std::size_t>(v < low);
    kept += static_cast<std::size_t>(v >= low) & static_cast<std::size_t>(v <= high);
  }
  // Should the bounds miss k's rank, the selection runs over every value.
  if (k < below || k >= below + kept) return select();
  // The values between the bounds swapped to the front (every value swapped with the first
  // place after those kept, so that the order changes but no value is lost), and k's among them
  // selected.
  kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    values[i] = values[kept];
    values[kept] = v;
    kept += static_cast<std::size_t>(v >= low) & static_cast<std::size_t>(v <= high);
  }
  const auto at = static_cast<std::ptrdiff_t>(k - below);
  std::nth_element(values.begin(), values.begin() + at,
                   values.begin() + static_cast<std::ptrdiff_t>(kept));
  return values[static_cast<std::size_t>(at)];
}

double robustSpread(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const std::size_t middle = values.size() / 2;
  const double centre = orderStatistic(values, middle);
  for (double& v : values) v = std::abs(v - centre);
  return 1.4826 * orderStatistic(values, middle);
}

}  // namespace tidegen
