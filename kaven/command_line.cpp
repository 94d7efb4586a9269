// kaven's options mode: two or three file names and two options parsed by CLI11, every fault a
// line on standard error before anything is opened; then the dialog's run over those files,
// with nothing on standard output.
#include "kaven/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/file_dialog.h"
#include "kaven/run_driver.h"

#ifndef KAVEN_VERSION
// Must be a string literal: the --version text joins it to "kaven " by placing the two literals
// side by side.
#define KAVEN_VERSION "unknown"
#endif

namespace kaven {
namespace {

// The default thread count in parseCommandLine is clamped with its own literal 1024U, so a change
// here has to be made there too.
constexpr int MAX_JOBS = 1024;

constexpr std::string_view DESCRIPTION =
    "kaven: head at an observation well, seepage through the streambank and bank storage of a "
    "confined or leaky aquifer beside a fully penetrating stream, from an input deck of stream "
    "stage and recharge.\n"
    "With arguments it runs the deck without the dialog and writes the same results and plot "
    "files; without arguments it asks for the file names on the console as it always has.";

// The exit statuses are typed out as text. A change of BAD_USAGE_STATUS, for one, needs the same
// change here.
constexpr std::string_view FOOTER =
    "Examples:\n"
    "  kaven flood_wave.deck flood_wave.out flood_wave.plt\n"
    "  kaven --csv year.csv year.deck year.out\n"
    "Exit status: 0 done, 1 deck rejected (the reason on standard error, the details at the "
    "end of RESULTS), 2 bad command line, 9, 29 or 30 a file that would not open, 38 or 39 a "
    "write or a read that failed, 24 a deck that ends early or a line with too few values.\n"
    "Banners: \"KAVEN version 1.0, November 24, 2009\" (the console's) and \"VERSION CURRENT "
    "AS OF 09/01/98\" (the results file's) are the program's and the model's version texts, "
    "unchanged by this release.";

// Nothing inside the text is escaped. A line break in an argument goes into the message as it is
// and becomes a blank only in runCommandLine.
std::string inQuotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Only blanks, or nothing: no file name.
bool namesNoFile(std::string_view name) {
  // all_of is true for an empty range, so the empty name counts as naming no file.
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// Returns an empty string when the text is accepted and the fault's wording otherwise. `jobs` is
// written only on acceptance, so a refused value leaves the default in place.
std::string checkJobs(std::string_view text, int& jobs) {
  int v = 0;
  // from_chars skips no blanks and takes no plus sign, so " 4" and "+4" are refused as not whole
  // numbers. "4x" and "1e3" stop before the end of the text and are refused the same way.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size()) {
    return "--jobs: " + inQuotes(text) + " is not a whole number; expected worker threads from 1 " +
           "to " + std::to_string(MAX_JOBS);
  }
  // A number too large for an int, such as 99999999999, has all its digits consumed but leaves an
  // error code, so it gets past the check above and is reported here as out of range. So are 0, -3
  // and 1025.
  if (ec != std::errc{} || v < 1 || v > MAX_JOBS) {
    return "--jobs: " + inQuotes(text) + " is out of range; expected worker threads from 1 to " +
           std::to_string(MAX_JOBS);
  }
  jobs = v;
  return {};
}

// CLI11's own faults in this program's words.
std::string parseFault(const CLI::ParseError& e) {
  // The option's name is taken from the text before the first colon of CLI11's message, and the
  // kind of mismatch from words in it. Both depend on the library's wording. A mismatch with
  // neither phrase is reported as a repeated option.
  const std::string what = e.what();
  if (e.get_name() == "ArgumentMismatch") {
    const std::string name = what.substr(0, what.find(':'));
    if (what.find("missing") != std::string::npos || what.find("at least") != std::string::npos) {
      return name + ": no value given; expected " +
             (name == "--jobs" ? "worker threads from 1 to " + std::to_string(MAX_JOBS)
                               : std::string("a file name"));
    }
    return name + ": given more than once; expected it once";
  }
  return what;
}

// --origin and --time-unit: both, and with --csv, whose table they date.
std::string calendarOptions(bool csv, bool hasOrigin, const std::string& origin, bool hasUnit,
                            const std::string& unit, DeckRequest& request) {
  // The caller comes here only when at least one of the two options was given, so a missing
  // --origin means that --time-unit stands alone.
  if (!hasOrigin) return "--time-unit: given without --origin; expected both, or neither";
  if (!hasUnit) {
    return "--time-unit is missing; expected the deck's unit of time (s, min, h or d) with "
           "--origin";
  }
  // The calendar is filled in as each value is read, before the last check. After a fault it may
  // be half set, and `dated` is still false.
  std::string why = readIsoInstant(origin, request.calendar.origin);
  if (!why.empty()) return "--origin: " + why;
  why = readTimeUnit(unit, request.calendar.unit);
  if (!why.empty()) return "--time-unit: " + why;
  if (!csv) return "--origin: given without --csv; expected --csv FILE, the table it dates";
  request.dated = true;
  return {};
}

}  // namespace

// Fills `request` and returns Run, or returns Fault with one reason in `message`. The first fault
// found wins: CLI11's own, then unknown options, the file names, --csv, the calendar options and
// --jobs. After a Fault the request may be partly filled and must not be run.
CommandLineResult parseCommandLine(int argc, const char* const* argv, DeckRequest& request,
                                   std::string& message) {
  CLI::App app{std::string(DESCRIPTION), "kaven"};
  app.footer(std::string(FOOTER));
  app.set_help_flag("--help", "Print this help and exit");
  app.set_version_flag("--version", "kaven " KAVEN_VERSION, "Print the version and exit");
  // Unknown arguments are kept for the loop over remaining() below instead of making parse()
  // throw, so that they are refused in this program's words.
  app.allow_extras(true);
  app.positionals_at_end(false);
  app.get_formatter()->column_width(20);

  std::vector<std::string> files;
  std::string csv;
  std::string jobs;
  // Read as text, not as an int, so that checkJobs decides what is valid and words the refusal.
  app.add_option("--csv", csv,
                 "Every step also as CSV: time, head, seepage, total seepage, bank storage, "
                 "bank storage volume, stage, recharge (shortest exact decimals, LF)")
      ->type_name("FILE");
  app.add_option("--jobs", jobs, "Worker threads for the superposition (default: the cores)")
      ->type_name("N");
  std::string origin;
  std::string timeUnit;
  app.add_option("--origin", origin,
                 "The calendar instant of deck time 0, ISO 8601 (UTC unless an offset follows): "
                 "the CSV table gets a column utc, the date of every step")
      ->type_name("TIME");
  app.add_option("--time-unit", timeUnit, "The deck's unit of time, with --origin: s, min, h or d")
      ->type_name("UNIT");
  app.add_option("files", files,
                 "DECK (the input deck), RESULTS (the results file) and optionally PLOT (the "
                 "plot file), as the dialog asks for them")
      ->type_name("DECK RESULTS [PLOT]");

  // The help and version exceptions derive from ParseError, so their handlers have to stand before
  // the general one. Otherwise --help would end as a fault.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return CommandLineResult::Shown;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return CommandLineResult::Shown;
  } catch (const CLI::ParseError& e) {
    message = parseFault(e);
    return CommandLineResult::Fault;
  }

