// groundwater_tools._kaven: kaven's deck, checks, convolution and files for Python. A model read
// here is the deck's input model; one changed in Python passes the deck's own checks before it
// is computed. Each call has its own state on the heap, so that Python threads can compute at
// once; the result columns are handed to numpy where the convolution wrote them.
//
// Functions that later work adds (a fit of the model to a well record, say) go beside simulate:
// a function over the same `valuesOf`/`modelOf` conversions, computing in callCore.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cmdline/usage.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/deck/input_deck.h"
#include "kaven/fit/fit.h"
#include "kaven/fit/fit_observed.h"
#include "kaven/fit/fit_report.h"
#include "kaven/model/model.h"
#include "kaven/run/file_dialog.h"
#include "kaven/run/run_driver.h"
#include "python/core_call.h"
#include "python/kaven_simulation.h"
#include "python/option_text.h"

namespace py = pybind11;

namespace groundwater_tools {
namespace {

using kaven::InputModel;

// The model's scalars under the deck's names: the codes and counts, then the reals.
constexpr const char* CODE_NAMES[] = {"ISTRESS", "IPRINT", "IXL", "IAQ", "IXA", "NS"};
constexpr std::int32_t InputModel::*CODES[] = {&InputModel::ISTRESS, &InputModel::IPRINT,
                                               &InputModel::IXL,     &InputModel::IAQ,
                                               &InputModel::IXA,     &InputModel::NS};
constexpr const char* REAL_NAMES[] = {"DELT", "XZERO", "XLL", "XAA",   "XSTREAM",
                                      "AK",   "AS",    "AB",  "AKT",   "AST",
                                      "ABT",  "ASYT",  "X",   "HINIT", "TINIT"};
constexpr double InputModel::*REALS[] = {
    &InputModel::DELT,    &InputModel::XZERO, &InputModel::XLL,  &InputModel::XAA,
    &InputModel::XSTREAM, &InputModel::AK,    &InputModel::AS,   &InputModel::AB,
    &InputModel::AKT,     &InputModel::AST,   &InputModel::ABT,  &InputModel::ASYT,
    &InputModel::X,       &InputModel::HINIT, &InputModel::TINIT};

std::string titleOf(const char (&title)[70]) {
  std::string_view t(title, sizeof title);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return std::string(t);
}

void setTitle(char (&title)[70], const std::string& text) {
  std::memset(title, ' ', sizeof title);
  std::memcpy(title, text.data(), std::min(text.size(), sizeof title));
}

using Column = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The model's values as a dict, and its stress tables as arrays of NT values each.
py::tuple valuesOf(const InputModel& m) {
  py::dict values;
  values["TITLE1"] = titleOf(m.TITLE1);
  values["TITLE2"] = titleOf(m.TITLE2);
  for (std::size_t k = 0; k < std::size(CODES); ++k) values[CODE_NAMES[k]] = m.*CODES[k];
  for (std::size_t k = 0; k < std::size(REALS); ++k) values[REAL_NAMES[k]] = m.*REALS[k];
  const auto n = static_cast<py::ssize_t>(std::max(0, m.NT));
  return py::make_tuple(values, Column(n, m.TIME + 1), Column(n, m.STAGE + 1),
                        Column(n, m.RECH + 1));
}

// An input model from the values (TITLE1, TITLE2, the codes, the reals, in the order above) and
// the tables; NT is the tables' length. A count above the tables' capacity leaves them unfilled:
// the checks refuse it.
void modelOf(const py::tuple& values, const Column& time, const Column& stage,
             const Column& recharge, InputModel& m) {
  constexpr std::size_t count = 2 + std::size(CODES) + std::size(REALS);
  if (values.size() != count) {
    throw py::value_error("values: " + std::to_string(values.size()) + " values; expected " +
                          std::to_string(count));
  }
  setTitle(m.TITLE1, values[0].cast<std::string>());
  setTitle(m.TITLE2, values[1].cast<std::string>());
  for (std::size_t k = 0; k < std::size(CODES); ++k) {
    m.*CODES[k] = values[2 + k].cast<std::int32_t>();
  }
  for (std::size_t k = 0; k < std::size(REALS); ++k) {
    m.*REALS[k] = values[2 + std::size(CODES) + k].cast<double>();
  }
  const py::ssize_t n = stage.size();
  if (time.size() != n || recharge.size() != n || time.ndim() != 1 || stage.ndim() != 1 ||
      recharge.ndim() != 1) {
    throw py::value_error("TIME, STAGE and RECH must be one-dimensional and of one length");
  }
  if (n > std::numeric_limits<std::int32_t>::max()) {
    throw py::value_error("NT: more time steps than the deck can count");
  }
  m.NT = static_cast<std::int32_t>(n);
  if (m.NT > kaven::MAX_STRESS_STEPS) return;
  std::copy_n(time.data(), n, m.TIME + 1);
  std::copy_n(stage.data(), n, m.STAGE + 1);
  std::copy_n(recharge.data(), n, m.RECH + 1);
}

// Worker threads as --jobs takes them (its check and message), one per core when not given.
int jobsOf(const py::object& jobs) {
  if (jobs.is_none()) {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 1024U));
  }
  std::int32_t n = 1;
  const std::string fault = cmdline::checkJobs(textOf(jobs), n);
  if (!fault.empty()) throw py::value_error("jobs: " + fault);
  return n;
}

