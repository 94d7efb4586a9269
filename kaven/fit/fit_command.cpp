// kaven fit's command line, its checks and its outputs.

#include "kaven/fit/fit_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/usage.h"
#include "format/file_identity.h"
#include "format/io_error.h"
#include "format/open_reason.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/deck/input_deck.h"
#include "kaven/fit/fit.h"
#include "kaven/fit/fit_report.h"
#include "kaven/run/calendar_time.h"
#include "kaven/run/file_dialog.h"
#include "series/series_options.h"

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
  NOISE,
  INTERVALS,
  // The observed file's reading (series/series_options.h), from ZONE to HEAD_COLUMN.
  ZONE,
  DELIMITER,
  DECIMAL,
  HEADER_LINE,
  SKIP_LINES,
  TIME_COLUMN,
  TIME_FORMAT,
  DATE_ORDER,
  MISSING,
  HEAD_COLUMN,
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
    {"--noise", "MODEL",
     "white (default) or ar1: errors correlated from row to row of a well as exp(-dt/tau), tau "
     "estimated, the innovations fitted",
     "white or ar1"},
    {"--intervals", "KIND",
     "profile: profile-likelihood intervals for every value beside the linear ones (default: for "
     "the values the report flags); linear: none",
     "profile or linear"},
    series::ZONE_OPTION,
    series::DELIMITER_OPTION,
    series::DECIMAL_OPTION,
    series::HEADER_LINE_OPTION,
    series::SKIP_LINES_OPTION,
    series::TIME_COLUMN_OPTION,
    series::TIME_FORMAT_OPTION,
    series::DATE_ORDER_OPTION,
    series::MISSING_OPTION,
    series::HEAD_COLUMN_OPTION,
}};

constexpr cmdline::CommandLayout COMMAND = {
    .program = "kaven fit",
    .description = DESCRIPTION,
    .footer = FOOTER,
    .options = OPTIONS,
    .filesName = "files",
    .filesTypeName = "DECK OBSERVED",
    .filesHelp = "DECK (the input deck) and OBSERVED (the observed heads)"};

bool readFile(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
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
  series::SeriesChoices choices;  // how the observed file is read
};

// The fit's outputs in the order they are checked, opened and written, each with the option that
// names it and the unit number its reports give (the report as kaven's results file, the CSV as
// its CSV table).
struct FitOutput {
  Opt option;
  std::string FitRequest::*name;
  int unit;
};
constexpr FitOutput FIT_OUTPUTS[] = {{REPORT, &FitRequest::report, 16},
                                     {JSON, &FitRequest::json, 19},
                                     {FITTED_DECK, &FitRequest::fittedDeck, 20},
                                     {CSV, &FitRequest::csv, 18}};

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
  if (request.settings.verbose) verboseSolverLogging();
  if (a.given[NOISE]) {
    const std::string& noise = a.values[NOISE];
    if (noise != "white" && noise != "ar1") {
      return "--noise: " +
             cmdline::valueFault(noise, "is not a noise model", OPTIONS[NOISE].expected);
    }
    request.settings.ar1Noise = noise == "ar1";
  }
  if (a.given[INTERVALS]) {
    const std::string& kind = a.values[INTERVALS];
    if (kind != "profile" && kind != "linear") {
      return "--intervals: " +
             cmdline::valueFault(kind, "is not a kind of interval", OPTIONS[INTERVALS].expected);
    }
    request.settings.intervals = kind == "profile" ? IntervalKind::Profile : IntervalKind::Linear;
  }
  for (std::size_t i = ZONE; i < OPTION_COUNT; ++i) {
    if (!a.given[i]) continue;
    const std::string why =
        series::applySeriesOption(OPTIONS[i].name, a.values[i], request.choices);
    if (!why.empty()) return why;
  }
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
  // No output may overwrite an input or another output, by any path (file identity).
  for (const FitOutput& o : FIT_OUTPUTS) {
    if (a.given[o.option] && request.*o.name == "") {
      return fault(std::string(OPTIONS[o.option].name) + ": names no file; expected a file name");
    }
  }
  const std::string inputs[] = {request.deck, request.observed};
  std::array<std::string, std::size(FIT_OUTPUTS)> outputs;
  for (std::size_t k = 0; k < outputs.size(); ++k) outputs[k] = request.*FIT_OUTPUTS[k].name;
  const rec::FileClash clash = rec::findFileClash(inputs, outputs);
  if (clash.found) {
    const std::string option(OPTIONS[FIT_OUTPUTS[clash.output].option].name);
    const std::string& name = outputs[clash.output];
    if (clash.otherIsInput) {
      return fault(option + ": " + cmdline::quoted(name) +
                   " is an input of the fit; expected a new file name");
    }
    return fault(option + ": " + cmdline::quoted(name) + " is also " +
                 std::string(OPTIONS[FIT_OUTPUTS[clash.other].option].name) +
                 "'s file; expected a file of its own");
  }
  return -1;
}

// The named outputs, each opened before anything is read (a missing or read-only folder, a
// folder in the file's place, are found before the fit), as a temporary that takes its file's
// place only when every file of the fit is written: a full disk, a failed write or a stopped run
// leaves every old file as it was, and runs at once on one file each leave a whole file. Standard
// output (the report without --report) comes last.
struct FitFiles {
  std::array<rec::OutputUnit, std::size(FIT_OUTPUTS)> units;
  std::array<std::string, std::size(FIT_OUTPUTS)> names;
};

