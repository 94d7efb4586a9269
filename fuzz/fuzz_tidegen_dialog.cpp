// Fuzz target: the whole tidegen dialog. The bytes are what is typed on the console; the
// prompts go into memory. Tide output files are opened through a guard (below) so that a
// typed name can never reach the machine's files.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "fuzz/fuzz_support.h"
#include "tidegen/tide_dialog.h"

// The target is linked with --wrap=fopen: while an input runs, every file the dialog opens for
// writing goes to /dev/null, except /dev/full (a full disk) and the directories "." and ".."
// (an open failure); any other name with a slash is a missing directory. Reads are untouched.
// The linker names these two; their names are not ours to choose.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" std::FILE* __real_fopen(const char* name, const char* mode);

namespace {
bool guardOpens = false;
}  // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" std::FILE* __wrap_fopen(const char* name, const char* mode) {
  if (!guardOpens || mode[0] != 'w') return __real_fopen(name, mode);
  if (std::strcmp(name, "/dev/full") == 0 || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0) {
    return __real_fopen(name, mode);
  }
  if (std::strchr(name, '/') != nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  return __real_fopen("/dev/null", mode);
}

namespace {

std::string screenText;

bool expectedEnd(int status) {
  switch (status) {
    case rec::ERR_END_OF_FILE:     // the answers ran out
    case rec::ERR_CONVERSION:      // a character a numeric field cannot hold
    case rec::ERR_LIST_SYNTAX:     // the time-zone answer
    case rec::ERR_FILE_NOT_FOUND:  // output file in a missing directory
    case rec::ERR_OPEN_FAILURE:    // output file that is a directory
    case rec::ERR_WRITE:           // output file on a full device
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  screenText.clear();
  rec::InputUnit console;
  console.unit = rec::CONSOLE_INPUT_UNIT;
  console.name = "stdin";
  console.stream = fuzz::streamOf(data, size);
  fuzz::require(console.stream != nullptr, "no stream for the answers");
  rec::OutputUnit screen = rec::bufferOutput(screenText);
  guardOpens = true;
  try {
    const int status = tidegen::tideDialog(console, screen);
    fuzz::require(status == 0, "the dialog returned", status);
  } catch (const rec::ProgramEnd& end) {
    fuzz::require(expectedEnd(end.status), "the dialog ended the run with", end.status);
  }
  guardOpens = false;
  std::fclose(console.stream);
  console.stream = nullptr;
  // The first prompt always stands on the screen.
  fuzz::require(screenText.rfind(" Enter the starting time for computations,\n", 0) == 0,
                "the first prompt is missing");
  return 0;
}
