// kaven's options mode: two or three file names and two options parsed by the command-line
// library, every fault a line on standard error before anything is opened; then the dialog's run
// over those files, with nothing on standard output.
#include "kaven/run/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "cmdline/usage.h"
#include "format/open_reason.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/run/file_dialog.h"
#include "kaven/run/run_driver.h"

#ifndef KAVEN_VERSION
// Stands in when the build defines no version. A definition from the build must be a quoted
// string, because COMMAND joins it to "kaven " as adjacent literals.
#define KAVEN_VERSION "unknown"
#endif

namespace kaven {
namespace {

constexpr std::string_view DESCRIPTION =
    "kaven: head at an observation well, seepage through the streambank and bank storage of a "
    "confined or leaky aquifer beside a fully penetrating stream, from an input deck of stream "
    "stage and recharge.\n"
    "With arguments it runs the deck without the dialog and writes the same results and plot "
    "files; without arguments it asks for the file names on the console as it always has.";

constexpr std::string_view FOOTER =
    "Examples:\n"
    "  kaven flood_wave.deck flood_wave.out flood_wave.plt\n"
    "  kaven --csv year.csv year.deck year.out\n"
    "Exit status: 0 done, 1 deck rejected (the reason on standard error, the details at the "
    "end of RESULTS), 2 bad command line, 9, 29 or 30 a file that would not open, 38 or 39 a "
    "write or a read that failed, 24 a deck that ends early, a line with too few values or one "
    "of more than 16777216 characters.\n"
    "Banners: \"KAVEN version 1.0, November 24, 2009\" (the console's) and \"VERSION CURRENT "
    "AS OF 09/01/98\" (the results file's) are the program's and the model's version texts, "
    "unchanged by this release.";

// The enumerators index OPTIONS as well as `given` and `values` of the parsed arguments, so their
// order must be that of the rows in OPTIONS. OPTION_COUNT stays last, as it sizes the table.
enum Opt : std::uint8_t { CSV, JOBS, ORIGIN, TIME_UNIT, OPTION_COUNT };

// A new option needs its row here at the position of its enumerator. A missing row would still
// compile, leaving an empty entry at the end.
constexpr std::array<cmdline::OptionSpec, OPTION_COUNT> OPTIONS = {{
    {"--csv", "FILE",
     "Every step also as CSV: time, head, seepage, total seepage, bank storage, bank storage "
     "volume, stage, recharge (shortest exact decimals, LF)",
     "a file name"},
    {"--jobs", "N", "Worker threads for the superposition (default: the cores)",
     cmdline::JOBS_EXPECTED},
    {"--origin", "TIME",
     "The calendar instant of deck time 0, ISO 8601 (UTC unless an offset follows): the CSV "
     "table gets a column utc, the date of every step",
     "an ISO 8601 time such as 2024-03-01T06:00"},
    {"--time-unit", "UNIT", "The deck's unit of time, with --origin: s, min, h or d",
     "s, min, h or d"},
}};

constexpr cmdline::CommandLayout COMMAND = {
    .program = "kaven",
    .description = DESCRIPTION,
    .footer = FOOTER,
    .version = "kaven " KAVEN_VERSION,
    .columnWidth = 20,
    .options = OPTIONS,
    .filesName = "files",
    .filesTypeName = "DECK RESULTS [PLOT]",
    .filesHelp =
        "DECK (the input deck), RESULTS (the results file) and optionally PLOT (the plot "
        "file), as the dialog asks for them"};

// Only blanks, or nothing: no file name.
bool namesNoFile(std::string_view name) {
  // all_of is true for an empty range, which is how the empty name is covered. Only the space
  // counts as blank; a tab makes a name.
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// --origin and --time-unit: both, and with --csv, whose table they date.
std::string calendarOptions(const cmdline::ParsedArguments& a, DeckRequest& request) {
  // The caller comes here only when at least one of the two options was given, so a missing
  // --origin means that --time-unit stands alone.
  if (!a.given[ORIGIN]) return "--time-unit: given without --origin; expected both, or neither";
  if (!a.given[TIME_UNIT]) {
    return "--time-unit is missing; expected the deck's unit of time (s, min, h or d) with "
           "--origin";
  }
  // The values go straight into the request. After a later fault its calendar may be partly
  // filled, but `dated` is still unset.
  std::string why = readIsoInstant(a.values[ORIGIN], request.calendar.origin);
  if (!why.empty()) return "--origin: " + why;
  why = readTimeUnit(a.values[TIME_UNIT], request.calendar.unit);
  if (!why.empty()) return "--time-unit: " + why;
  if (!a.given[CSV])
    return "--origin: given without --csv; expected --csv FILE, the table it dates";
  // Set only once both values have been read and --csv is known to be there; runCommandLine passes
  // the calendar on only when this is true.
  request.dated = true;
  return {};
}

}  // namespace

// Checks in a fixed order and stops at the first fault, with its text in `message`: the syntax,
// the file names, the CSV name, the calendar, then the jobs. Nothing is opened here. The request
// is to be used only when the result is Parsed, since a fault can leave it partly filled.
cmdline::ParseResult parseCommandLine(int argc, const char* const* argv, DeckRequest& request,
                                      std::string& message) {
  constexpr std::string_view USAGE = "expected kaven [--csv FILE] [--jobs N] DECK RESULTS [PLOT]";
  cmdline::ParsedArguments a;
  const cmdline::ParseResult parsed = cmdline::parseArguments(COMMAND, argc, argv, a, message);
  if (parsed != cmdline::ParseResult::Parsed) return parsed;
  // Answered before the file names are checked, so that help can be asked for without any.
  if (a.helpAsked) {
    cmdline::showHelp(COMMAND);
    return cmdline::ParseResult::Shown;
  }

  // The roles stand in the order of the file names: ROLES[k] labels files[k] in the message below,
  // and the request takes deck, results and plot from positions 0, 1 and 2.
  constexpr std::string_view ROLES[] = {"DECK", "RESULTS", "PLOT"};
  std::vector<std::string> files;
  message = cmdline::fileNames(COMMAND, a, ROLES, 2, USAGE, files);
  if (!message.empty()) return cmdline::ParseResult::Fault;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (namesNoFile(files[k])) {
      message = std::string(ROLES[k]) + ": " + cmdline::quoted(files[k]) + " names no file; " +
                std::string(USAGE);
      return cmdline::ParseResult::Fault;
    }
  }
  const std::string& csv = a.values[CSV];
  // The test of `given` matters because an empty name also counts as naming no file: a run without
  // --csv must pass. A blank name that was given is refused here, since runCommandLine reads an
  // empty one as no table wanted.
  if (a.given[CSV] && namesNoFile(csv)) {
    message = "--csv: " + cmdline::quoted(csv) + " names no file; expected " +
              std::string(OPTIONS[CSV].expected);
    return cmdline::ParseResult::Fault;
  }

