// The observed series' reader on a year of 1-minute readings (525,600 rows of time, level and
// pressure, as bench/records-vs-pandas.sh writes them): one warm read, then the median of five,
// in milliseconds, with the rows read as a check.
//   series_bench FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "series/observed_series.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: series_bench FILE\n");
    return 2;
  }
  series::SeriesOptions o;
  series::ValueColumn level;
  level.role = "level";
  level.names = {"level"};
  level.quantity = series::Quantity::Length;
  series::ValueColumn pressure = level;
  pressure.role = "pressure";
  pressure.names = {"pressure"};
  pressure.quantity = series::Quantity::Pressure;
  o.columns = {level, pressure};
  std::vector<double> ms;
  std::size_t rows = 0;
  for (int run = 0; run < 6; ++run) {
    series::ObservedSeries s;
    series::SeriesFault f;
    const auto start = std::chrono::steady_clock::now();
    if (!series::readObservedSeries(argv[1], o, s, f)) {
      std::fprintf(stderr, "series_bench: %s\n", f.message.c_str());
      return 1;
    }
    const auto end = std::chrono::steady_clock::now();
    rows = s.times.size();
    if (run > 0) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("series reader: %zu rows, median of 5 %.1f ms\n", rows, ms[2]);
  return 0;
}
