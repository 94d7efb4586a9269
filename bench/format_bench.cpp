// Benchmarks of the record library: one field rendered (F12.4, F10.6, D10.4, D13.6, E13.6,
// E10.4) beside std::to_chars of the same value, whole records, and reads per value.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "format/record_reader.h"
#include "format/record_writer.h"

namespace {

// Value sets cycled through by the loops: large enough that the branch predictor cannot learn
// them, small enough to stay in the first-level cache.
constexpr std::size_t SET_SIZE = 4096;
constexpr std::size_t SET_MASK = SET_SIZE - 1;

struct ValueSets {
  std::array<double, SET_SIZE> tide{};     // tide values as written: floats within +-300
  std::array<double, SET_SIZE> days{};     // time column: day of the year with its fraction
  std::array<double, SET_SIZE> results{};  // kaven columns: +-1e-6 .. 1e9, both signs
  std::array<double, SET_SIZE> times{};    // kaven time column: 0 .. 250
};

const ValueSets& valueSets() {
  static const ValueSets sets = [] {
    ValueSets s;
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t k = 0; k < SET_SIZE; ++k) {
      s.tide[k] = static_cast<float>(600.0 * unit(random) - 300.0);
      s.days[k] = 1.0 + 365.0 * unit(random);
      const double magnitude = std::pow(10.0, 15.0 * unit(random) - 6.0);
      s.results[k] = unit(random) < 0.5 ? -magnitude : magnitude;
      s.times[k] = 250.0 * unit(random);
    }
    return s;
  }();
  return sets;
}

// --- One field --------------------------------------------------------------------------------

template <rec::FixedString S>
void renderOne(benchmark::State& state, const std::array<double, SET_SIZE>* values) {
  const rec::Item& item = rec::compiledFormat<S>.items[0];
  char field[64];
  std::size_t k = 0;
  for (auto _ : state) {
    rec::renderField(item, rec::value((*values)[k]), field);
    benchmark::DoNotOptimize(field);
    benchmark::ClobberMemory();
    k = (k + 1) & SET_MASK;
  }
  state.SetItemsProcessed(state.iterations());
}

