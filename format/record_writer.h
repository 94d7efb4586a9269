// Owns writeRecords and the output units: console (LF), text files (CR LF) and text buffers,
// and the run's table of output files, each written as a temporary that takes its old file's
// place whole. Every line of both programs goes through it (the writeRecords<...> form), so that
// a field is laid out one way everywhere and no program replaces a file by itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "format/format_list.h"
#include "format/io_error.h"

namespace rec {

// One value of a write statement.
struct Value {
  enum class Kind : std::uint8_t { Integer, Real, Text };
  Kind kind = Kind::Integer;
  std::int32_t i = 0;
  double r = 0.0;  // single-precision values are widened exactly
  std::string_view s;
};

constexpr Value value(std::int32_t v) {
  return Value{Value::Kind::Integer, v, 0.0, {}};
}
constexpr Value value(double v) {
  return Value{Value::Kind::Real, 0, v, {}};
}
constexpr Value value(float v) {
  return Value{Value::Kind::Real, 0, static_cast<double>(v), {}};
}
constexpr Value value(std::string_view v) {
  return Value{Value::Kind::Text, 0, 0.0, v};
}

// A destination of records. The console and files are buffered here and handed to the C
// stream one block at a time; the console is flushed after every statement, so that a prompt
// stands on the screen before the program waits for its answer.
struct OutputUnit {
  int unit = CONSOLE_OUTPUT_UNIT;  // file number named in failure messages
  std::string name;                // file name as opened (blanks trimmed)
  std::FILE* stream = nullptr;     // console or file; null for a text buffer
  bool crlf = false;               // files end every record with CR LF, the console with LF
  bool console = false;
  std::string* buffer = nullptr;  // text buffer destination: records appended, each + '\n'
  std::string pending;            // bytes not yet handed to the stream (capacity reserved)
  // A file written in place (a device, a pipe, a file whose folder takes no temporary): an
  // existing file with contents is opened without being emptied; it is emptied when its first
  // record is handed to it, or when it is closed normally without any.
  bool emptyOnFirstRecord = false;
  bool ownsStream = true;  // false for standard output taken as a file
  bool gotRecord = false;  // a record was written to it
  // A write or close that fails sets `failed` and drops what follows, instead of ending the
  // program with the report: for files written on worker threads, reported by their caller.
  bool holdFailures = false;
  bool failed = false;
  int writeError = 0;  // the errno of the failed write or close, for the options modes' reason
  std::size_t slot = static_cast<std::size_t>(-1);  // its entry among the run's output files

