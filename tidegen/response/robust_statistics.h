// Order statistics of a residual for the response analysis's spike and step search: the running
// median over a few rows and the robust spread, each the exact value a sort would give.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tidegen {

// The median of each row's window of values, from halfWindow rows before it to halfWindow rows
// after (fewer at the ends; an even window's upper middle value), into medians (as long as
// values). halfWindow is 5 at most.
void runningMedian(std::span<const double> values, std::size_t halfWindow,
                   std::span<double> medians);

// The value that sorting values would put at position k (k < values.size()); values are
// reordered.
double orderStatistic(std::vector<double>& values, std::size_t k);

// The robust spread of values: 1.4826 times their median absolute deviation (the standard
// deviation for normal values), the median the upper middle value; 0 for none.
double robustSpread(std::vector<double> values);

}  // namespace tidegen
