// Fuzz target: free-form reads, from a text buffer (the deck's 80-column line buffer, or a
// buffer of any length) with the failure options taken back as the deck takes them, and from a
// stream (a file or the console) where records follow one another and nothing is taken back.
//
// Input: byte 0 picks the variables and the source; the rest is the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

// The deck's line buffer: 80 columns, blank beyond the line.
char LINE[80];

struct Vars {
  std::int32_t i1 = 7, i2 = 7, i3 = 7;
  double x1 = 7.0, x2 = 7.0, x3 = 7.0, x4 = 7.0;
  float f1 = 7.0F;
};

// The variable lists of the deck lines and of tidegen's time-zone answer, and one of reals of
// both precisions.
int readVars(rec::InputUnit& in, int which, rec::ReadOptions options, Vars& v) {
  switch (which) {
    case 0:
      return rec::readFreeForm(in, options, v.i1, v.x1, v.i2);  // ISTRESS DELT IPRINT
    case 1:
      return rec::readFreeForm(in, options, v.i1, v.i2, v.i3);  // IXL IAQ IXA
    case 2:
      return rec::readFreeForm(in, options, v.x1, v.x2, v.x3, v.x4);  // XZERO XLL XAA XSTREAM
    case 3:
      return rec::readFreeForm(in, options, v.x1, v.x2, v.x3);  // a stress line
    case 4:
      return rec::readFreeForm(in, options, v.i1);  // NS, NT, the time-zone answer
    default:
      return rec::readFreeForm(in, options, v.f1, v.x1, v.i1);
  }
}

void readBuffer(std::string_view text, int which, bool lineBuffer) {
  std::string_view record = text;
  if (lineBuffer) {
    std::memset(LINE, ' ', sizeof LINE);
    std::memcpy(LINE, text.data(), std::min(text.size(), sizeof LINE));
    record = std::string_view(LINE, sizeof LINE);
  }
  rec::InputUnit in = rec::bufferInput(record);
  Vars v;
  // The deck's options: errors and the end of data taken back.
  const int status = readVars(in, which, {.takeBackErrors = true, .takeBackEnd = true}, v);
  fuzz::require(status == 0 || status == rec::ERR_LIST_SYNTAX || status == rec::END_OF_DATA,
                "unexpected free-form status", status);
  // The same read with the end of data not taken back: it ends the run with 24.
  Vars w;
  rec::InputUnit again = rec::bufferInput(record);
  try {
    const int s = readVars(again, which, {.takeBackErrors = true}, w);
    fuzz::require(s == status, "taking back the end changed the status", s);
  } catch (const rec::ProgramEnd& end) {
    fuzz::require(status == rec::END_OF_DATA && end.status == rec::ERR_END_OF_FILE,
                  "end of a buffer did not end with 24", end.status);
  }
}

void readStream(const std::uint8_t* data, std::size_t size, int which) {
  rec::InputUnit in;
  in.unit = 15;
  in.name = "deck.txt";
  in.stream = fuzz::streamOf(data, size);
  fuzz::require(in.stream != nullptr, "no stream for the input");
  // Read until the data run out: every read either succeeds or ends the run with 24 or 59.
  int reads = 0;
  try {
    for (;; ++reads) {
      Vars v;
      const int status = readVars(in, which, {}, v);
      fuzz::require(status == 0, "status returned though not taken back", status);
    }
  } catch (const rec::ProgramEnd& end) {
    fuzz::require(end.status == rec::ERR_END_OF_FILE || end.status == rec::ERR_LIST_SYNTAX,
                  "unexpected end of a stream read", end.status);
  }
  std::fclose(in.stream);
  in.stream = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int selector = data[0];
  const int which = selector % 6;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch ((selector / 6) % 3) {
    case 0:
      readBuffer(text, which, true);
      break;
    case 1:
      readBuffer(text, which, false);
      break;
    default:
      readStream(data + 1, size - 1, which);
      break;
  }
  return 0;
}
