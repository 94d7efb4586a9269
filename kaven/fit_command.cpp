// kaven fit's command line, its checks and its outputs.

#include "kaven/fit_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/calendar_time.h"
#include "kaven/file_dialog.h"
#include "kaven/fit.h"
#include "kaven/fit_report.h"
#include "kaven/input_deck.h"

namespace kaven {
namespace {

// Runs the fit from the command line to its output files. parse turns the arguments into a
// FitRequest, refusing bad or conflicting ones, and runFitCommand then reads the deck, checks the
// free names against it, parses the observed rows, fits, and writes what was asked for. The steps
// run in that order because the later ones need the deck model. A refusal comes back as a one-line
// message and an exit status, and all of them come before the first output is opened, so a refused
// request leaves existing files as they were.
constexpr int MAX_JOBS = 1024;
constexpr int MAX_ITERATIONS = 100000;

constexpr std::string_view DESCRIPTION =
    "kaven fit: estimates deck values (diffusivity, streambank and aquitard properties, a head "
    "datum) from observed heads by weighted least squares in their logarithms, with standard "
    "errors, 95 % intervals and correlations. DECK holds the stage and recharge history and the "
    "starting values; OBSERVED is a CSV file with a header naming time and head (required), x "
    "(the well's distance; default the deck's X) and sigma (the observation's standard "
    "deviation; default equal weights). Times are in the deck's units on or between the steps "
    "TINIT + (k-1) DELT.";

// The statuses are spelled out by hand here, so a change to what runFitCommand returns needs the
// same change in this text.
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

std::string inQuotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// True when the two names are one file: the same path, or another path to an existing file (a
// link, "./"). Writing an output over an input, or two outputs into one file, is refused.
bool sameFile(const std::string& a, const std::string& b) {
  // Compares the paths as text only, so "./fit.csv" and "fit.csv" match even when neither exists
  // yet.
  if (std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal()) {
    return true;
  }
  // With an error code the call reports a missing file instead of throwing. An output that does
  // not exist yet therefore counts as a different file.
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Fills text only on success. An empty file is a success with empty text: inserting nothing sets
// the fail bit of s, which is not tested, and not the bad bit of in.
bool readWhole(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  text = s.str();
  return true;
}

bool writeWhole(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a full disk may show only here. The stream is tested after the
  // close for that reason; a failed open also leaves it false.
  out.close();
  return static_cast<bool>(out);
}

// A whole number from low to high, the whole text.
bool readCount(std::string_view text, int low, int high, int& value) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing characters ("8x"), a leading plus or blank, and values too large for an int all fail
  // here, and value then keeps what it had.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v < low ||
      v > high) {
    return false;
  }
  value = v;
  return true;
}

bool parseDouble(std::string_view s, double& v) {
  // from_chars takes a minus sign but no plus, so "+240" is read as "240".
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also accepts "inf" and "nan", which isfinite turns away. After a failure v may hold
  // a partial value, as 12 from "12x", so callers must not use it.
  return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && std::isfinite(v);
}

// An empty output name means that output was not asked for. The calendar is filled in only when
// dated is true.
struct FitRequest {
  std::string deck, observed, report, json, fittedDeck, csv;
  FitSettings settings;
  bool dated = false;  // the observed times are ISO 8601 instants on `calendar`
  CalendarAxis calendar;
};

// Line breaks inside the message become blanks, so each fault is one line on standard error. It
// returns the status so that callers can write "return fault(...)".
int fault(const std::string& message) {
  std::string line = message;
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::fprintf(stderr, "kaven fit: %s\n", line.c_str());
  return FIT_BAD_REQUEST;
}

// Returns -1 to go on, else the exit status.
int parse(int argc, const char* const* argv, FitRequest& request) {
  CLI::App app{std::string(DESCRIPTION), "kaven fit"};
  app.footer(std::string(FOOTER));
  app.set_help_flag("--help", "Print this help and exit");
  // Arguments the parser cannot place are kept for the loop over app.remaining() below, which
  // words its own message for an unknown option.
  app.allow_extras(true);
  app.positionals_at_end(false);
  app.get_formatter()->column_width(24);
  std::string free;
  // The numeric options are taken as text and converted after parsing, so that a bad value is
  // quoted in a message of this command and its range is checked here.
  std::string warmUp;
  std::string loss;
  std::string jobs;
  bool verbose = false;
  std::string iterations;
  std::string origin;
  std::string timeUnit;
  std::vector<std::string> files;
  app.add_option("--free", free,
                 "The deck values to estimate, comma-separated, from AK, AS, XAA, AKT, ABT, AST, "
                 "ASYT, HINIT (required)")
      ->type_name("NAMES");
  app.add_option("--warm-up", warmUp,
                 "Observations before time T (deck units) are not fitted: the history before "
                 "the record starts is unknown to the model")
      ->type_name("T");
  app.add_option("--loss", loss, "huber:SCALE for records with outliers (SCALE in units of sigma)")
      ->type_name("huber:SCALE");
  app.add_option("--report", request.report, "The report (default: standard output)")
      ->type_name("FILE");
  app.add_option("--json", request.json, "The report's content as JSON")->type_name("FILE");
  app.add_option("--fitted-deck", request.fittedDeck, "The deck with the estimates in place")
      ->type_name("FILE");
  app.add_option("--csv", request.csv, "time, x, observed, fitted, residual of every fitted row")
      ->type_name("FILE");
  app.add_option("--jobs", jobs, "Worker threads for the forward runs (default: the cores)")
      ->type_name("N");
  app.add_option("--max-iterations", iterations,
                 "Iterations of the solver at most (default 100); a fit stopped there ends with "
                 "status 3")
      ->type_name("N");
  app.add_option("--origin", origin,
                 "The observed times are ISO 8601 instants; deck time 0 is this instant (UTC "
                 "unless it names an offset), with --time-unit")
      ->type_name("ISO");
  app.add_option("--time-unit", timeUnit, "The deck's unit of time, with --origin: s, min, h or d")
      ->type_name("UNIT");
  app.add_flag("--verbose", verbose, "The solver's progress on standard error");
  app.add_option("files", files, "DECK (the input deck) and OBSERVED (the observed heads)")
      ->type_name("DECK OBSERVED");
  // CallForHelp is itself a ParseError, so its handler has to come first, or --help would end as a
  // fault.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    // Help that could not be written out, to a full disk for instance, ends with 1 rather than 0.
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const CLI::ParseError& e) {
    const std::string what = e.what();
    // Too few and too many values arrive as the same error and are told apart by the library's
    // wording. The option's name is the text before the first colon. Check these words when the
    // library is updated.
    if (e.get_name() == "ArgumentMismatch") {
      const std::string name = what.substr(0, what.find(':'));
      if (what.find("missing") != std::string::npos || what.find("at least") != std::string::npos) {
        return fault(name + ": no value given");
      }
      return fault(name + ": given more than once; expected it once");
    }
    return fault(what);
  }
  bool namesOnly = false;
  for (const std::string& extra : app.remaining()) {
    if (!namesOnly && extra == "--") {
      namesOnly = true;
      continue;
    }
    // After a "--" among the leftovers, a name may begin with a dash. A lone "-" counts as a file
    // name, hence the size test.
    if (!namesOnly && extra.size() > 1 && extra[0] == '-') {
      return fault(inQuotes(extra) + " is not an option of kaven fit; " + std::string(USAGE));
    }
    files.push_back(extra);
  }
  if (files.size() < 2) {
    return fault(std::string(files.empty() ? "DECK and OBSERVED are" : "OBSERVED is") +
                 " missing; " + std::string(USAGE));
  }
  if (files.size() > 2) {
    return fault(inQuotes(files[2]) + " is one file name too many; " + std::string(USAGE));
  }
  request.deck = files[0];
  request.observed = files[1];
  // count tells an option that was given from one that was not, which an empty string could not.
  if (app.count("--free") == 0) return fault("--free is missing; " + std::string(USAGE));
  std::string_view rest = free;
  for (;;) {
    const std::size_t comma = rest.find(',');
    // Without a further comma the substring runs to the end. "AK, AS" gives "AK" and "AS"; a
    // trailing comma gives an empty last name, which is passed on to checkFreeNames with the
    // others.
    std::string name(rest.substr(0, comma));
    name.erase(0, name.find_first_not_of(' '));
    // For a name of blanks only, the erase above has emptied it and find_last_not_of returns npos;
    // npos + 1 wraps to 0, so this erase stays in range.
    name.erase(name.find_last_not_of(' ') + 1);
    request.settings.free.push_back(name);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (app.count("--warm-up") != 0) {
    // A separate flag, because 0 and negative times are valid warm-up values and could not stand
    // for "not given".
    request.settings.hasWarmUp = true;
    if (!parseDouble(warmUp, request.settings.warmUp)) {
      return fault("--warm-up: " + inQuotes(warmUp) +
                   " is not a number; expected a time in the "
                   "deck's units");
    }
  }
  if (app.count("--loss") != 0) {
    double scale = 0.0;
    // rfind from position 0 tests the prefix only. "huber:3" passes, and the text after its six
    // characters, "3", is read as the scale.
    if (loss.rfind("huber:", 0) != 0 || !parseDouble(std::string_view(loss).substr(6), scale) ||
        scale <= 0.0) {
      return fault("--loss: " + inQuotes(loss) +
                   " is not a loss; expected huber:SCALE with "
                   "SCALE above 0");
    }
    request.settings.huberScale = scale;
  }
  // hardware_concurrency returns 0 when the count is unknown, which the clamp raises to 1. This
  // default must be set before --jobs is read, since readCount overwrites it only on success.
  request.settings.jobs =
      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 1024U));
  if (app.count("--jobs") != 0 && !readCount(jobs, 1, MAX_JOBS, request.settings.jobs)) {
    return fault("--jobs: " + inQuotes(jobs) + " is not a count of worker threads from 1 to " +
                 std::to_string(MAX_JOBS));
  }
  if (app.count("--max-iterations") != 0 &&
      !readCount(iterations, 1, MAX_ITERATIONS, request.settings.maxIterations)) {
    return fault("--max-iterations: " + inQuotes(iterations) +
                 " is not a count of iterations from 1 to " + std::to_string(MAX_ITERATIONS));
  }
  request.settings.verbose = verbose;
  if (app.count("--origin") != 0 || app.count("--time-unit") != 0) {
    if (app.count("--origin") == 0) {
      return fault("--time-unit: given without --origin; expected both, or neither");
    }
    if (app.count("--time-unit") == 0) {
      return fault("--origin: given without --time-unit; expected the deck's unit of time too");
    }
    // Both readers return an empty text on success and the reason otherwise. dated is set only
    // once both values have been read.
    std::string why = readIsoInstant(origin, request.calendar.origin);
    if (!why.empty()) return fault("--origin: " + why);
    why = readTimeUnit(timeUnit, request.calendar.unit);
    if (!why.empty()) return fault("--time-unit: " + why);
    request.dated = true;
  }
  // No output may overwrite an input or another output.
  const std::pair<const char*, std::string*> outputs[] = {{"--report", &request.report},
                                                          {"--json", &request.json},
                                                          {"--fitted-deck", &request.fittedDeck},
                                                          {"--csv", &request.csv}};
  for (std::size_t a = 0; a < std::size(outputs); ++a) {
    const std::string& name = *outputs[a].second;
    // An empty name given explicitly is refused here, because further on it would pass for an
    // option left out.
    if (app.count(outputs[a].first) != 0 && name.empty()) {
      return fault(std::string(outputs[a].first) + ": names no file; expected a file name");
    }
    if (name.empty()) continue;
    if (sameFile(name, request.deck) || sameFile(name, request.observed)) {
      return fault(std::string(outputs[a].first) + ": " + inQuotes(name) +
                   " is an input of the fit; expected a new file name");
    }
    // Looking only at earlier entries compares each pair once. With "--json out.txt --csv
    // ./out.txt" the fault is reported for --csv and names --json as the other user of the file.
    for (std::size_t b = 0; b < a; ++b) {
      if (!outputs[b].second->empty() && sameFile(name, *outputs[b].second)) {
        return fault(std::string(outputs[a].first) + ": " + inQuotes(name) + " is also " +
                     outputs[b].first + "'s file; expected a file of its own");
      }
    }
  }
  return -1;
}

}  // namespace

