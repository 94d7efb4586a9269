// Fuzz target: the whole tidegen dialog. The bytes are what is typed on the console; the
// prompts go into memory. Tide output files are opened through a guard (below) so that a
// typed name can never reach the machine's files, while libFuzzer's own files are written.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "fuzz/fuzz_support.h"
#include "tidegen/dialog/tide_dialog.h"

// The guard. The target is linked with --wrap=fopen, --wrap=dup, --wrap=fwrite and --wrap of
// rec::openForWriting, the one routine through which the programs open a file for writing.
// While the dialog is inside that routine, fopen sends the file to /dev/null, except /dev/full (a
// full disk) and the directories "." and ".." (an open failure); any other name with a slash is a
// missing directory. Every other fopen passes unchanged: reads, and above all libFuzzer's own
// crash, timeout and leak files, which it writes from its signal and death handlers while an
// input is still running.
//
// The same routine caps what one input may cost: a legitimate dialog of many passes over a full
// table would otherwise run for seconds and be reported as a timeout. Past MAX_PASSES output
// files, or once the tide lines written reach MAX_TIDE_BYTES, the next open ends the input.
//
// The linker names these symbols; their names are not ours to choose. The mangled name is that of
// the signature pinned by the static_assert, so a change of the routine cannot leave the guard
// silently unused.
static_assert(
    std::is_same_v<decltype(rec::openForWriting), void(rec::OutputUnit&, int, std::string_view)>,
    "the wrapped symbol below is the mangled name of this signature");

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" std::FILE* __real_fopen(const char* name, const char* mode);
extern "C" int __real_dup(int descriptor);
extern "C" std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count,
                                     std::FILE* stream);
extern "C" void
__real__ZN3rec14openForWritingERNS_10OutputUnitEiSt17basic_string_viewIcSt11char_traitsIcEE(
    rec::OutputUnit& out, int unit, std::string_view name);
// NOLINTEND(bugprone-reserved-identifier)

namespace {

// Four passes over a full table of 21000 steps, at 24 bytes a line; and passes of few steps.
constexpr std::size_t MAX_TIDE_BYTES = std::size_t{4} * 21000 * 24;
constexpr int MAX_PASSES = 32;

// Thrown by the guard to end an input that reached a cap; caught by the target.
struct InputCapped {};

bool insideDialogOpen = false;
const std::uint8_t* inputData = nullptr;  // the input that is running, if any
std::size_t inputSize = 0;
std::FILE* tideStream = nullptr;  // the tide output file the guard opened last
std::size_t tideBytes = 0;        // written to the tide output files by this input
int passes = 0;                   // output files this input opened

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" void
__wrap__ZN3rec14openForWritingERNS_10OutputUnitEiSt17basic_string_viewIcSt11char_traitsIcEE(
    rec::OutputUnit& out, int unit, std::string_view name) {
  if (++passes > MAX_PASSES || tideBytes >= MAX_TIDE_BYTES) throw InputCapped{};
  // A failed open ends the run by an exception: the guard is lifted on that way out as well.
  insideDialogOpen = true;
  try {
    __real__ZN3rec14openForWritingERNS_10OutputUnitEiSt17basic_string_viewIcSt11char_traitsIcEE(
        out, unit, name);
  } catch (...) {
    insideDialogOpen = false;
    throw;
  }
  insideDialogOpen = false;
}

extern "C" std::FILE* __wrap_fopen(const char* name, const char* mode) {
  if (!insideDialogOpen) {
    // A name typed in the input and opened for writing past the guard would reach the machine's
    // files: a new way of opening that the guard does not know. libFuzzer's own file names are
    // derived from the input's digest and cannot stand in it.
    const std::size_t length = std::strlen(name);
    if (inputData != nullptr && (mode[0] == 'w' || mode[0] == 'a') && length > 0 &&
        memmem(inputData, inputSize, name, length) != nullptr) {
      fuzz::finding("a typed name was opened for writing past the guard", 0);
    }
    return __real_fopen(name, mode);
  }
  if (std::strcmp(name, "/dev/full") == 0 || std::strcmp(name, ".") == 0 ||
      std::strcmp(name, "..") == 0) {
    return tideStream = __real_fopen(name, mode);
  }
  if (std::strchr(name, '/') != nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  return tideStream = __real_fopen("/dev/null", mode);
}

// A name of one of the process's descriptors (/dev/stdout, /dev/fd/N) is written through a dup()
// of it: inside the guard none is given, so that a typed /dev/fd/N cannot reach libFuzzer's files.
extern "C" int __wrap_dup(int descriptor) {
  if (!insideDialogOpen) return __real_dup(descriptor);
  errno = EBADF;
  return -1;
}

extern "C" std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count,
                                     std::FILE* stream) {
  const std::size_t written = __real_fwrite(data, size, count, stream);
  if (stream == tideStream) tideBytes += written * size;
  return written;
}
// NOLINTEND(bugprone-reserved-identifier)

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
  tideStream = nullptr;
  tideBytes = 0;
  passes = 0;
  inputData = data;
  inputSize = size;
  try {
    const int status = tidegen::tideDialog(console, screen);
    fuzz::require(status == 0, "the dialog returned", status);
  } catch (const rec::ProgramEnd& end) {
    fuzz::require(expectedEnd(end.status), "the dialog ended the run with", end.status);
  } catch (const InputCapped&) {
    // As long a dialog as one input may run; what it did so far was checked on the way.
  }
  tideStream = nullptr;
  inputData = nullptr;
  std::fclose(console.stream);
  console.stream = nullptr;
  // The first prompt always stands on the screen.
  fuzz::require(screenText.rfind(" Enter the starting time for computations,\n", 0) == 0,
                "the first prompt is missing");
  return 0;
}
