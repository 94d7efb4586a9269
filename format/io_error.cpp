// The I/O error report: the message of each report number, the error line on standard error,
// the end of the program, and the console's tie. Called by the reader, the writer and the
// programs.
#include "format/io_error.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace rec {

namespace {

// Room for any program name a caller sets; longer names are cut.
constexpr std::size_t PROGRAM_NAME_CAPACITY = 64;
char programName[PROGRAM_NAME_CAPACITY] = "error";
std::size_t programNameLength = 5;

#ifdef REC_LIBRARY
// The calling thread's report since its last error line (cleared when it is thrown), and its
// warnings until they are taken.
thread_local std::string failureText;
thread_local std::string failureFile;
thread_local std::vector<std::string> warnings;
#endif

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

#ifndef REC_LIBRARY
// Hands what the console output still holds to its stream, ignoring any failure: the report
// that follows must come out even when the console is the unit that failed.
void flushConsoleQuietly() {
  if (tiedPending != nullptr && !tiedPending->empty()) {
    (void)std::fwrite(tiedPending->data(), 1, tiedPending->size(), tiedStream);
    tiedPending->clear();
  }
  (void)std::fflush(tiedStream);
}
#endif

}  // namespace

void setProgramName(std::string_view name) {
  programNameLength = name.size() < PROGRAM_NAME_CAPACITY ? name.size() : PROGRAM_NAME_CAPACITY;
  std::memcpy(programName, name.data(), programNameLength);
}

std::string ioErrorText(int number, int unit, std::string_view fileName) {
  std::string text = "severe (";
  char digits[16];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  text += "): ";
  for (const char* m = messageOf(number); *m != '\0'; ++m) {
    if (m[0] == '%' && m[1] == 'd') {
      text.append(digits, std::to_chars(digits, digits + sizeof digits, unit).ptr);
      ++m;
    } else if (m[0] == '%' && m[1] == 's') {
      text.append(fileName);
      ++m;
    } else {
      text.push_back(*m);
    }
  }
  return text;
}

#ifdef REC_LIBRARY

void printIoError(int number, int unit, std::string_view fileName) {
  failureText = ioErrorText(number, unit, fileName);
  failureFile.assign(fileName);
}

void reportLine(std::string_view line) {
  if (failureText.empty()) {
    warnings.emplace_back(line);
  } else {
    failureText += "; ";
    failureText.append(line);
  }
}

std::vector<std::string> takeWarnings() {
  std::vector<std::string> taken;
  taken.swap(warnings);
  return taken;
}

#else

void printIoError(int number, int unit, std::string_view fileName) {
  // "<program>: severe (N): <message>" on one line.
  std::string line(programName, programNameLength);
  line += ": ";
  line += ioErrorText(number, unit, fileName);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void reportLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

#endif

void printProgramLine(std::string_view text) {
  std::string line(programName, programNameLength);
  line += ": ";
  line.append(text);
  reportLine(line);
}

void failIo(int number, int unit, std::string_view fileName) {
#ifdef REC_LIBRARY
  failureText.clear();
  failureFile.clear();
  throw ProgramEnd{number, ioErrorText(number, unit, fileName), std::string(fileName)};
#else
  flushConsoleQuietly();
  printIoError(number, unit, fileName);
  endProgram(number);
#endif
}

void failIo(int number, int unit, std::string_view fileName, std::string_view reason) {
#ifdef REC_LIBRARY
  failureText.clear();
  failureFile.clear();
  std::string text = ioErrorText(number, unit, fileName);
  text += "; ";
  text += reason;
  throw ProgramEnd{number, std::move(text), std::string(fileName)};
#else
  flushConsoleQuietly();
  printIoError(number, unit, fileName);
  printProgramLine(reason);
  endProgram(number);
#endif
}

void failWithLine(int status, std::string_view fileName, std::string_view text) {
#ifdef REC_LIBRARY
  failureText.clear();
  failureFile.clear();
  throw ProgramEnd{status, std::string(text), std::string(fileName)};
#else
  (void)fileName;
  flushConsoleQuietly();
  printProgramLine(text);
  endProgram(status);
#endif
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
#if defined(REC_LIBRARY)
  ProgramEnd end{status, std::move(failureText), std::move(failureFile)};
  failureText.clear();
  failureFile.clear();
  throw end;
#elif defined(REC_END_THROWS)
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