int runFitCommand(int argc, const char* const* argv) {
  // Static, so it keeps its contents between calls, and parse appends to settings.free: the
  // command is meant to run once per process.
  static FitRequest request;
  const int parsed = parse(argc, argv, request);
  // Help ends here too, with status 0; only -1 goes on.
  if (parsed >= 0) return parsed;

  std::string deckText;
  // The raw text is kept beside the parsed model because fittedDeck puts the estimates into the
  // deck's own lines.
  if (!readWhole(request.deck, deckText)) {
    return fault("DECK: " + inQuotes(request.deck) + " cannot be read");
  }
  // The deck as a run reads it, its summary going nowhere: only a rejection is told.
  static InputModel deck;
  {
    static rec::InputUnit input;
    std::string summary;
    // The summary goes into a string in memory that is dropped at the end of this block. The input
    // is closed on both ways out.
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
  if (!readWhole(request.observed, observedText)) {
    return fault("OBSERVED: " + inQuotes(request.observed) + " cannot be read");
  }
  std::vector<Observation> rows;
  // A null calendar tells the parser that the times are in the deck's units.
  const std::string observedFault =
      parseObserved(observedText, deck, rows, request.dated ? &request.calendar : nullptr);
  if (!observedFault.empty()) return fault(request.observed + ": " + observedFault);

  static FitResult result;
  // The returned text is for a fit that could not be done. Stopping without convergence is no
  // fault: it is read from result.converged, and the outputs are still written.
  const std::string fitFault = fitDeck(deck, rows, request.settings, result);
  if (!fitFault.empty()) return fault(request.observed + ": " + fitFault);

  // Every output, converged or not.
  const std::string report = fitReportText(result, request.deck, request.observed);
  struct Output {
    // A reference to the name held in request, which outlives this array; the text is the entry's
    // own.
    const std::string& name;
    std::string text;
  };
  // Every text is built before anything is written, so running out of memory while building one
  // leaves no output half done. Those not asked for stay empty and cost no work.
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
    if (std::fflush(stdout) != 0) status = FIT_DECK_REJECTED;
  }
  // A file that fails does not stop the others. Its status replaces the fit's own, so 1 is
  // returned even when the fit converged or stopped early.
  for (const Output& o : outputs) {
    if (o.name.empty()) continue;
    if (!writeWhole(o.name, o.text)) {
      std::fprintf(stderr, "kaven fit: %s cannot be written\n", inQuotes(o.name).c_str());
      status = FIT_DECK_REJECTED;
    }
  }
  if (!result.converged) {
    std::fprintf(stderr, "kaven fit: the solver stopped without converging: %s\n",
                 result.solverReason.c_str());
  }
  return status;
}

}  // namespace kaven
