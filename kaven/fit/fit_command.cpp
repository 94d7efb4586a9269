// kaven fit's command line, its checks and its outputs.

#include "kaven/fit/fit_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/usage.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/deck/input_deck.h"
#include "kaven/fit/fit.h"
#include "kaven/fit/fit_report.h"
#include "kaven/run/calendar_time.h"
#include "kaven/run/file_dialog.h"

namespace kaven {
namespace {

constexpr std::int32_t MAX_ITERATIONS = 100000;

constexpr std::string_view DESCRIPTION =
    "kaven fit: estimates deck values (diffusivity, streambank and aquitard properties, a head "
    "datum) from observed heads by weighted least squares in their logarithms, with standard "
    "errors, 95 % intervals and correlations. DECK holds the stage and recharge history and the "
    "starting values; OBSERVED is a CSV file with a header naming time and head (required), x "
    "(the well's distance; default the deck's X) and sigma (the observation's standard "
    "deviation; default equal weights). Times are in the deck's units on or between the steps "
    "TINIT + (k-1) DELT.";

constexpr std::string_view FOOTER =
    "Examples:\n"
    "  kaven fit --free AK,AS,XAA year.deck wells.csv\n"
    "  kaven fit --free AK,XAA --warm-up 240 --loss huber:3 --json fit.json --csv fit.csv "
    "--fitted-deck fitted.deck year.deck wells.csv\n"
    "A deck named fit is given as ./fit.\n"
    "Exit status: 0 converged, 3 stopped without converging (every output written, the report "
    "says why), 1 deck rejected or an output that could not be written, 2 bad command line or "
    "bad observed file (nothing written).";

constexpr std::string_view USAGE = "expected kaven fit --free NAMES [options] DECK OBSERVED";

enum Opt : std::uint8_t {
  FREE,
  WARM_UP,
  LOSS,
  REPORT,
  JSON,
  FITTED_DECK,
  CSV,
  JOBS,
  MAX_ITERATIONS_OPT,
  ORIGIN,
  TIME_UNIT,
  VERBOSE,
  OPTION_COUNT
};

constexpr std::string_view FILE_EXPECTED = "a file name";

constexpr std::array<cmdline::OptionSpec, OPTION_COUNT> OPTIONS = {{
    {"--free", "NAMES",
     "The deck values to estimate, comma-separated, from AK, AS, XAA, AKT, ABT, AST, ASYT, "
     "HINIT (required)",
     "some of AK,AS,XAA,AKT,ABT,AST,ASYT,HINIT"},
    {"--warm-up", "T",
     "Observations before time T (deck units) are not fitted: the history before the record "
     "starts is unknown to the model",
     "a time in the deck's units"},
    {"--loss", "huber:SCALE", "huber:SCALE for records with outliers (SCALE in units of sigma)",
     "huber:SCALE with SCALE above 0"},
    {"--report", "FILE", "The report (default: standard output)", FILE_EXPECTED},
    {"--json", "FILE", "The report's content as JSON", FILE_EXPECTED},
    {"--fitted-deck", "FILE", "The deck with the estimates in place", FILE_EXPECTED},
    {"--csv", "FILE", "time, x, observed, fitted, residual of every fitted row", FILE_EXPECTED},
    {"--jobs", "N", "Worker threads for the forward runs (default: the cores)",
     cmdline::JOBS_EXPECTED},
    {"--max-iterations", "N",
     "Iterations of the solver at most (default 100); a fit stopped there ends with status 3",
     "a count of iterations from 1 to 100000"},
    {"--origin", "ISO",
     "The observed times are ISO 8601 instants; deck time 0 is this instant (UTC unless it "
     "names an offset), with --time-unit",
     "an ISO 8601 time such as 2024-03-01T06:00"},
    {"--time-unit", "UNIT", "The deck's unit of time, with --origin: s, min, h or d",
     "s, min, h or d"},
    {"--verbose", "", "The solver's progress on standard error", "", true},
}};

constexpr cmdline::CommandLayout COMMAND = {
    .program = "kaven fit",
    .description = DESCRIPTION,
    .footer = FOOTER,
    .options = OPTIONS,
    .filesName = "files",
    .filesTypeName = "DECK OBSERVED",
    .filesHelp = "DECK (the input deck) and OBSERVED (the observed heads)"};

// True when the two names are one file: the same path, or another path to an existing file (a
// link, "./"). Writing an output over an input, or two outputs into one file, is refused.
bool sameFile(const std::string& a, const std::string& b) {
  if (std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal()) {
    return true;
  }
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool readFile(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
}

bool writeFile(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

bool parseDouble(std::string_view s, double& v) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && std::isfinite(v);
}

struct FitRequest {
  std::string deck, observed, report, json, fittedDeck, csv;
  FitSettings settings;
  bool dated = false;  // the observed times are ISO 8601 instants on `calendar`
  CalendarAxis calendar;
};

int fault(const std::string& message) {
  return cmdline::reportFault(COMMAND.program, message);
}

// --free: the names between the commas, without their blanks.
void freeNames(std::string_view rest, std::vector<std::string>& names) {
  for (;;) {
    const std::size_t comma = rest.find(',');
    std::string name(rest.substr(0, comma));
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

// --origin and --time-unit: both or neither.
std::string calendarOptions(const cmdline::ParsedArguments& a, FitRequest& request) {
  if (!a.given[ORIGIN]) return "--time-unit: given without --origin; expected both, or neither";
  if (!a.given[TIME_UNIT]) {
    return "--origin: given without --time-unit; expected the deck's unit of time too";
  }
  std::string why = readIsoInstant(a.values[ORIGIN], request.calendar.origin);
  if (!why.empty()) return "--origin: " + why;
  why = readTimeUnit(a.values[TIME_UNIT], request.calendar.unit);
  if (!why.empty()) return "--time-unit: " + why;
  request.dated = true;
  return {};
}

// --max-iterations: a whole number from 1 to MAX_ITERATIONS.
std::string checkIterations(std::string_view text, std::int32_t& iterations) {
  std::int32_t v = 0;
  if (cmdline::readWhole(text, v) != cmdline::WholeNumber::Read || v < 1 || v > MAX_ITERATIONS) {
    return "--max-iterations: " + cmdline::quoted(text) +
           " is not a count of iterations from 1 to " + std::to_string(MAX_ITERATIONS);
  }
  iterations = v;
  return {};
}

// The settings of the fit from the options, or the fault of the first that is wrong.
std::string fitOptions(const cmdline::ParsedArguments& a, FitRequest& request) {
  if (!a.given[FREE]) return "--free is missing; " + std::string(USAGE);
  freeNames(a.values[FREE], request.settings.free);
  if (a.given[WARM_UP]) {
    request.settings.hasWarmUp = true;
    if (!parseDouble(a.values[WARM_UP], request.settings.warmUp)) {
      return "--warm-up: " +
             cmdline::valueFault(a.values[WARM_UP], "is not a number", OPTIONS[WARM_UP].expected);
    }
  }
  if (a.given[LOSS]) {
    const std::string& loss = a.values[LOSS];
    double scale = 0.0;
    if (loss.rfind("huber:", 0) != 0 || !parseDouble(std::string_view(loss).substr(6), scale) ||
        scale <= 0.0) {
      return "--loss: " + cmdline::valueFault(loss, "is not a loss", OPTIONS[LOSS].expected);
    }
    request.settings.huberScale = scale;
  }
  request.settings.jobs = cmdline::defaultJobs();
  if (a.given[JOBS]) {
    const std::string why = cmdline::checkJobs(a.values[JOBS], request.settings.jobs);
    if (!why.empty()) return "--jobs: " + why;
  }
  if (a.given[MAX_ITERATIONS_OPT]) {
    std::string why = checkIterations(a.values[MAX_ITERATIONS_OPT], request.settings.maxIterations);
    if (!why.empty()) return why;
  }
  request.settings.verbose = a.given[VERBOSE];
  if (a.given[ORIGIN] || a.given[TIME_UNIT]) return calendarOptions(a, request);
  return {};
}

// Returns -1 to go on, else the exit status.
int parse(int argc, const char* const* argv, FitRequest& request) {
  cmdline::ParsedArguments a;
  std::string message;
  const cmdline::ParseResult parsed = cmdline::parseArguments(COMMAND, argc, argv, a, message);
  if (parsed == cmdline::ParseResult::Parsed && a.helpAsked) {
    cmdline::showHelp(COMMAND);
    return cmdline::statusWithoutRun(cmdline::ParseResult::Shown, COMMAND.program, message);
  }
  if (parsed != cmdline::ParseResult::Parsed) {
    return cmdline::statusWithoutRun(parsed, COMMAND.program, message);
  }
  constexpr std::string_view ROLES[] = {"DECK", "OBSERVED"};
  std::vector<std::string> files;
  message = cmdline::fileNames(COMMAND, a, ROLES, 2, USAGE, files);
  if (!message.empty()) return fault(message);
  request.deck = files[0];
  request.observed = files[1];
  message = fitOptions(a, request);
  if (!message.empty()) return fault(message);
  request.report = a.values[REPORT];
  request.json = a.values[JSON];
  request.fittedDeck = a.values[FITTED_DECK];
  request.csv = a.values[CSV];
  // No output may overwrite an input or another output.
  const std::pair<Opt, const std::string*> outputs[] = {{REPORT, &request.report},
                                                        {JSON, &request.json},
                                                        {FITTED_DECK, &request.fittedDeck},
                                                        {CSV, &request.csv}};
  for (std::size_t k = 0; k < std::size(outputs); ++k) {
    const std::string option(OPTIONS[outputs[k].first].name);
    const std::string& name = *outputs[k].second;
    if (a.given[outputs[k].first] && name.empty()) {
      return fault(option + ": names no file; expected a file name");
    }
    if (name.empty()) continue;
    if (sameFile(name, request.deck) || sameFile(name, request.observed)) {
      return fault(option + ": " + cmdline::quoted(name) +
                   " is an input of the fit; expected a new file name");
    }
    for (std::size_t b = 0; b < k; ++b) {
      if (!outputs[b].second->empty() && sameFile(name, *outputs[b].second)) {
        return fault(option + ": " + cmdline::quoted(name) + " is also " +
                     std::string(OPTIONS[outputs[b].first].name) +
                     "'s file; expected a file of its own");
      }
    }
  }
  return -1;
}

}  // namespace

int runFitCommand(int argc, const char* const* argv) {
  static FitRequest request;
  const int parsed = parse(argc, argv, request);
  if (parsed >= 0) return parsed;

  std::string deckText;
  if (!readFile(request.deck, deckText)) {
    return fault("DECK: " + cmdline::quoted(request.deck) + " cannot be read");
  }
  // The deck as a run reads it, its summary going nowhere: only a rejection is told.
  static InputModel deck;
  {
    static rec::InputUnit input;
    std::string summary;
    rec::OutputUnit results = rec::bufferOutput(summary);
    openDeck(input, request.deck);
    if (readInputDeck(input, results, deck) != DECK_ACCEPTED) {
      rec::closeInput(input);
      std::fprintf(stderr, "kaven fit: the deck was rejected: %s\n", rejectionText().c_str());
      return FIT_DECK_REJECTED;
    }
    rec::closeInput(input);
  }
  const std::string freeFault = checkFreeNames(deck, request.settings.free);
  if (!freeFault.empty()) return fault(freeFault);

  std::string observedText;
  if (!readFile(request.observed, observedText)) {
    return fault("OBSERVED: " + cmdline::quoted(request.observed) + " cannot be read");
  }
  std::vector<Observation> rows;
  const std::string observedFault =
      parseObserved(observedText, deck, rows, request.dated ? &request.calendar : nullptr);
  if (!observedFault.empty()) return fault(request.observed + ": " + observedFault);

  static FitResult result;
  const std::string fitFault = fitDeck(deck, rows, request.settings, result);
  if (!fitFault.empty()) return fault(request.observed + ": " + fitFault);

  // Every output, converged or not.
  const std::string report = fitReportText(result, request.deck, request.observed);
  struct Output {
    const std::string& name;
    std::string text;
  };
  const Output outputs[] = {
      {request.report, report},
      {request.json, request.json.empty() ? std::string()
                                          : fitReportJson(result, request.deck, request.observed)},
      {request.fittedDeck,
       request.fittedDeck.empty() ? std::string() : fittedDeck(deckText, result, request.settings)},
      {request.csv, request.csv.empty() ? std::string() : fitCsv(result)}};
  int status = result.converged ? FIT_CONVERGED : FIT_NOT_CONVERGED;
  if (request.report.empty()) {
    std::fputs(report.c_str(), stdout);
    if (std::fflush(stdout) != 0) status = FIT_OUTPUT_NOT_WRITTEN;
  }
  for (const Output& o : outputs) {
    if (o.name.empty()) continue;
    if (!writeFile(o.name, o.text)) {
      std::fprintf(stderr, "kaven fit: %s cannot be written\n", cmdline::quoted(o.name).c_str());
      status = FIT_OUTPUT_NOT_WRITTEN;
    }
  }
  if (result.status == FitStatus::NotConverged) {
    std::fprintf(stderr, "kaven fit: the solver stopped without converging: %s\n",
                 result.reason.c_str());
  } else if (!result.converged) {
    std::fprintf(stderr, "kaven fit: not converged (%s): %s\n", fitStatusText(result.status),
                 result.reason.c_str());
  }
  return status;
}

}  // namespace kaven
