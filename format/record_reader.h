// Owns readRecords, readFreeForm and the input units: the console, text files and text buffers.
// Every read of both programs goes through it, so that a field is read one way everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "format/format_list.h"
#include "format/io_error.h"

namespace rec {

// A source of records.
struct InputUnit {
  int unit = CONSOLE_INPUT_UNIT;
  std::string name;             // file name as opened, or the console's (a buffer has none)
  std::FILE* stream = nullptr;  // console or file; null for a text buffer
  bool console = false;
  std::string_view buffer;  // text buffer source: one record of its full length
  // From a console or a file only the columns a read can use are kept: those of its format
  // list (and of a longer line up to MIN_KEPT_COLUMNS in all, so that a caller can show what
  // was typed), or the one free-form value being read; never the whole line, however long. The
  // storage is reused from read to read.
  std::string record;
  // After a read by a format list: whether its record held anything but blanks past the last
  // column the list reads (a file name typed longer than its field, say).
  bool beyondRead = false;

  InputUnit() = default;
  // A unit owns its file: it cannot be copied. A move hands the file over and leaves the unit
  // moved from closed; a move onto an open file unit closes that file first.
  InputUnit(const InputUnit&) = delete;
  InputUnit& operator=(const InputUnit&) = delete;
  InputUnit(InputUnit&& other) noexcept;
  InputUnit& operator=(InputUnit&& other) noexcept;
  // Closes a file left open (the console stays open).
  ~InputUnit();
};

// The columns of a console or file line kept by a read by a format list that reads fewer.
inline constexpr std::size_t MIN_KEPT_COLUMNS = 80;

// The console's standard input (unit -4). Reading it first flushes the console output.
InputUnit& consoleInput();

// A text buffer source: `text` is the one record; it must outlive the reads.
InputUnit bufferInput(std::string_view text);

// Opens an existing text file for sequential reading under file number `unit`, the name used
// with its leading and trailing blanks removed. Failure: report 29, 9 or 30.
void openForReading(InputUnit& in, int unit, std::string_view name);

// Closes a file source; the console stays open.
void closeInput(InputUnit& in) noexcept;

// What the caller takes back instead of the I/O error report.
struct ReadOptions {
  bool takeBackErrors = false;  // return 59, 64 or 39 (a failing read) as the status
  bool takeBackEnd = false;     // return a negative status at end of data
  // A console or file line longer than this many characters (its line feed, and a carriage
  // return before it, not counted) is read no further by a read with a format list: it returns
  // LINE_TOO_LONG, the rest of the line unread. 0: any length, the columns beyond the read
  // passed over.
  std::size_t lineBound = 0;
};

inline constexpr int END_OF_DATA = -1;
inline constexpr int LINE_TOO_LONG = -2;

// The longest free-form value read from a console or a file: room for every digit that decides
// a double's rounding, and for many leading zeros besides.
inline constexpr std::size_t MAX_LIST_VALUE = 4096;

// One variable that receives a value.
struct Target {
  enum class Kind : std::uint8_t { Integer, Single, Double, Text };
  Kind kind = Kind::Integer;
  void* address = nullptr;
  std::size_t length = 0;  // Text: declared length L of the receiving text
};

inline Target target(std::int32_t& v) {
  return Target{Target::Kind::Integer, &v, 0};
}
inline Target target(float& v) {
  return Target{Target::Kind::Single, &v, 0};
}
inline Target target(double& v) {
  return Target{Target::Kind::Double, &v, 0};
}
// A fixed-length text: `length` characters at `chars`, filled with blanks as the reader says.
inline Target target(char* chars, std::size_t length) {
  return Target{Target::Kind::Text, chars, length};
}
template <std::size_t N>
Target target(char (&chars)[N]) {
  return target(chars, N);
}

// Reads one record and fills the targets from it by the format list; sets in.beyondRead. Returns
// 0, or the error number or END_OF_DATA when the options take them back, or LINE_TOO_LONG for a
// line beyond the options' bound; otherwise a failure ends the program.
int readRecords(InputUnit& in, const FormatList& list, const Target* targets, int count,
                ReadOptions options = {});

// Reads values free-form from one or more records (from a buffer: its one record); the rest of
// the last record is passed over. A value read from a console or a file may be up to
// MAX_LIST_VALUE characters long; a longer one is a syntax error (59). The options
// have no default here: with one, a statement readFreeForm(console, {}, n) would take this form
// ({} as no targets, n as their count) in place of the statement form below.
int readFreeForm(InputUnit& in, const Target* targets, int count, ReadOptions options);

// Field conversions, exposed for tests, fuzzers and benchmarks. Each returns true when the
// field is valid and then stores the value.
bool convertInteger(std::string_view field, std::int32_t& v);
bool convertFixed(std::string_view field, int d, double& v);
bool convertFixed(std::string_view field, int d, float& v);

namespace detail {

template <class T>
constexpr Target::Kind targetKindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::int32_t>) {
    return Target::Kind::Integer;
  } else if constexpr (std::is_same_v<U, float>) {
    return Target::Kind::Single;
  } else if constexpr (std::is_same_v<U, double>) {
    return Target::Kind::Double;
  } else {
    static_assert(std::is_array_v<U>, "a target must be an int32, float, double or char[N]");
    return Target::Kind::Text;
  }
}

constexpr bool readable(ItemKind item, Target::Kind t) {
  switch (item) {
    case ItemKind::Integer:
      return t == Target::Kind::Integer;
    case ItemKind::Fixed:
      return t == Target::Kind::Single || t == Target::Kind::Double;
    case ItemKind::Text:
      return t == Target::Kind::Text;
    default:
      return false;  // D and E items are not read by these programs
  }
}

template <const FormatList& L, class... Args>
constexpr bool targetsMatchItems() {
  constexpr Target::Kind kinds[] = {targetKindOf<Args>()..., Target::Kind::Integer};
  int v = 0;
  for (int k = 0; k < L.count; ++k) {
    const ItemKind kind = L.items[static_cast<std::size_t>(k)].kind;
    if (!isDataItem(kind)) continue;
    if (!readable(kind, kinds[v])) return false;
    ++v;
  }
  return true;
}

}  // namespace detail

// The statement form the programs use, checked at compile time like writeRecords:
//   readRecords<"(I5, F10.5)">(consoleInput(), {}, stepCount, stepInterval);
template <FixedString S, class... Args>
int readRecords(InputUnit& in, ReadOptions options, Args&... args) {
  constexpr const FormatList& list = compiledFormat<S>;
  static_assert(list.error == nullptr, "malformed format list");
  static_assert(list.dataCount == static_cast<int>(sizeof...(Args)),
                "the variables do not match the data items of the format list");
  static_assert(detail::targetsMatchItems<compiledFormat<S>, Args...>(),
                "a variable is of the wrong kind for its data item");
  const Target targets[] = {target(args)...};
  return readRecords(in, list, targets, static_cast<int>(sizeof...(Args)), options);
}

template <class... Args>
int readFreeForm(InputUnit& in, ReadOptions options, Args&... args) {
  const Target targets[] = {target(args)...};
  return readFreeForm(in, targets, static_cast<int>(sizeof...(Args)), options);
}

}  // namespace rec