py::tuple readDeck(const std::string& path) {
  const std::unique_ptr<InputModel> model(new InputModel);
  callCore([&] {
    rec::InputUnit input;
    std::string summary;
    rec::OutputUnit results = rec::bufferOutput(summary);
    kaven::openDeck(input, path);
    if (kaven::readInputDeck(input, results, *model) != kaven::DECK_ACCEPTED) {
      throw Refusal{kaven::rejectionText()};
    }
    rec::closeInput(input);
  });
  return valuesOf(*model);
}

// Time steps of a simulation long enough to run interruptibly (the convolution grows as NT^2).
constexpr std::int32_t LONG_CALL_STEPS = 4096;

py::tuple simulate(const py::tuple& values, const Column& time, const Column& stage,
                   const Column& recharge, const py::object& jobs) {
  const std::unique_ptr<SimulationScratch> scratch(new SimulationScratch);
  std::unique_ptr<kaven::ResultColumns> columns(new kaven::ResultColumns);
  modelOf(values, time, stage, recharge, scratch->model);
  const int offered = jobsOf(jobs);
  const auto n = static_cast<std::size_t>(std::max(0, scratch->model.NT));
  std::unique_ptr<double[]> T(new double[n]);
  // From about NT 4,096 (a few ms) the call is worth a thread of its own to be interruptible.
  const bool isLong = scratch->model.NT >= LONG_CALL_STEPS;
  callInterruptible(isLong, [&](const std::atomic<bool>* stop) {
    simulateModel(*scratch, *columns, T.get(), offered, stop);
  });
  // The columns stay where the convolution wrote them, owned by the arrays that show them.
  kaven::ResultColumns* c = columns.release();
  const py::capsule owner(c, [](void* p) { delete static_cast<kaven::ResultColumns*>(p); });
  double* t = T.release();
  const py::capsule timeOwner(t, [](void* p) { delete[] static_cast<double*>(p); });
  const auto count = static_cast<py::ssize_t>(n);
  const auto view = [&](double* first, const py::capsule& base) {
    return py::array_t<double>(count, first, base);
  };
  return py::make_tuple(view(t, timeOwner), view(c->H + 1, owner), view(c->SEEP + 1, owner),
                        view(c->SEEPT + 1, owner), view(c->BANK + 1, owner),
                        view(c->BANKV + 1, owner));
}

void run(const std::string& deck, const std::string& results,
         const std::optional<std::string>& plot, const std::optional<std::string>& csv,
         const py::object& jobs) {
  const std::unique_ptr<kaven::RunState> state(new kaven::RunState);
  const int offered = jobsOf(jobs);
  callCore([&] {
    kaven::RunSettings settings;
    settings.jobs = offered;
    settings.progressMessage = false;
    rec::InputUnit inputFile;
    rec::OutputUnit resultsFile;
    rec::OutputUnit plotFile;
    rec::OutputUnit csvFile;
    // The opens in the order and with the guards of `kaven [--csv CSV] DECK RESULTS [PLOT]`.
    kaven::openDeck(inputFile, deck);
    kaven::openResults(resultsFile, inputFile, results);
    const int plotFlag = plot.has_value() ? 1 : 0;
    if (plotFlag == 1) kaven::openPlot(plotFile, inputFile, resultsFile, *plot);
    if (csv.has_value()) {
      kaven::openCsv(csvFile, inputFile, resultsFile, plotFile, plotFlag, *csv);
      settings.csv = &csvFile;
    }
    const int status = kaven::runDeck(inputFile, resultsFile, plotFile, plotFlag, *state, settings);
    if (status == kaven::RUN_COMPLETED) return;
    // The run's last line for standard error says why it failed: that is the exception's text.
    std::vector<std::string> warnings = rec::takeWarnings();
    std::string why = warnings.empty() ? std::string() : warnings.back();
    if (!warnings.empty()) warnings.pop_back();
    for (const std::string& line : warnings) rec::reportLine(line);
    if (status == kaven::RUN_DECK_REJECTED && why.starts_with("kaven: the input was rejected")) {
      throw Refusal{kaven::rejectionText()};
    }
    throw Refusal{withoutProgramName(why)};
  });
}