  constexpr std::string_view USAGE = "expected kaven [--csv FILE] [--jobs N] DECK RESULTS [PLOT]";
  // After "--" every argument is a file name, one that begins with "-" too.
  bool namesOnly = false;
  for (const std::string& extra : app.remaining()) {
    if (!namesOnly && extra == "--") {
      namesOnly = true;
      continue;
    }
    // A lone "-" is one character long and passes as a file name.
    if (!namesOnly && extra.size() > 1 && extra[0] == '-') {
      message = inQuotes(extra) + " is not an option of kaven; " + std::string(USAGE);
      return CommandLineResult::Fault;
    }
    files.push_back(extra);
  }
  if (files.size() < 2) {
    message = std::string(files.empty() ? "DECK and RESULTS are" : "RESULTS is") + " missing; " +
              std::string(USAGE);
    return CommandLineResult::Fault;
  }
  if (files.size() > 3) {
    message = inQuotes(files[3]) + " is one file name too many; " + std::string(USAGE);
    return CommandLineResult::Fault;
  }
  constexpr std::string_view ROLES[] = {"DECK", "RESULTS", "PLOT"};
  // The count was limited to three above, which keeps k within ROLES.
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (namesNoFile(files[k])) {
      message = std::string(ROLES[k]) + ": " + inQuotes(files[k]) + " names no file; " +
                std::string(USAGE);
      return CommandLineResult::Fault;
    }
  }
  // count() tells an option given with an empty value from one not given. Without this check,
  // --csv "" would pass silently as no CSV table.
  if (app.count("--csv") != 0 && namesNoFile(csv)) {
    message = "--csv: " + inQuotes(csv) + " names no file; expected a file name";
    return CommandLineResult::Fault;
  }

  if (app.count("--origin") != 0 || app.count("--time-unit") != 0) {
    message = calendarOptions(app.count("--csv") != 0, app.count("--origin") != 0, origin,
                              app.count("--time-unit") != 0, timeUnit, request);
    if (!message.empty()) return CommandLineResult::Fault;
  }

  request.deck = files[0];
  request.results = files[1];
  request.plot = files.size() == 3 ? files[2] : std::string();
  request.csv = csv;
  // hardware_concurrency() may return 0 when the number of cores is unknown; the clamp turns that
  // into one thread. An explicit --jobs replaces this value below.
  request.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 1024U));
  if (app.count("--jobs") != 0) {
    message = checkJobs(jobs, request.jobs);
    if (!message.empty()) return CommandLineResult::Fault;
  }
  return CommandLineResult::Run;
}