  OutputUnit() = default;
  // A unit owns its file: it cannot be copied. A move hands the file over (the run-wide list
  // of open files follows it) and leaves the unit moved from closed. A move onto an open file
  // unit closes that file first, as the destructor does. The console unit is only ever reached
  // through consoleOutput() and is not moved.
  OutputUnit(const OutputUnit&) = delete;
  OutputUnit& operator=(const OutputUnit&) = delete;
  OutputUnit(OutputUnit&& other) noexcept;
  OutputUnit& operator=(OutputUnit&& other) noexcept;
  // Closes a file left open, so that no record written is lost. It never ends the program: a
  // failure here is reported (38) when the program ends; closeOutput reports it at once.
  ~OutputUnit();
};

// The console's standard output.
OutputUnit& consoleOutput();

// A text buffer destination: each record is appended to `text` followed by a line feed.
OutputUnit bufferOutput(std::string& text);

// Opens a text file for sequential writing under file number `unit`, creating it when missing.
// The name is used with its leading and trailing blanks removed. A regular file (or a name where
// no file is yet) is written as a temporary file beside the file the name reaches, its symbolic
// links followed, and takes its place when it closes: until then the old file is untouched, and
// a run that fails or is stopped by SIGINT, SIGTERM or SIGHUP leaves it as it was. The old file's
// mode is kept; a new file's is 0666 less the umask. Nothing is synced to the disk. A device, a
// pipe, a file with other hard links, and a file whose folder takes no temporary (a read-only
// folder) are written in place; an existing file there keeps its contents until the first record
// goes into it. A failure ends the program with the I/O error report: 29 (file not found: a
// missing directory), 9 (permission denied) or 30 (any other open failure, and the regular file
// that standard input reads: the answers must not be overwritten while they are read); where the
// process has no file descriptor left, a second line says so.
void openForWriting(OutputUnit& out, int unit, std::string_view name);

// The same open with the failure taken back: returns 0, or the report's number (29, 9, 30) with
// nothing printed and nothing left behind; `error` is the errno of the failed open then.
int tryOpenForWriting(OutputUnit& out, int unit, std::string_view name, int& error);

// Standard output as a file unit: records end as in files (CR LF), the report names unit -1 and
// stdout, and a close flushes it without closing it.
void standardOutputAsFile(OutputUnit& out);

// When the files of a run take the place of the old ones. AtClose (the dialogs): each file as it
// closes, and at an early end of the program each file that got a record, or that is new. AllAtEnd
// (the options modes): none until commitOutputs; an early end of the program, a failure or a
// stopping signal removes every temporary and leaves every old file as it was.
enum class CommitMode : std::uint8_t { AtClose, AllAtEnd };
void setCommitMode(CommitMode mode);
CommitMode currentCommitMode();

// AllAtEnd: every file closed since the last commit takes the place of its old file. Returns
// true, or false after the write-error report 38 on standard error for each that did not.
bool commitOutputs();

// AllAtEnd: removes the temporary of every file not committed (open or closed) and closes those
// still open; every old file stays as it was. The caller names them. An early end of the program
// does the same and names each on standard error ("<program>: not written, left as it was: NAME").
void discardOutputs();

// "<program>: too many open files: N outputs, limit M": what an open that ran out of file
// descriptors (EMFILE) adds to its report.
void printTooManyOpenFiles(std::size_t outputs);

// Takes SIGINT, SIGTERM and SIGHUP on a thread of their own from here on (call it before any other
// thread starts): the temporaries are removed, then the signal ends the program as it would have.
void removeTemporariesOnSignals();

// True when `name` is the regular file that standard input reads (same device and inode): the
// answers being read, which no output may overwrite. A device or a terminal may serve both.
bool isConsoleInputFile(const std::string& name);

// Writes out what is buffered and closes the file, which then holds exactly the records written
// (none: an existing file is emptied); a failure here (a full disk shows only at this point)
// ends the program with the write-error report 38 (with holdFailures: sets `failed`). A file
// still open when the program ends (by an I/O error report, for instance) is written out and
// closed then, or left as it was before the run when it got no record (CommitMode above).
void closeOutput(OutputUnit& out);

// Closes a file at the end of a failed run (a rejected input deck): the records written go into
// it as closeOutput would, but a file that got none keeps what it held before the run. AllAtEnd:
// the file is not written at all and keeps what it held.
void closeAfterFailure(OutputUnit& out);

// Hands buffered records to the stream and flushes it; failure: report 38. Writing into a pipe
// whose reader has gone is such a failure: the first console or file unit set up makes the
// process ignore SIGPIPE.
void flushOutput(OutputUnit& out);

// Writes the records of one statement. `values` holds `count` values for the data items of
// the list, in order; the list must be well formed.
void writeRecords(OutputUnit& out, const FormatList& list, const Value* values, int count);

// Writes `text` as one record, its characters as they stand: for the lines that follow no
// fixed layout (kaven's CSV table). The record ends as the unit's records end.
void writeText(OutputUnit& out, std::string_view text);

// Writes records already laid out, each with the unit's record end (CR LF in files, LF for
// the console and a text buffer), as they stand: for a caller that lays out many records of
// fixed fields at once (the options mode's tide lines). Failures as for writeRecords.
void writeRecordBlock(OutputUnit& out, std::string_view records);

// Writes one record of a list that holds blanks (nX) and real fields (Fw.d, Dw.d, Ew.d) alone,
// with a value for each field: the bytes of writeRecords, laid out in one piece (the results
// tables' rows). `columns` is the record's width, its fields' and blanks' (recordColumns).
void writeRealRecord(OutputUnit& out, const FormatList& list, const double* values,
                     std::size_t columns);

// Renders one data item into exactly item.w characters at `field` (no terminator). Exposed for
// tests and benchmarks; writeRecords uses it.
void renderField(const Item& item, const Value& v, char* field);

namespace detail {

template <class T>
constexpr Value::Kind kindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::int32_t>) {
    return Value::Kind::Integer;
  } else if constexpr (std::is_same_v<U, double> || std::is_same_v<U, float>) {
    return Value::Kind::Real;
  } else {
    static_assert(std::is_convertible_v<const U&, std::string_view>,
                  "a value must be an int32, a float or double, or a text");
    return Value::Kind::Text;
  }
}

