// tidegen: theoretical earth tides at a station, from a console dialog or, given arguments,
// from its options.
#include <string_view>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "tidegen/dialog/tide_dialog.h"
#include "tidegen/options/command_line.h"
#include "tidegen/response/response_command.h"

int main(int argc, char** argv) {
  rec::setProgramName("tidegen");
  rec::removeTemporariesOnSignals();
  if (argc > 1 && std::string_view(argv[1]) == "response") {
    return tidegen::runResponse(argc - 1, argv + 1);
  }
  if (argc > 1) return tidegen::runCommandLine(argc, argv);
  return tidegen::tideDialog(rec::consoleInput(), rec::consoleOutput());
}