// Names every named output but `except` as left as it was, after a failure's report.
void nameFilesNotWritten(const FitFiles& files, std::size_t except) {
  for (std::size_t k = 0; k < files.names.size(); ++k) {
    if (k != except && !files.names[k].empty()) {
      rec::printProgramLine("not written, left as it was: " + files.names[k]);
    }
  }
}

// Opens the named outputs. Returns 0, or the status after the open failure's report.
int openFitFiles(const FitRequest& request, FitFiles& files) {
  rec::setCommitMode(rec::CommitMode::AllAtEnd);
  rec::setOpenReasons(true);
  for (std::size_t k = 0; k < files.units.size(); ++k)
    files.names[k] = request.*FIT_OUTPUTS[k].name;
  for (std::size_t k = 0; k < files.units.size(); ++k) {
    if (files.names[k].empty()) continue;
    int error = 0;
    const int unit = FIT_OUTPUTS[k].unit;
    const int number = rec::tryOpenForWriting(files.units[k], unit, files.names[k], error);
    if (number == 0) continue;
    rec::printIoError(number, unit, files.names[k]);
    rec::printOpenReason(files.names[k], error, true);
    rec::discardOutputs();
    nameFilesNotWritten(files, k);
    return FIT_OUTPUT_NOT_WRITTEN;
  }
  return 0;
}

// Writes every named output whole and puts them in place together. Returns 0, or the status
// after the report of the one that failed.
int writeFitFiles(FitFiles& files, const std::array<std::string, std::size(FIT_OUTPUTS)>& texts) {
  for (std::size_t k = 0; k < files.units.size(); ++k) {
    if (files.names[k].empty()) continue;
    rec::OutputUnit& out = files.units[k];
    out.crlf = false;  // the texts hold their own line ends
    out.holdFailures = true;
    rec::writeRecordBlock(out, texts[k]);
    rec::closeOutput(out);
    if (!out.failed) continue;
    rec::printIoError(rec::ERR_WRITE, FIT_OUTPUTS[k].unit, files.names[k]);
    rec::printWriteReason(files.names[k], out.writeError);
    rec::discardOutputs();
    nameFilesNotWritten(files, k);
    return FIT_OUTPUT_NOT_WRITTEN;
  }
  return rec::commitOutputs() ? 0 : FIT_OUTPUT_NOT_WRITTEN;
}

}  // namespace

int runFitCommand(int argc, const char* const* argv) {
  static FitRequest request;
  const int parsed = parse(argc, argv, request);
  if (parsed >= 0) return parsed;

  rec::setProgramName(COMMAND.program);
  static FitFiles files;
  const int opened = openFitFiles(request, files);
  if (opened != 0) return opened;
  // A run refused from here on writes nothing and says so in its one line: the temporaries go.
  const auto refuse = [](int status) {
    rec::discardOutputs();
    return status;
  };

  // The deck must open before it is read; its text (for the fitted deck) is taken only once the
  // deck's reader, whose lines are bounded, has accepted it, so that a deck that is no text
  // (/dev/zero) is refused at its first line and never held.
  if (!std::ifstream(request.deck, std::ios::binary)) {
    return refuse(fault("DECK: " + cmdline::quoted(request.deck) + " cannot be read"));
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
      return refuse(FIT_DECK_REJECTED);
    }
    rec::closeInput(input);
  }
  std::string deckText;
  if (!readFile(request.deck, deckText)) {
    return refuse(fault("DECK: " + cmdline::quoted(request.deck) + " cannot be read"));
  }
  const std::string freeFault = checkFreeNames(deck, request.settings.free);
  if (!freeFault.empty()) return refuse(fault(freeFault));

  std::vector<Observation> rows;
  LeftOutHeads leftOut;
  const std::string observedFault =
      readObserved(request.observed, deck, rows, request.dated ? &request.calendar : nullptr,
                   &request.choices, &leftOut);
  if (observedFault == OBSERVED_UNREADABLE) {
    return refuse(fault("OBSERVED: " + cmdline::quoted(request.observed) + " cannot be read"));
  }
  if (!observedFault.empty()) return refuse(fault(request.observed + ": " + observedFault));

  FitResult result = fitDeck(deck, rows, request.settings);
  if (!result.fault.empty()) return refuse(fault(request.observed + ": " + result.fault));
  result.leftOutHeads = leftOut.rows;
  result.leftOutLongestGap = leftOut.longestGap;

  // Every output, converged or not: the files first, all or none, then standard output.
  const std::string report = fitReportText(result, request.deck, request.observed);
  const std::array<std::string, std::size(FIT_OUTPUTS)> texts = {
      request.report.empty() ? std::string() : report,
      request.json.empty() ? std::string() : fitReportJson(result, request.deck, request.observed),
      request.fittedDeck.empty() ? std::string() : fittedDeck(deckText, result, request.settings),
      request.csv.empty() ? std::string() : fitCsv(result)};
  int status = result.converged ? FIT_CONVERGED : FIT_NOT_CONVERGED;
  const int written = writeFitFiles(files, texts);
  if (written != 0) return written;
  if (request.report.empty()) {
    std::fputs(report.c_str(), stdout);
    if (std::fflush(stdout) != 0) status = FIT_OUTPUT_NOT_WRITTEN;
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
