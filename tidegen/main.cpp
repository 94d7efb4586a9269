// tidegen: theoretical earth tides at a station, from a console dialog or, given arguments,
// from its options.
#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "tidegen/command_line.h"
#include "tidegen/tide_dialog.h"

int main(int argc, char** argv) {
  rec::setProgramName("tidegen");
  rec::removeTemporariesOnSignals();
  if (argc > 1) return tidegen::runCommandLine(argc, argv);
  return tidegen::tideDialog(rec::consoleInput(), rec::consoleOutput());
}