int runCommandLine(int argc, const char* const* argv) {
  DeckRequest request;
  std::string message;
  switch (parseCommandLine(argc, argv, request, message)) {
    case CommandLineResult::Shown:
      // Output to a full disk may fail only when the buffer is flushed, so the flush decides
      // between status 0 and 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLineResult::Fault:
      // One line whatever the arguments hold.
      std::replace_if(
          message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
      std::fprintf(stderr, "kaven: %s\n", message.c_str());
      return BAD_USAGE_STATUS;
    case CommandLineResult::Run:
      break;
  }

  // The run-wide state, as the dialog's run holds it.
  static rec::InputUnit inputFile;
  static rec::OutputUnit resultsFile;
  static rec::OutputUnit plotFile;
  static rec::OutputUnit csvFile;
  static RunState state;
  // The files open in the dialog's order, with its guards; then the CSV table, which may be
  // none of them either.
  openDeck(inputFile, request.deck);
  // Each opener takes the units opened before it, so these calls cannot change places.
  openResults(resultsFile, inputFile, request.results);
  const int plotFlag = request.plot.empty() ? 0 : 1;
  if (plotFlag == 1) openPlot(plotFile, inputFile, resultsFile, request.plot);
  RunSettings settings;
  settings.jobs = request.jobs;
  settings.progressMessage = false;
  if (!request.csv.empty()) {
    // plotFlag is passed along because plotFile has not been opened when no plot was asked for.
    openCsv(csvFile, inputFile, resultsFile, plotFile, plotFlag, request.csv);
    // The settings hold pointers to csvFile and to the calendar inside `request`; both must live
    // until runDeck returns.
    settings.csv = &csvFile;
    if (request.dated) settings.calendar = &request.calendar;
  }
  return runDeck(inputFile, resultsFile, plotFile, plotFlag, state, settings);
}

}  // namespace kaven
