// Performs one read, open or write that fails, so that the tests of the I/O error report can
// watch the report line and the exit status from outside. argv[1] names the scenario, argv[2]
// is a path where one is needed. Exit status 0 with "no failure" on stderr means the step did
// not fail.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"

namespace {

int run(std::string_view scenario, std::string_view path) {
  std::int32_t i = 0;
  double x = 0.0;
  if (scenario == "console-eof") {
    // The console's input has ended before the answer.
    rec::readRecords<"(I5, F10.5)">(rec::consoleInput(), {}, i, x);
  } else if (scenario == "console-eof-prompted") {
    // A prompt stands in the console output when the console input ends.
    rec::writeRecords<"(' Enter the number of steps')">(rec::consoleOutput());
    rec::readRecords<"(I5)">(rec::consoleInput(), {}, i);
  } else if (scenario == "console-prompt-then-abort") {
    // Ends without any flushing once the answer is in: what stands in the console output was
    // handed over before the program waited for the answer.
    rec::writeRecords<"(' Enter the number of steps')">(rec::consoleOutput());
    rec::readRecords<"(I5)">(rec::consoleInput(), {}, i);
    std::_Exit(i);
  } else if (scenario == "console-held-then-abort") {
    // Records the console output still holds (a statement hands them on at its end; these
    // are put there directly) go out before the console is read: the console's tie.
    rec::consoleOutput().pending = " Enter the number of steps\n";
    rec::readRecords<"(I5)">(rec::consoleInput(), {}, i);
    std::_Exit(i);
  } else if (scenario == "console-free-eof") {
    // Blank answers are passed over; then the console ends before the value.
    rec::readFreeForm(rec::consoleInput(), {}, i);
  } else if (scenario == "console-answers") {
    // Reads two answers and echoes them, to show what the console reader took.
    rec::readRecords<"(I5, F10.5)">(rec::consoleInput(), {}, i, x);
    std::int32_t j = -1;
    rec::readFreeForm(rec::consoleInput(), {}, j);
    rec::writeRecords<"(I10, F12.6, I10)">(rec::consoleOutput(), i, x, j);
    rec::flushOutput(rec::consoleOutput());
    return 0;
  } else if (scenario == "conversion") {
    rec::InputUnit in = rec::bufferInput("  12A");
    rec::readRecords<"(I5)">(in, {}, i);
  } else if (scenario == "list-syntax") {
    rec::InputUnit in = rec::bufferInput(" 16 ABC");
    std::int32_t j = 0;
    rec::readFreeForm(in, {}, i, j);
  } else if (scenario == "buffer-end") {
    // Errors are taken back, the end of data is not.
    rec::InputUnit in = rec::bufferInput("1.0 2.0 3.0");
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    rec::readFreeForm(in, {.takeBackErrors = true}, a, b, c, x);
  } else if (scenario == "file-eof") {
    // The file holds one line; the second read finds no further line.
    rec::InputUnit in;
    rec::openForReading(in, 15, path);
    rec::readRecords<"(I5)">(in, {}, i);
    rec::readRecords<"(I5)">(in, {.takeBackErrors = true}, i);
  } else if (scenario == "open-read") {
    rec::InputUnit in;
    rec::openForReading(in, 15, path);
  } else if (scenario == "open-write") {
    rec::OutputUnit out;
    rec::openForWriting(out, 16, path);
  } else {
    std::fputs("unknown scenario\n", stderr);
    return 2;
  }
  std::fputs("no failure\n", stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string_view scenario = argv[1];
  // One scenario keeps the default program name of the report.
  if (scenario.substr(0, 8) != "unnamed-") rec::setProgramName("probe");
  const std::string_view rest = scenario.substr(0, 8) == "unnamed-" ? scenario.substr(8) : scenario;
  return run(rest, argc > 2 ? std::string_view(argv[2]) : std::string_view());
}
