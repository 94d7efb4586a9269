// File-name dialog and the run's files: the banner and the three file-name prompts on the
// console, and the opens of the input file (15), the results file (16), the plot file (17) and
// the CSV table (18) with their guards. Called by main and by the options mode.
#include "kaven/run/file_dialog.h"

#include <string>
#include <string_view>

#include "format/file_identity.h"
#include "format/io_error.h"

namespace kaven {
namespace {

// The names as typed, the first 50 columns of the answer, padded with blanks.
char INPUT_FILE_NAME[50];
char RESULTS_FILE_NAME[50];
char PLOT_FILE_NAME[50];

// Only the space character counts as blank: a name of tabs is a name.
bool isBlank(const char (&name)[50]) {
  for (const char c : name) {
    if (c != ' ') return false;
  }
  return true;
}

std::string_view nameOf(const char (&name)[50]) {
  return {name, sizeof name};
}

// Reads one answer into `name`. An answer with more than blanks past its 50 columns is no name
// to use cut (the cut could name another file, or end inside a character): the message, and
// false so that the caller asks again.
bool readName(rec::InputUnit& answers, rec::OutputUnit& console, char (&name)[50]) {
  rec::readRecords<"(A50)">(answers, {}, name);
  if (!answers.beyondRead) return true;
  rec::writeRecords<R"f(3X, "File names may not be longer than 50 characters.")f">(console);
  return false;
}

// True when `name` reaches the regular file open under `openName`, or the name where that file
// will be once it is written (a temporary takes its place at the end): the same name, or another
// path to it (a link, a dangling one too, "./", a directory and ".."). Opening it for writing
// would empty it before it is read, or mix two files' lines in one. A device such as /dev/null
// may well serve twice.
bool isOpenFile(std::string_view name, const std::string& openName) {
  const std::string path(rec::trimmedName(name));
  if (path.find('\0') != std::string::npos) return false;  // the open itself refuses it
  const rec::FileIdentity open = rec::identifyTarget(openName);
  if (open.exists && !open.regular) return false;
  return rec::sameFile(rec::identifyTarget(path), open);
}

}  // namespace

void openDeck(rec::InputUnit& input, std::string_view name) {
  rec::openForReading(input, INPUT_FILE_UNIT, name);
}

void openResults(rec::OutputUnit& results, const rec::InputUnit& input, std::string_view name) {
  // The results file must not be the input deck: its open would empty the deck unread.
  if (isOpenFile(name, input.name)) {
    rec::failIo(rec::ERR_OPEN_FAILURE, RESULTS_FILE_UNIT, rec::trimmedName(name));
  }
  rec::openForWriting(results, RESULTS_FILE_UNIT, name);
}

void openPlot(rec::OutputUnit& plot, const rec::InputUnit& input, const rec::OutputUnit& results,
              std::string_view name) {
  // Nor may the plot file be the deck or the results file.
  if (isOpenFile(name, input.name) || isOpenFile(name, results.name)) {
    rec::failIo(rec::ERR_OPEN_FAILURE, PLOT_FILE_UNIT, rec::trimmedName(name));
  }
  rec::openForWriting(plot, PLOT_FILE_UNIT, name);
}

void openCsv(rec::OutputUnit& csv, const rec::InputUnit& input, const rec::OutputUnit& results,
             const rec::OutputUnit& plot, int plotFlag, std::string_view name) {
  if (isOpenFile(name, input.name) || isOpenFile(name, results.name) ||
      (plotFlag == 1 && isOpenFile(name, plot.name))) {
    rec::failIo(rec::ERR_OPEN_FAILURE, CSV_FILE_UNIT, rec::trimmedName(name));
  }
  rec::openForWriting(csv, CSV_FILE_UNIT, name);
  csv.crlf = false;
}

int fileDialog(rec::InputUnit& input, rec::OutputUnit& results, rec::OutputUnit& plot) {
  rec::OutputUnit& console = rec::consoleOutput();
  rec::InputUnit& answers = rec::consoleInput();

  rec::writeRecords<R"f(10X, "   KAVEN version 1.0, November 24, 2009", /,)f"
                    R"f( 3X, "Computer Program for Analysis of Hydraulic Interaction", /,)f"
                    R"f( 7X, " Between a Stream and Confined or Leaky Aquifer", /)f">(console);

  // A blank answer is no name, nor is one too long: ask again, as often as it takes.
  do {
    rec::writeRecords<R"f(3X, "Enter name of file containing input data:")f">(console);
  } while (!readName(answers, console, INPUT_FILE_NAME) || isBlank(INPUT_FILE_NAME));
  openDeck(input, nameOf(INPUT_FILE_NAME));

  do {
    rec::writeRecords<R"f(3X, "Enter name of file for program results:")f">(console);
  } while (!readName(answers, console, RESULTS_FILE_NAME) || isBlank(RESULTS_FILE_NAME));
  openResults(results, input, nameOf(RESULTS_FILE_NAME));

  // The plot file is optional: a blank answer means none. Only a name too long is asked for
  // again; one blank in its 50 columns with text beyond them is such a name, not "none".
  int plotFlag = 0;
  do {
    rec::writeRecords<R"f(3X, "Enter name of plot file (return for no plot file):")f">(console);
  } while (!readName(answers, console, PLOT_FILE_NAME));
  if (isBlank(PLOT_FILE_NAME)) {
    plotFlag = 0;
    rec::writeRecords<R"f(/, 3X, "No plot file specified. Results will not be written",)f"
                      R"f( " to a plot file.")f">(console);
  } else {
    plotFlag = 1;
    openPlot(plot, input, results, nameOf(PLOT_FILE_NAME));
  }

  rec::writeRecords<R"f(/, 3X, "File names have been read.")f">(console);
  return plotFlag;
}

}  // namespace kaven
