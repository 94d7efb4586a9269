// The I/O error report: the message of each report number, the error line on standard error,
// the end of the program, and the console's tie. Called by the reader, the writer and the
// programs.
#include "format/io_error.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace rec {

namespace {

// Room for any program name a caller sets; longer names are cut.
constexpr std::size_t PROGRAM_NAME_CAPACITY = 64;
char programName[PROGRAM_NAME_CAPACITY] = "error";
std::size_t programNameLength = 5;

// The console output tied to the console input; nothing is pending until the writer makes
// the console unit.
std::string* tiedPending = nullptr;
std::FILE* tiedStream = stdout;

// The message of an error number; its %d takes the unit, its %s the file name.
const char* messageOf(int number) {
  switch (number) {
    case ERR_PERMISSION:
      return "permission to access file denied, unit %d, file %s";
    case ERR_END_OF_FILE:
      return "end-of-file during read, unit %d, file %s";
    case ERR_FILE_NOT_FOUND:
      return "file not found, unit %d, file %s";
    case ERR_OPEN_FAILURE:
      return "open failure, unit %d, file %s";
    case ERR_WRITE:
      return "error during write, unit %d, file %s";
    case ERR_READ:
      return "error during read, unit %d, file %s";
    case ERR_LIST_SYNTAX:
      return "list-directed I/O syntax error, unit %d, file %s";
    case ERR_CONVERSION:
      return "input conversion error, unit %d, file %s";
    default:
      return "I/O error, unit %d, file %s";
  }
}

// Hands what the console output still holds to its stream, ignoring any failure: the report
// that follows must come out even when the console is the unit that failed.
void flushConsoleQuietly() {
  if (tiedPending != nullptr && !tiedPending->empty()) {
    (void)std::fwrite(tiedPending->data(), 1, tiedPending->size(), tiedStream);
    tiedPending->clear();
  }
  (void)std::fflush(tiedStream);
}

}  // namespace

void setProgramName(std::string_view name) {
  programNameLength = name.size() < PROGRAM_NAME_CAPACITY ? name.size() : PROGRAM_NAME_CAPACITY;
  std::memcpy(programName, name.data(), programNameLength);
}

void printIoError(int number, int unit, std::string_view fileName) {
  // "<program>: severe (N): " then the message with its unit and file name filled in.
  char head[PROGRAM_NAME_CAPACITY + 32];
  std::memcpy(head, programName, programNameLength);
  char* p = head + programNameLength;
  const char severe[] = ": severe (";
  std::memcpy(p, severe, sizeof severe - 1);
  p += sizeof severe - 1;
  p = std::to_chars(p, head + sizeof head, number).ptr;
  *p++ = ')';
  *p++ = ':';
  *p++ = ' ';
  std::fwrite(head, 1, static_cast<std::size_t>(p - head), stderr);

  const char* m = messageOf(number);
  for (; *m != '\0'; ++m) {
    if (m[0] == '%' && m[1] == 'd') {
      char digits[16];
      char* e = std::to_chars(digits, digits + sizeof digits, unit).ptr;
      std::fwrite(digits, 1, static_cast<std::size_t>(e - digits), stderr);
      ++m;
    } else if (m[0] == '%' && m[1] == 's') {
      std::fwrite(fileName.data(), 1, fileName.size(), stderr);
      ++m;
    } else {
      std::fputc(*m, stderr);
    }
  }
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void printProgramLine(std::string_view text) {
  std::fwrite(programName, 1, programNameLength, stderr);
  std::fputs(": ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void failIo(int number, int unit, std::string_view fileName) {
  flushConsoleQuietly();
  printIoError(number, unit, fileName);
  endProgram(number);
}

std::string_view trimmedName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

int openFailureNumber(int error) {
  if (error == ENOENT || error == ENOTDIR) return ERR_FILE_NOT_FOUND;
  if (error == EACCES || error == EPERM || error == EROFS) return ERR_PERMISSION;
  return ERR_OPEN_FAILURE;
}

void endProgram(int status) {
#ifdef REC_END_THROWS
  throw ProgramEnd{status};
#else
  std::exit(status);
#endif
}

void tieConsoleOutput(std::string& pending, std::FILE* stream) {
  tiedPending = &pending;
  tiedStream = stream;
}

void flushConsoleOutput() {
  if (tiedPending != nullptr && !tiedPending->empty()) {
    const std::size_t n = std::fwrite(tiedPending->data(), 1, tiedPending->size(), tiedStream);
    if (n != tiedPending->size()) {
      tiedPending->clear();
      failIo(ERR_WRITE, CONSOLE_OUTPUT_UNIT, CONSOLE_OUTPUT_NAME);
    }
    tiedPending->clear();
  }
  if (std::fflush(tiedStream) != 0) {
    if (tiedPending != nullptr) tiedPending->clear();
    failIo(ERR_WRITE, CONSOLE_OUTPUT_UNIT, CONSOLE_OUTPUT_NAME);
  }
}

}  // namespace rec
