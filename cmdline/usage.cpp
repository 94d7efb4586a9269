// The command lines' shared pieces: the fault line, the worker threads, whole numbers, names.
#include "cmdline/usage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <thread>

namespace cmdline {

int reportFault(std::string_view program, std::string message) {
  std::replace_if(
      message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  // The program name is a string_view, which need not end in a null, so its length is passed as
  // the precision.
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               message.c_str());
  return BAD_USAGE_STATUS;
}

int statusWithoutRun(const ParseResult& result, std::string_view program,
                     const std::string& message) {
  if (result == ParseResult::Fault) return reportFault(program, message);
  // Standard output is buffered, so a failed write of the help or version may show up only at this
  // flush.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

std::int32_t defaultJobs() {
  // hardware_concurrency() may be 0 where the count is not known.
  return static_cast<std::int32_t>(
      std::clamp(std::thread::hardware_concurrency(), 1U, static_cast<unsigned>(MAX_JOBS)));
}

// Returns an empty string when the text is accepted; on a fault `jobs` keeps its earlier value.
std::string checkJobs(std::string_view text, std::int32_t& jobs) {
  std::int32_t v = 0;
  switch (readWhole(text, v)) {
    case WholeNumber::NotWhole:
      return valueFault(text, "is not a whole number", JOBS_EXPECTED);
    case WholeNumber::TooLarge:
    case WholeNumber::TooSmall:
      return valueFault(text, "is out of range", JOBS_EXPECTED);
    case WholeNumber::Read:
      break;
  }
  // Texts such as "0" or "2000" fit 32 bits and read well, so the narrower limits are applied
  // here.
  if (v < 1 || v > MAX_JOBS) return valueFault(text, "is out of range", JOBS_EXPECTED);
  jobs = v;
  return {};
}

namespace {

template <class T>
WholeNumber readWholeAs(std::string_view text, T& value) {
  T v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Tested before the range, because from_chars passes over all matching digits even when they
  // overflow: "99999999999x" is not a whole number rather than too large.
  if (text.empty() || end != text.data() + text.size()) return WholeNumber::NotWhole;
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports both directions with the same error, so the sign tells them apart.
    return text.front() == '-' ? WholeNumber::TooSmall : WholeNumber::TooLarge;
  }
  if (ec != std::errc{}) return WholeNumber::NotWhole;
  value = v;
  return WholeNumber::Read;
}

}  // namespace

WholeNumber readWhole(std::string_view text, std::int64_t& value) {
  return readWholeAs(text, value);
}

WholeNumber readWhole(std::string_view text, std::int32_t& value) {
  return readWholeAs(text, value);
}

std::string quoted(std::string_view text) {
  std::string q = "\"";
  q.append(text);
  q += '"';
  return q;
}

// For the text 0, checkJobs gets: "0" is out of range; expected a whole number of worker threads
// from 1 to 1024.
std::string valueFault(std::string_view text, std::string_view problem, std::string_view expected) {
  std::string message = quoted(text);
  message += ' ';
  message.append(problem);
  message += "; expected ";
  message.append(expected);
  return message;
}

std::string fileNames(const CommandLayout& layout, const ParsedArguments& arguments,
                      std::span<const std::string_view> roles, std::size_t least,
                      std::string_view usage, std::vector<std::string>& files) {
  // Replaces whatever `files` held, and a later fault leaves it partly filled.
  files = arguments.files;
  bool namesOnly = false;
  for (const std::string& extra : arguments.remaining) {
    if (!namesOnly && extra == "--") {
      namesOnly = true;
      continue;
    }
    // A lone "-" passes as a file name; longer arguments with a leading '-' are refused until "--"
    // has been seen.
    if (!namesOnly && extra.size() > 1 && extra[0] == '-') {
      return quoted(extra) + " is not an option of " + std::string(layout.program) + "; " +
             std::string(usage);
    }
    files.push_back(extra);
  }
  if (files.size() < least) {
    std::string missing;
    // Needs `least` to be no more than roles.size(). With three names required and none given, the
    // separators yield "A, B and C".
    for (std::size_t k = files.size(); k < least; ++k) {
      if (!missing.empty()) missing += k + 1 == least ? " and " : ", ";
      missing.append(roles[k]);
    }
    return missing + (least - files.size() == 1 ? " is" : " are") + " missing; " +
           std::string(usage);
  }
  if (files.size() > roles.size()) {
    return quoted(files[roles.size()]) + " is one file name too many; " + std::string(usage);
  }
  return {};
}

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Folds only A to Z by hand, so the result does not depend on the locale; other bytes must
    // match exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace cmdline