// The reference the rendering is held against: the digits alone, as std::to_chars gives them
// with the precision of the field (d after the point; d significant digits).
void toCharsOne(benchmark::State& state, const std::array<double, SET_SIZE>* values,
                std::chars_format form, int precision) {
  char digits[64];
  std::size_t k = 0;
  for (auto _ : state) {
    const auto result =
        std::to_chars(digits, digits + sizeof digits, (*values)[k], form, precision);
    benchmark::DoNotOptimize(result.ptr);
    benchmark::ClobberMemory();
    k = (k + 1) & SET_MASK;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_render_F12_4(benchmark::State& state) {
  renderOne<"F12.4">(state, &valueSets().tide);
}
void BM_to_chars_F12_4(benchmark::State& state) {
  toCharsOne(state, &valueSets().tide, std::chars_format::fixed, 4);
}
void BM_render_F10_6(benchmark::State& state) {
  renderOne<"F10.6">(state, &valueSets().days);
}
void BM_to_chars_F10_6(benchmark::State& state) {
  toCharsOne(state, &valueSets().days, std::chars_format::fixed, 6);
}
void BM_render_D10_4(benchmark::State& state) {
  renderOne<"D10.4">(state, &valueSets().results);
}
void BM_to_chars_D10_4(benchmark::State& state) {
  toCharsOne(state, &valueSets().results, std::chars_format::scientific, 3);
}
void BM_render_D13_6(benchmark::State& state) {
  renderOne<"D13.6">(state, &valueSets().times);
}
void BM_to_chars_D13_6(benchmark::State& state) {
  toCharsOne(state, &valueSets().times, std::chars_format::scientific, 5);
}
void BM_render_E13_6(benchmark::State& state) {
  renderOne<"E13.6">(state, &valueSets().results);
}
void BM_to_chars_E13_6(benchmark::State& state) {
  toCharsOne(state, &valueSets().results, std::chars_format::scientific, 5);
}
void BM_render_E10_4(benchmark::State& state) {
  renderOne<"E10.4">(state, &valueSets().results);
}
void BM_to_chars_E10_4(benchmark::State& state) {
  toCharsOne(state, &valueSets().results, std::chars_format::scientific, 3);
}

BENCHMARK(BM_render_F12_4);
BENCHMARK(BM_to_chars_F12_4);
BENCHMARK(BM_render_F10_6);
BENCHMARK(BM_to_chars_F10_6);
BENCHMARK(BM_render_D10_4);
BENCHMARK(BM_to_chars_D10_4);
BENCHMARK(BM_render_D13_6);
BENCHMARK(BM_to_chars_D13_6);
BENCHMARK(BM_render_E13_6);
BENCHMARK(BM_to_chars_E13_6);
BENCHMARK(BM_render_E10_4);
BENCHMARK(BM_to_chars_E10_4);

// --- Whole records ----------------------------------------------------------------------------

// tidegen's output line into a text buffer (no I/O): fields, layout and record end.
void BM_record_tide_line_buffer(benchmark::State& state) {
  const ValueSets& v = valueSets();
  std::string text;
  text.reserve(1024);
  rec::OutputUnit out = rec::bufferOutput(text);
  std::size_t k = 0;
  for (auto _ : state) {
    text.clear();
    rec::writeRecords<"(F10.6, F12.4)">(out, v.days[k], static_cast<float>(v.tide[k]));
    benchmark::DoNotOptimize(text.data());
    k = (k + 1) & SET_MASK;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_record_tide_line_buffer);

// The same line into a file (the null device): adds the gathering of records into blocks and
// one write per block.
void BM_record_tide_line_file(benchmark::State& state) {
  const ValueSets& v = valueSets();
  rec::OutputUnit out;
  rec::openForWriting(out, 11, "/dev/null");
  std::size_t k = 0;
  for (auto _ : state) {
    rec::writeRecords<"(F10.6, F12.4)">(out, v.days[k], static_cast<float>(v.tide[k]));
    k = (k + 1) & SET_MASK;
  }
  rec::closeOutput(out);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 24);
}
BENCHMARK(BM_record_tide_line_file);

// kaven's results row: six D fields.
void BM_record_results_row_file(benchmark::State& state) {
  const ValueSets& v = valueSets();
  rec::OutputUnit out;
  rec::openForWriting(out, 16, "/dev/null");
  std::size_t k = 0;
  for (auto _ : state) {
    const double* r = &v.results[k & ~std::size_t{7}];
    rec::writeRecords<"(1X, D13.6, 2X, D11.5, 2X, D10.4, 2X, D10.4, 2X, D10.4, 2X, D10.4)">(
        out, v.times[k], r[0], r[1], r[2], r[3], r[4]);
    k = (k + 1) & SET_MASK;
  }
  rec::closeOutput(out);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_record_results_row_file);

// --- Reads, per value -------------------------------------------------------------------------

// A console answer read by a format list: (I5, F10.5), two values.
void BM_read_fixed_I5_F10_5(benchmark::State& state) {
  const std::string_view line = "21000   1.00000";
  rec::InputUnit in = rec::bufferInput(line);
  std::int32_t count = 0;
  float interval = 0.0F;
  for (auto _ : state) {
    rec::readRecords<"(I5, F10.5)">(in, {}, count, interval);
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(interval);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_read_fixed_I5_F10_5);

// A deck's stress line decoded free-form from the 80-character line buffer: three reals.
void BM_read_free_form_stress_line(benchmark::State& state) {
  char line[80];
  const std::string_view values = "  12.25   5.625  -0.0125E-01";
  std::fill(line, line + sizeof line, ' ');
  std::copy(values.begin(), values.end(), line);
  rec::InputUnit in = rec::bufferInput(std::string_view(line, sizeof line));
  double time = 0.0;
  double stage = 0.0;
  double recharge = 0.0;
  for (auto _ : state) {
    rec::readFreeForm(in, {}, time, stage, recharge);
    benchmark::DoNotOptimize(time);
    benchmark::DoNotOptimize(stage);
    benchmark::DoNotOptimize(recharge);
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_read_free_form_stress_line);

// The reference for a read: std::from_chars of the same three numbers, already separated.
void BM_from_chars_stress_values(benchmark::State& state) {
  const std::string_view numbers[3] = {"12.25", "5.625", "-0.0125E-01"};
  double v[3] = {};
  for (auto _ : state) {
    for (int n = 0; n < 3; ++n) {
      std::from_chars(numbers[n].data(), numbers[n].data() + numbers[n].size(), v[n]);
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_from_chars_stress_values);

// A deck as kaven reads it: each line of a file into the line buffer with (A80), then decoded
// free-form (three values per line). The file is reopened when it runs out.
void BM_read_deck_lines_file(benchmark::State& state) {
  constexpr int LINES = 20000;
  const std::string path = "/tmp/gwt-bench-deck-" + std::to_string(::getpid()) + ".txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      state.SkipWithError("cannot write the scratch deck");
      return;
    }
    for (int i = 0; i < LINES; ++i) {
      std::fprintf(f, "%8.2f %9.3f %7.4f\r\n", 0.25 * i, 5.0 * std::sin(0.01 * i), 0.001 * i);
    }
    std::fclose(f);
  }
  rec::InputUnit file;
  rec::openForReading(file, 15, path);
  char LINE[80];
  rec::InputUnit buffer = rec::bufferInput(std::string_view(LINE, sizeof LINE));
  double time = 0.0;
  double stage = 0.0;
  double recharge = 0.0;
  int left = LINES;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      rec::openForReading(file, 15, path);
      left = LINES;
      state.ResumeTiming();
    }
    rec::readRecords<"(A80)">(file, {}, LINE);
    rec::readFreeForm(buffer, {}, time, stage, recharge);
    benchmark::DoNotOptimize(recharge);
    --left;
  }
  rec::closeInput(file);
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_read_deck_lines_file);

}  // namespace

BENCHMARK_MAIN();
