// Owns the I/O error report (its numbers, its line, the end of the program), the unit numbers
// and names of the console and the text buffers, and the console's tie: apart from the reader and
// the writer, so that both report a failure the same way and neither includes the other.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#ifdef REC_LIBRARY
#include <vector>
#endif

namespace rec {

// File numbers of the console and of a text buffer in failure messages.
inline constexpr int CONSOLE_OUTPUT_UNIT = -1;
inline constexpr int CONSOLE_INPUT_UNIT = -4;
inline constexpr int BUFFER_UNIT = -5;

// The file names that failure messages give for the console's output and input.
inline constexpr std::string_view CONSOLE_OUTPUT_NAME = "stdout";
inline constexpr std::string_view CONSOLE_INPUT_NAME = "stdin";

// The file names that failure messages give for a text buffer, by the kind of statement.
inline constexpr std::string_view LIST_READ_NAME = "Internal List-Directed Read";
inline constexpr std::string_view FORMATTED_READ_NAME = "Internal Formatted Read";
inline constexpr std::string_view FORMATTED_WRITE_NAME = "Internal Formatted Write";

// The errors a read, an open or a write can meet, with the I/O error report's numbers.
inline constexpr int ERR_PERMISSION = 9;
inline constexpr int ERR_END_OF_FILE = 24;
inline constexpr int ERR_FILE_NOT_FOUND = 29;
inline constexpr int ERR_OPEN_FAILURE = 30;
inline constexpr int ERR_WRITE = 38;
inline constexpr int ERR_READ = 39;  // a read that fails for another reason than the end
inline constexpr int ERR_LIST_SYNTAX = 59;
inline constexpr int ERR_CONVERSION = 64;

// The program name that starts the error report line ("kaven: severe (24): ...").
void setProgramName(std::string_view name);

// Writes the one error line to standard error: "<program>: severe (N): <message>", the
// message's unit number and file name filled in.
void printIoError(int number, int unit, std::string_view fileName);

// The error line's text after the program name: "severe (N): <message>", the message's unit
// number and file name filled in.
std::string ioErrorText(int number, int unit, std::string_view fileName);

// A line for standard error beside the I/O error report (a warning, a rejected deck, what a
// report is about): the line, a line feed, and the stream flushed.
void reportLine(std::string_view line);

// One line on standard error in the report's form, "<program>: <text>": the notes that go with
// a report (the files a failed run left as they were, say); through reportLine.
void printProgramLine(std::string_view text);

// The I/O error report: what the console output still holds is handed to its stream (any
// failure there ignored, so that the report comes out even when the console is the unit that
// failed), then the error line, then the program ends with the number as its status.
[[noreturn]] void failIo(int number, int unit, std::string_view fileName);

// The same report with one more line after it, "<program>: <reason>" (the options modes' reason
// of a failed write). In the library build the reason follows the report's text after "; ".
[[noreturn]] void failIo(int number, int unit, std::string_view fileName, std::string_view reason);

// A fault of an input that no I/O error report names (a deck line beyond its bound): the one line
// "<program>: <text>" on standard error, then the end with `status`. In the library build the
// text is the failure's, `fileName` its file.
[[noreturn]] void failWithLine(int status, std::string_view fileName, std::string_view text);

// A file name as the opens use and report it: without its leading and trailing blanks.
std::string_view trimmedName(std::string_view name);

// The report number of a file that would not open, from the errno the open left: 29 where the
// file or a directory on its path is missing, 9 where access is refused (a read-only file
// system included), 30 for every other failure. Used by the opens for reading and for writing.
int openFailureNumber(int error);

// Ends the program with `status` once its report is out: the one way out of a run that stops
// inside a read, an open, a write or a deck check. A build with REC_END_THROWS (the in-process
// fuzz targets) throws ProgramEnd instead, so that the caller can see the status and go on.
//
// A build with REC_LIBRARY (the Python package) is a library inside another program: nothing
// goes to standard error and nothing ends the process. failIo and endProgram throw ProgramEnd
// with the report's text; the lines that printIoError and reportLine would write are kept on the
// calling thread, those after an error line as part of the failure, the others as warnings. No
// signal disposition is changed and nothing is left to run at the process's exit.
[[noreturn]] void endProgram(int status);

#if defined(REC_END_THROWS) || defined(REC_LIBRARY)
struct ProgramEnd {
  int status = 0;
#ifdef REC_LIBRARY
  std::string text;      // the error line(s) without the program name, "; " between them
  std::string fileName;  // the file that an I/O error report names; empty for other ends
#endif
};
#endif

#ifdef REC_LIBRARY
// The warnings that the calling thread's calls would have written to standard error since the
// last take, in their order; the list is emptied.
std::vector<std::string> takeWarnings();
#endif

// The console's tie. The writer gathers the console's records in `pending` and ties them here
// when it makes the console unit; reading the console hands them to the stream first, so that
// a prompt stands on the screen before the program waits for its answer.
void tieConsoleOutput(std::string& pending, std::FILE* stream);

// Hands the tied console output to its stream and flushes it. A failure is the write-error
// report 38 on the console's output unit.
void flushConsoleOutput();

}  // namespace rec
