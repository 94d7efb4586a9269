// tidegen response: the running median and the robust spread against sorting the values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "tidegen/response/robust_statistics.h"

namespace tidegen {
namespace {

// Values with many ties (drawn from a few levels), smooth ones with noise, sorted and reversed.
std::vector<double> valuesOf(const std::string& kind, std::size_t n) {
  std::mt19937_64 bits(17);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> v;
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<double>(i);
    if (kind == "ties") v.push_back(static_cast<double>(bits() % 5) - 2.0);
    if (kind == "noisy") v.push_back(0.001 * x + noise(bits));
    if (kind == "sorted") v.push_back(x);
    if (kind == "reversed") v.push_back(-x);
  }
  return v;
}

TEST(RobustStatistics, RunningMedianIsTheMiddleOfEachWindowSorted) {
  for (const std::string kind : {"ties", "noisy", "sorted", "reversed"}) {
    for (const std::size_t n : {0U, 1U, 2U, 10U, 11U, 12U, 500U}) {
      for (const std::size_t half : {2U, 5U}) {
        const std::vector<double> v = valuesOf(kind, n);
        std::vector<double> medians(n);
        runningMedian(v, half, medians);
        for (std::size_t i = 0; i < n; ++i) {
          std::vector<double> window(
              v.begin() + static_cast<std::ptrdiff_t>(i >= half ? i - half : 0),
              v.begin() + static_cast<std::ptrdiff_t>(std::min(n, i + half + 1)));
          std::sort(window.begin(), window.end());
          ASSERT_EQ(medians[i], window[window.size() / 2])
              << kind << " " << n << " " << half << " " << i;
        }
      }
    }
  }
}

TEST(RobustStatistics, OrderStatisticIsTheSortedValueAndKeepsEveryValue) {
  // Records long enough for the sampled bounds, and short ones selected in place; the ends and the
  // middle.
  for (const std::string kind : {"ties", "noisy", "sorted", "reversed"}) {
    for (const std::size_t n : {100U, 5000U, 35040U}) {
      const std::vector<double> v = valuesOf(kind, n);
      std::vector<double> sorted = v;
      std::sort(sorted.begin(), sorted.end());
      for (const std::size_t k : {std::size_t{0}, n / 3, n / 2, n - 1}) {
        std::vector<double> work = v;
        EXPECT_EQ(orderStatistic(work, k), sorted[k]) << kind << " " << n << " " << k;
        std::sort(work.begin(), work.end());
        EXPECT_EQ(work, sorted) << kind << " " << n << " " << k;
      }
    }
  }
}

TEST(RobustStatistics, SpreadOfKnownValues) {
  // 0 to 10000: median 5000, absolute deviations 0 once and 1 to 5000 twice, their median 2500.
  std::vector<double> v;
  for (int i = 10000; i >= 0; --i) v.push_back(static_cast<double>(i));
  EXPECT_EQ(robustSpread(v), 1.4826 * 2500.0);
  EXPECT_EQ(robustSpread({}), 0.0);
  EXPECT_EQ(robustSpread(std::vector<double>(6000, 3.5)), 0.0);
}

}  // namespace
}  // namespace tidegen
