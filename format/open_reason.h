// Open reasons: the line that the options modes add after the I/O error report of a file that
// would not open, the system's reason in words with what it concerns ("cannot create nodir/o.txt:
// the folder nodir does not exist"). The dialogs leave it off, so that their reports stay as they
// are. Called by the opens of the record library and by the options-mode runs.
#pragma once

#include <string>
#include <string_view>

namespace rec {

// Whether the reason line follows an open's report (off until a program turns it on).
void setOpenReasons(bool on);
bool openReasonsOn();

// The reason an open of `name` (for writing, or for reading) failed with errno `error`, for the
// line after the report: "cannot create NAME: the folder DIR does not exist", "cannot open NAME:
// there is no file of that name", ... Looks at the file system to say which part is missing.
std::string openFailureReason(std::string_view name, int error, bool writing);

// The reason line on standard error, "<program>: <reason>", when the reasons are on and the
// failure has an errno.
void printOpenReason(std::string_view name, int error, bool writing);

// The reason of a failed write for the line after its report, where the report alone does not
// tell it (a file that reached the limit on file size, ulimit -f: "cannot write NAME: the limit on
// file size (ulimit -f) is reached"); empty for every other errno. The same line on standard
// error, when the reasons are on and there is one.
std::string writeFailureReason(std::string_view name, int error);
void printWriteReason(std::string_view name, int error);

// The report of an open that failed and the end of the program, with the reason line between
// them when the reasons are on.
[[noreturn]] void failOpen(int number, int unit, std::string_view name, int error, bool writing);

}  // namespace rec
