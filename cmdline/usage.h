// Usage: what both programs' command lines share besides the parse: the one fault line on
// standard error and its exit status, the worker-thread count and its check, whole numbers and
// names as people type them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/arguments.h"

namespace cmdline {

// A command line that cannot be run: its exit status.
inline constexpr int BAD_USAGE_STATUS = 2;

// Writes "PROGRAM: MESSAGE" as one line on standard error (line breaks inside the message become
// blanks, whatever the arguments held) and returns BAD_USAGE_STATUS.
int reportFault(std::string_view program, std::string message);

// The exit status of a command line that does not run: after the help or the version 0 (1 when
// standard output failed), after a fault BAD_USAGE_STATUS with the fault's line reported.
int statusWithoutRun(const ParseResult& result, std::string_view program,
                     const std::string& message);

inline constexpr std::int32_t MAX_JOBS = 1024;
inline constexpr std::string_view JOBS_EXPECTED = "a whole number of worker threads from 1 to 1024";

// The worker threads when --jobs is not given: the machine's cores, 1 to MAX_JOBS.
std::int32_t defaultJobs();

// --jobs: a whole number from 1 to MAX_JOBS.
std::string checkJobs(std::string_view text, std::int32_t& jobs);

enum class WholeNumber : std::uint8_t { Read, NotWhole, TooLarge, TooSmall };

// A whole number in decimal, the whole text (a leading '-' allowed; '+' not).
WholeNumber readWhole(std::string_view text, std::int64_t& value);
WholeNumber readWhole(std::string_view text, std::int32_t& value);

// The text in double quotes, as the faults show values.
std::string quoted(std::string_view text);

// `"TEXT" PROBLEM; expected EXPECTED`: the fault of one value.
std::string valueFault(std::string_view text, std::string_view problem, std::string_view expected);

// The file names of a command that takes `least` to roles.size() of them, `roles` naming each
// ("DECK"): those the parse gave, then what remained, where "--" makes every later argument a
// file name (one that begins with '-' too). Returns "" with `files` filled, or the fault of an
// option the command does not have, of names missing or of one too many, each ending in `usage`.
std::string fileNames(const CommandLayout& layout, const ParsedArguments& arguments,
                      std::span<const std::string_view> roles, std::size_t least,
                      std::string_view usage, std::vector<std::string>& files);

// Names as people type them: equal but for the case of ASCII letters (`word` in lower case).
bool equalsIgnoringCase(std::string_view text, std::string_view word);

}  // namespace cmdline
