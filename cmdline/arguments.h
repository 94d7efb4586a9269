// Arguments: a program's (or a subcommand's) options and file names described as a table and
// parsed into their texts, with the faults of the parse itself (a value missing, an option given
// twice) in the programs' words. CLI11 does the parsing behind this header, in one source file;
// each program converts and checks the texts itself, once, after the parse.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

// One option: `--name value` or `--name=value`, or, for a flag, `--name` alone.
struct OptionSpec {
  std::string_view name;      // "--start"
  std::string_view typeName;  // the value's placeholder in the help ("TIME"); none for a flag
  std::string_view help;      // its line in the help
  std::string_view expected;  // what its value is, for the faults that have no value to check
  bool flag = false;          // takes no value: `given` alone tells
};

// Two options of which one may be given, not both.
struct ExcludedPair {
  std::string_view first;
  std::string_view second;
};

// A program's command line, or a subcommand's: main, seeing the subcommand's name in argv[1],
// parses argv + 1 (the name standing as argv[0]) with a layout of its own whose `program` is
// "tidegen response", say, so that its help and faults name it. A new option is a new row of
// `options` and its check in the program.
struct CommandLayout {
  std::string_view program{};
  std::string_view description{};
  std::string_view footer{};
  std::string_view version{};  // the line that --version prints (none: no --version)
  std::size_t columnWidth = 24;
  std::span<const OptionSpec> options{};
  std::span<const ExcludedPair> excludes{};
  // File names without an option (none when `filesName` is empty).
  std::string_view filesName{};
  std::string_view filesTypeName{};
  std::string_view filesHelp{};
};

struct ParsedArguments {
  std::vector<std::string> values;  // one per option of the layout, in its order; "" when not given
  std::vector<bool> given;
  std::vector<std::string> files;      // the file names in their order
  std::vector<std::string> remaining;  // what neither an option nor the file names took
  bool helpAsked = false;              // -h or --help: the program shows the help when it will
};

enum class ParseResult : std::uint8_t {
  Parsed,  // `arguments` holds the texts
  Shown,   // the version went to standard output: exit 0
  Fault,   // `message` says what is wrong
};

// Parses the arguments after argv[0]. A value that is itself one of the options' names
// (`--output --zone`) is no value; `--output=--zone` gives one.
ParseResult parseArguments(const CommandLayout& layout, int argc, const char* const* argv,
                           ParsedArguments& arguments, std::string& message);

// The help: the description, the options and the footer, on standard output.
void showHelp(const CommandLayout& layout);

// The option of that name in the layout (its index), or -1.
std::int32_t optionIndex(const CommandLayout& layout, std::string_view name);

// The expected text of an option of the layout ("a value" for a name that is none).
std::string_view expectedOf(const CommandLayout& layout, std::string_view name);

// The first pair of the layout's excluded options that were both given, as the fault, or "".
std::string excludedPairFault(const CommandLayout& layout, const ParsedArguments& arguments);

}  // namespace cmdline