template <class T>
constexpr Value toValue(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::int32_t> || std::is_same_v<U, double> ||
                std::is_same_v<U, float>) {
    return value(v);
  } else {
    return value(std::string_view(v));
  }
}

constexpr bool accepts(ItemKind item, Value::Kind v) {
  switch (item) {
    case ItemKind::Integer:
      return v == Value::Kind::Integer;
    case ItemKind::Fixed:
    case ItemKind::DExp:
    case ItemKind::EExp:
      return v == Value::Kind::Real;
    case ItemKind::Text:
      return v == Value::Kind::Text;
    default:
      return false;
  }
}

template <const FormatList& L, class... Args>
constexpr bool valuesMatchItems() {
  constexpr Value::Kind kinds[] = {kindOf<Args>()..., Value::Kind::Integer};
  int v = 0;
  for (int k = 0; k < L.count; ++k) {
    const ItemKind kind = L.items[static_cast<std::size_t>(k)].kind;
    if (!isDataItem(kind)) continue;
    if (!accepts(kind, kinds[v])) return false;
    ++v;
  }
  return true;
}

// A list of one record of blanks and real fields alone.
constexpr bool isRealRecord(const FormatList& list) {
  for (int k = 0; k < list.count; ++k) {
    switch (list.items[static_cast<std::size_t>(k)].kind) {
      case ItemKind::Skip:
      case ItemKind::Fixed:
      case ItemKind::DExp:
      case ItemKind::EExp:
        break;
      default:
        return false;
    }
  }
  return true;
}

// The columns of a one-record list: its fields' and skips' widths.
constexpr std::size_t recordColumns(const FormatList& list) {
  std::size_t columns = 0;
  for (int k = 0; k < list.count; ++k) {
    columns += static_cast<std::size_t>(list.items[static_cast<std::size_t>(k)].w);
  }
  return columns;
}

}  // namespace detail

// The format list S for values of the kinds Args, checked at compile time for its syntax and
// against the number and kinds of the values. The statement form below checks its list so; a
// table of lines that the run-time form writes checks each of its lists so too.
template <FixedString S, class... Args>
consteval const FormatList& checkedFormat() {
  constexpr const FormatList& list = compiledFormat<S>;
  static_assert(list.error == nullptr, "malformed format list");
  static_assert(list.dataCount == static_cast<int>(sizeof...(Args)),
                "the values do not match the data items of the format list");
  static_assert(detail::valuesMatchItems<compiledFormat<S>, Args...>(),
                "a value is of the wrong kind for its data item");
  return list;
}

// The statement form the programs use: the format list is written in the record notation and
// checked at compile time, both for its syntax and against the number and kinds of the values.
//   writeRecords<R"f(2X, " NUMBER OF STEHFEST TERMS (NS): ", 12X, I5)f">(results, NS);
template <FixedString S, class... Args>
void writeRecords(OutputUnit& out, const Args&... args) {
  constexpr const FormatList& list = checkedFormat<S, Args...>();
  if constexpr (sizeof...(Args) == 0) {
    writeRecords(out, list, nullptr, 0);
  } else if constexpr ((std::is_same_v<std::remove_cvref_t<Args>, double> && ...) &&
                       detail::isRealRecord(list)) {
    const double values[] = {args...};
    writeRealRecord(out, list, values, detail::recordColumns(list));
  } else {
    const Value values[] = {detail::toValue(args)...};
    writeRecords(out, list, values, static_cast<int>(sizeof...(Args)));
  }
}

}  // namespace rec
