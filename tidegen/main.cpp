// tidegen: theoretical earth tides at a station, from a console dialog or, given arguments,
// from its options.
#include <cstdio>
#include <new>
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
  const bool response = argc > 1 && std::string_view(argv[1]) == "response";
  try {
    if (response) return tidegen::runResponse(argc - 1, argv + 1);
    if (argc > 1) return tidegen::runCommandLine(argc, argv);
    return tidegen::tideDialog(rec::consoleInput(), rec::consoleOutput());
  } catch (const std::bad_alloc&) {
    // The response holds its record's rows (24 bytes each) and the fit's design matrix: a record
    // larger than the memory allowed ends here with one line and status 1, its outputs (still
    // temporaries) removed, the old files kept.
    rec::discardOutputs();
    std::fputs(response ? "tidegen: out of memory while reading and fitting the record\n"
                        : "tidegen: out of memory while computing the tides\n",
               stderr);
    return 1;
  }
}