  if (a.given[ORIGIN] || a.given[TIME_UNIT]) {
    message = calendarOptions(a, request);
    if (!message.empty()) return cmdline::ParseResult::Fault;
  }

  request.deck = files[0];
  request.results = files[1];
  // An empty plot name means that no plot file is wanted. It cannot come from the command line
  // itself, as blank names were refused above.
  request.plot = files.size() == 3 ? files[2] : std::string();
  request.csv = csv;
  // The default goes in first and is replaced only when --jobs is given.
  request.jobs = cmdline::defaultJobs();
  if (a.given[JOBS]) {
    message = cmdline::checkJobs(a.values[JOBS], request.jobs);
    if (!message.empty()) {
      message = "--jobs: " + message;
      return cmdline::ParseResult::Fault;
    }
  }
  return cmdline::ParseResult::Parsed;
}

// Turns the parsed request into a run: the modes of the record units are set first, then the files
// are opened, then the deck is run, and the result of runDeck becomes the exit status. Help and
// faults return before any file is touched.
int runCommandLine(int argc, const char* const* argv) {
  DeckRequest request;
  std::string message;
  const cmdline::ParseResult parsed = parseCommandLine(argc, argv, request, message);
  if (parsed != cmdline::ParseResult::Parsed)
    return cmdline::statusWithoutRun(parsed, "kaven", message);

  // The run-wide state, as the dialog's run holds it.
  static rec::InputUnit inputFile;
  // Static like the other units and the state, so they outlive this call and keep what a run left
  // in them; the function is meant for one run per process.
  static rec::OutputUnit resultsFile;
  static rec::OutputUnit plotFile;
  static rec::OutputUnit csvFile;
  static RunState state;
  // The files open in the dialog's order, with its guards; then the CSV table, which may be
  // none of them either. None takes the place of an old file before the run has written them all.
  rec::setCommitMode(rec::CommitMode::AllAtEnd);
  // A file that does not open is told of in words too, after its report.
  rec::setOpenReasons(true);
  // The order matters: each call after the first also receives the units opened before it, to
  // compare the new name with them.
  openDeck(inputFile, request.deck);
  openResults(resultsFile, inputFile, request.results);
  // Tells openCsv and runDeck whether plotFile was opened; with 0 the unit is passed on unopened.
  const int plotFlag = request.plot.empty() ? 0 : 1;
  if (plotFlag == 1) openPlot(plotFile, inputFile, resultsFile, request.plot);
  RunSettings settings;
  settings.jobs = request.jobs;
  settings.progressMessage = false;
  if (!request.csv.empty()) {
    openCsv(csvFile, inputFile, resultsFile, plotFile, plotFlag, request.csv);
    settings.csv = &csvFile;
    // Points into `request`, a local of this function, which is still alive while runDeck uses it.
    // Without --origin the pointer keeps its default.
    if (request.dated) settings.calendar = &request.calendar;
  }
  return runDeck(inputFile, resultsFile, plotFile, plotFlag, state, settings);
}

}  // namespace kaven