// kaven fit over a model: the observations as arrays (x and sigma optional), the free names,
// the warm-up, Huber's scale (0: none), the noise model and the kind of intervals (none: the
// command's default). Returns the text of the fit's --json.
std::string fit(const py::tuple& values, const Column& time, const Column& stage,
                const Column& recharge, const Column& obsTime, const Column& obsHead,
                const std::optional<Column>& obsX, const std::optional<Column>& obsSigma,
                const std::vector<std::string>& free, const std::optional<double>& warmUp,
                double huberScale, const py::object& jobs, const std::string& noise,
                const std::optional<std::string>& intervals) {
  const std::unique_ptr<InputModel> model(new InputModel);
  modelOf(values, time, stage, recharge, *model);
  const py::ssize_t n = obsTime.size();
  if (obsHead.size() != n || (obsX && obsX->size() != n) || (obsSigma && obsSigma->size() != n)) {
    throw py::value_error("times, heads, x and sigma must be of one length");
  }
  std::vector<kaven::Observation> rows(static_cast<std::size_t>(n));
  for (py::ssize_t i = 0; i < n; ++i) {
    kaven::Observation& o = rows[static_cast<std::size_t>(i)];
    o.time = obsTime.at(i);
    o.head = obsHead.at(i);
    o.x = obsX ? obsX->at(i) : model->X;
    o.sigma = obsSigma ? obsSigma->at(i) : 1.0;
    o.sigmaGiven = obsSigma.has_value();
    o.line = static_cast<int>(i);
  }
  kaven::FitSettings settings;
  settings.free = free;
  settings.hasWarmUp = warmUp.has_value();
  settings.warmUp = warmUp.value_or(0.0);
  settings.huberScale = huberScale;
  settings.jobs = jobsOf(jobs);
  if (noise != "white" && noise != "ar1") {
    throw py::value_error("noise: \"" + noise + "\" is not a noise model; expected white or ar1");
  }
  settings.ar1Noise = noise == "ar1";
  // None: the command's default, profiles for the values the report flags.
  if (intervals) {
    if (*intervals != "profile" && *intervals != "linear") {
      throw py::value_error("intervals: \"" + *intervals +
                            "\" is not a kind of interval; expected profile or linear");
    }
    settings.intervals =
        *intervals == "profile" ? kaven::IntervalKind::Profile : kaven::IntervalKind::Linear;
  }
  std::string json;
  callCore([&] {
    std::string summary;
    rec::OutputUnit out = rec::bufferOutput(summary);
    if (kaven::checkInputModel(out, *model) != kaven::DECK_ACCEPTED) {
      throw Refusal{kaven::rejectionText()};
    }
    std::string fault = kaven::checkFreeNames(*model, free);
    if (!fault.empty()) throw Refusal{fault.substr(fault.find(' ') + 1)};
    if (rows.empty()) throw Refusal{"no observations"};
    for (const kaven::Observation& o : rows) {
      fault = kaven::checkObservation(o, *model);
      if (!fault.empty()) throw Refusal{"observation " + std::to_string(o.line) + ": " + fault};
    }
    const kaven::FitResult result = kaven::fitDeck(*model, rows, settings);
    if (!result.fault.empty()) throw Refusal{result.fault};
    json = kaven::fitReportJson(result, "", "");
  });
  return json;
}

}  // namespace
}  // namespace groundwater_tools

PYBIND11_MODULE(_kaven, m) {
  using namespace pybind11::literals;
  m.doc() = "kaven's computation: the input deck, its checks, the convolution and the run.";
  kaven::quietSolverLogging();  // the solver writes nothing on the caller's standard error
  m.def("read_deck", &groundwater_tools::readDeck, "path"_a,
        "The deck's values (a dict under the deck's names) and its TIME, STAGE and RECH.");
  m.def("simulate", &groundwater_tools::simulate, "values"_a, "time"_a, "stage"_a, "recharge"_a,
        "jobs"_a = py::none(),
        "The time column and the result columns H, SEEP, SEEPT, BANK, BANKV of a model.");
  m.def("run", &groundwater_tools::run, "deck"_a, "results"_a, "plot"_a = py::none(),
        "csv"_a = py::none(), "jobs"_a = py::none(),
        "The files of kaven [--csv CSV] DECK RESULTS [PLOT].");
  m.def("fit", &groundwater_tools::fit, "values"_a, "time"_a, "stage"_a, "recharge"_a, "obs_time"_a,
        "obs_head"_a, "obs_x"_a = py::none(), "obs_sigma"_a = py::none(), "free"_a,
        "warm_up"_a = py::none(), "huber_scale"_a = 0.0, "jobs"_a = py::none(), "noise"_a = "white",
        "intervals"_a = py::none(),
        "kaven fit of the model to the observations: the text of kaven fit --json.");
  m.attr("MAX_STRESS_STEPS") = kaven::MAX_STRESS_STEPS;
  m.attr("MAX_STEHFEST_TERMS") = kaven::MAX_STEHFEST_TERMS;
}
