// tidegen: theoretical earth tides at a station, from a console dialog.
#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "tidegen/tide_dialog.h"

int main() {
  rec::setProgramName("tidegen");
  return tidegen::tideDialog(rec::consoleInput(), rec::consoleOutput());
}
