// The Python package's cost over its C++ core, in one run: a 21,000-step tide series and a kaven
// simulation of NT = 8760 (a year of hourly stage) called from Python through groundwater_tools
// and called from C++ directly (the same functions, outputs allocated as the package allocates
// them), and the cost of a call with one step. The interpreter is embedded, so both sides run
// in this process, interleaved, on one thread.
//   python_overhead_bench PACKAGE_DIR DECK   (build/python, examples/kaven/silted_bank.deck)
#include <pybind11/embed.h>
#include <pybind11/numpy.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/deck/input_deck.h"
#include "kaven/run/file_dialog.h"
#include "python/kaven_simulation.h"
#include "python/tide_series.h"

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;

// The fastest of `rounds` means over `calls` calls, in seconds a call.
template <class F>
double fastest(int rounds, int calls, F&& f) {
  double best = 1e300;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int c = 0; c < calls; ++c) f();
    const std::chrono::duration<double> took = Clock::now() - start;
    best = std::min(best, took.count() / calls);
  }
  return best;
}

void row(const char* what, double cpp, double python) {
  std::printf("| %s | %.1f µs | %.1f µs | %.2f |\n", what, cpp * 1e6, python * 1e6, python / cpp);
}

// The whole benchmark; the caller reports what it throws.
int run(char** argv) {
  const py::scoped_interpreter interpreter;
  py::module_::import("sys").attr("path").attr("insert")(0, argv[1]);
  py::dict ns;
  ns["deck"] = argv[2];
  py::exec(R"(
import time
import numpy as np
from groundwater_tools import kaven, tidegen

def fastest(rounds, calls, f):
    best = 1e300
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in range(calls):
            f()
        best = min(best, (time.perf_counter() - start) / calls)
    return best

model = kaven.read_deck(deck)
model.DELT = 1.0
hours = np.arange(8760)
model.STAGE = 2.0 * np.sin(2 * np.pi * hours / 240.0) + 0.5 * np.sin(hours / 97.0)
model.RECH = np.zeros(8760)
model.TIME = np.zeros(0)
tide = lambda: tidegen.series("2024-01-01T00:00", 21000, lat=36.25, lon=-116.75, height=1200.0,
                              type="gravity")
one_tide = lambda: tidegen.series("2024-01-01T00:00", 1, lat=36.25, lon=-116.75)
year = lambda: kaven.simulate(model, jobs=1)
one_model = model.copy()
one_model.STAGE = one_model.STAGE[:1]
one_model.RECH = one_model.RECH[:1]
one_step = lambda: kaven.simulate(one_model, jobs=1)
)",
           ns);

  // The same tide request in C++: 2024-01-01T00:00, day 1, hourly, the station in single
  // precision as the options mode holds it.
  tidegen::TimeBase time;
  time.year = 2024;
  time.startDay = 1;
  time.stepCount = 21000;
  time.stepInterval = 1.0F;
  groundwater_tools::Station station;
  station.latitude = 36.25F;
  station.longitude = -116.75F;
  station.height = 1200.0F;
  station.tideType = 1;
  const std::vector<groundwater_tools::Station> stations = {station};
  const auto cppTide = [&] {
    std::vector<std::int64_t> t(static_cast<std::size_t>(time.stepCount));
    std::vector<double> v(t.size());
    (void)groundwater_tools::stepTimesNs(time, t);
    groundwater_tools::computeTideValues(time, stations, {}, 1, v);
  };
  tidegen::TimeBase oneStep = time;
  oneStep.stepCount = 1;
  const auto cppOneTide = [&] {
    std::vector<std::int64_t> t(1);
    std::vector<double> v(1);
    (void)groundwater_tools::stepTimesNs(oneStep, t);
    groundwater_tools::computeTideValues(oneStep, stations, {}, 1, v);
  };

  // The same model in C++: the deck as read, DELT 1 and the year of stage from Python's arrays.
  const std::unique_ptr<kaven::InputModel> deck(new kaven::InputModel);
  {
    rec::InputUnit input;
    std::string summary;
    rec::OutputUnit results = rec::bufferOutput(summary);
    kaven::openDeck(input, argv[2]);
    (void)kaven::readInputDeck(input, results, *deck);
  }
  const auto stage = ns["model"].attr("STAGE").cast<py::array_t<double>>();
  const auto cppYear = [&](int steps) {
    const std::unique_ptr<groundwater_tools::SimulationScratch> scratch(
        new groundwater_tools::SimulationScratch);
    const std::unique_ptr<kaven::ResultColumns> columns(new kaven::ResultColumns);
    kaven::InputModel& m = scratch->model;
    std::copy_n(deck->TITLE1, 70, m.TITLE1);
    std::copy_n(deck->TITLE2, 70, m.TITLE2);
    m.ISTRESS = deck->ISTRESS, m.IPRINT = deck->IPRINT, m.IXL = deck->IXL, m.IAQ = deck->IAQ;
    m.IXA = deck->IXA, m.NS = deck->NS, m.XZERO = deck->XZERO, m.XLL = deck->XLL;
    m.XAA = deck->XAA, m.XSTREAM = deck->XSTREAM, m.AK = deck->AK, m.AS = deck->AS;
    m.AB = deck->AB, m.AKT = deck->AKT, m.AST = deck->AST, m.ABT = deck->ABT;
    m.ASYT = deck->ASYT, m.X = deck->X, m.HINIT = deck->HINIT, m.TINIT = deck->TINIT;
    m.DELT = 1.0;
    m.NT = steps;
    for (int k = 1; k <= steps; ++k) {
      m.TIME[k] = static_cast<double>(k - 1) + m.TINIT;
      m.STAGE[k] = stage.at(k - 1);
      m.RECH[k] = 0.0;
    }
    const std::unique_ptr<double[]> t(new double[static_cast<std::size_t>(steps)]);
    groundwater_tools::simulateModel(*scratch, *columns, t.get(), 1);
  };

  const auto python = [&](const char* name) {
    const py::object f = ns[name];
    return [f] { (void)f(); };
  };
  const auto py_fastest = [&](int rounds, int calls, const char* name) {
    return fastest(rounds, calls, python(name));
  };

  std::printf("| What | C++ | Python | Python / C++ |\n| --- | ---: | ---: | ---: |\n");
  // Rounds of the C++ call and the Python call taken in turn, so that both meet the same load
  // on a shared machine; each row is the fastest round of each.
  const auto pair = [&](int rounds, int calls, const auto& cpp, const char* name, double& c,
                        double& p) {
    c = 1e300;
    p = 1e300;
    for (int r = 0; r < rounds; ++r) {
      c = std::min(c, fastest(1, calls, cpp));
      p = std::min(p, py_fastest(1, calls, name));
    }
  };
  double c = 0.0;
  double p = 0.0;
  pair(3, 3, cppTide, "tide", c, p);  // warms the caches and the allocator
  pair(20, 3, cppTide, "tide", c, p);
  row("tidegen series, 21,000 steps", c, p);
  pair(
      20, 3, [&] { cppYear(8760); }, "year", c, p);
  row("kaven simulate, NT = 8760, NS 12, jobs 1", c, p);
  pair(20, 5000, cppOneTide, "one_tide", c, p);
  row("tidegen series, 1 step", c, p);
  pair(
      20, 1000, [&] { cppYear(1); }, "one_step", c, p);
  row("kaven simulate, NT = 1", c, p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: python_overhead_bench PACKAGE_DIR DECK\n");
    return 2;
  }
  try {
    return run(argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "python_overhead_bench: %s\n", e.what());
    return 1;
  }
}
