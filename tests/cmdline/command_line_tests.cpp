// The command-line library on a small layout of its own: the faults of the parse in the programs'
// words, an option's name taken for no value, the pieces both programs share.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cmdline/arguments.h"
#include "cmdline/usage.h"

namespace cmdline {
namespace {

// The order is part of the tests: values and given are read by position below, so values[0]
// belongs to --output, values[1] to --steps and given[3] to --verbose. The fourth text is what a
// fault quotes after "expected", and the closing true marks a flag, which takes no value.
constexpr std::array<OptionSpec, 4> OPTIONS = {{
    {"--output", "FILE", "Output file", "a file name"},
    {"--steps", "N", "Steps", "a count"},
    {"--end", "TIME", "Last time", "a time"},
    {"--verbose", "", "Say more", "", true},
}};
constexpr std::array<ExcludedPair, 1> EXCLUDES = {{{"--steps", "--end"}}};
constexpr CommandLayout LAYOUT = {.program = "probe",
                                  .version = "probe 1",
                                  .options = OPTIONS,
                                  .excludes = EXCLUDES,
                                  .filesName = "files",
                                  .filesTypeName = "FILE...",
                                  .filesHelp = "Files"};

struct Parse {
  ParseResult result;
  ParsedArguments arguments;
  std::string message;
};

// Puts the program name in front, as argv[0], so that tests list only what a user types. The
// vector is taken by value, so the insertion changes no caller's list.
Parse parse(std::vector<const char*> args) {
  args.insert(args.begin(), "probe");
  Parse p;
  p.result =
      parseArguments(LAYOUT, static_cast<int>(args.size()), args.data(), p.arguments, p.message);
  return p;
}

TEST(CommandLine, AnOptionsNameIsNoValue) {
  // A "3" follows each name, so the fault comes from the name itself and not from running out of
  // arguments.
  for (const char* next : {"--steps", "--end=x", "-h", "--help", "--version"}) {
    const Parse p = parse({"--output", next, "3"});
    EXPECT_EQ(p.result, ParseResult::Fault) << next;
    EXPECT_EQ(p.message, "--output: no value given; expected a file name") << next;
  }
  // After '=' the value is taken as it stands, and a name that is no option is a value.
  Parse p = parse({"--output=--steps", "--steps", "3"});
  ASSERT_EQ(p.result, ParseResult::Parsed) << p.message;
  EXPECT_EQ(p.arguments.values[0], "--steps");
  EXPECT_EQ(p.arguments.values[1], "3");
  p = parse({"--output", "--stepz"});
  ASSERT_EQ(p.result, ParseResult::Parsed) << p.message;
  EXPECT_EQ(p.arguments.values[0], "--stepz");
  // A flag takes no value: what follows it is the next argument.
  p = parse({"--verbose", "--steps", "3", "--output", "--verbose"});
  // The first --verbose takes nothing, so --steps gets its 3; the last one is refused as the value
  // of --output, because a flag's name is an option's name too.
  EXPECT_EQ(p.result, ParseResult::Fault);
  EXPECT_EQ(p.message, "--output: no value given; expected a file name");
  p = parse({"--verbose", "one"});
  ASSERT_EQ(p.result, ParseResult::Parsed) << p.message;
  EXPECT_TRUE(p.arguments.given[3]);
  EXPECT_EQ(p.arguments.files, (std::vector<std::string>{"one"}));
  // After "--" every argument is a name.
  p = parse({"--", "--output", "--steps"});
  ASSERT_EQ(p.result, ParseResult::Parsed) << p.message;
  EXPECT_FALSE(p.arguments.given[0]);
}

TEST(CommandLine, FaultsOfTheParseInTheProgramsWords) {
  Parse p = parse({"a", "--steps"});
  EXPECT_EQ(p.result, ParseResult::Fault);
  EXPECT_EQ(p.message, "--steps: no value given; expected a count");
  p = parse({"--steps", "1", "--steps", "2"});
  EXPECT_EQ(p.result, ParseResult::Fault);
  EXPECT_EQ(p.message, "--steps: given more than once; expected it once, with a count");
  // Excluded options are told after the values have been checked, by the program.
  p = parse({"--end", "x", "--steps", "1"});
  ASSERT_EQ(p.result, ParseResult::Parsed) << p.message;
  EXPECT_EQ(excludedPairFault(LAYOUT, p.arguments),
            "--end: given with --steps; expected one of the two");
  p = parse({"--end", "x"});
  // One option of the pair alone gives the empty text, which means no fault.
  EXPECT_EQ(excludedPairFault(LAYOUT, p.arguments), "");
}

TEST(CommandLine, FilesHelpAndWhatIsLeft) {
  const Parse p = parse({"one", "--steps", "4", "two", "-x", "-h"});
  ASSERT_EQ(p.result, ParseResult::Parsed) << p.message;
  // A request for help leaves the result at Parsed and is told by helpAsked alone. The unknown -x
  // is no fault of the parse either: it lands in remaining, while the names on both sides of
  // --steps 4 keep their order in files.
  EXPECT_TRUE(p.arguments.helpAsked);
  EXPECT_EQ(p.arguments.files, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(p.arguments.remaining, (std::vector<std::string>{"-x"}));
  EXPECT_EQ(p.arguments.values[1], "4");
  EXPECT_EQ(expectedOf(LAYOUT, "--end"), "a time");
  EXPECT_EQ(expectedOf(LAYOUT, "--none"), "a value");
}

TEST(CommandLine, JobsFromOneTo1024) {
  // Starts at 7, which no accepted text below gives, so reading 1 proves that the check stored it.
  std::int32_t jobs = 7;
  EXPECT_EQ(checkJobs("1", jobs), "");
  EXPECT_EQ(jobs, 1);
  EXPECT_EQ(checkJobs("1024", jobs), "");
  EXPECT_EQ(jobs, 1024);
  const std::string expected = "; expected a whole number of worker threads from 1 to 1024";
  // The last two do not fit in 32 bits, yet are still told as out of range, not as malformed.
  for (const char* outside : {"0", "1025", "-1", "99999999999", "-99999999999"}) {
    EXPECT_EQ(checkJobs(outside, jobs),
              std::string("\"") + outside + "\" is out of range" + expected)
        << outside;
  }
  // Even "+5" and "4.0", whose amounts lie in the range, are refused for their form, as is a
  // trailing space.
  for (const char* notWhole : {"", "+5", "4.0", "all", "8 "}) {
    EXPECT_EQ(checkJobs(notWhole, jobs),
              std::string("\"") + notWhole + "\" is not a whole number" + expected)
        << notWhole;
  }
  // None of the ten refusals above touched jobs: it still holds the last accepted value.
  EXPECT_EQ(jobs, 1024);
  EXPECT_GE(defaultJobs(), 1);
  EXPECT_LE(defaultJobs(), MAX_JOBS);
}

TEST(CommandLine, WholeNumbersAndNames) {
  std::int64_t v = 0;
  EXPECT_EQ(readWhole("9223372036854775807", v), WholeNumber::Read);
  EXPECT_EQ(v, 9223372036854775807);
  EXPECT_EQ(readWhole("9223372036854775808", v), WholeNumber::TooLarge);
  EXPECT_EQ(readWhole("-9223372036854775809", v), WholeNumber::TooSmall);
  EXPECT_EQ(readWhole("12a", v), WholeNumber::NotWhole);
  // The three failed reads left v alone; "12a" did not store its leading 12.
  EXPECT_EQ(v, 9223372036854775807);
  EXPECT_TRUE(equalsIgnoringCase("GrAvItY", "gravity"));
  EXPECT_FALSE(equalsIgnoringCase("gravit", "gravity"));
  // The two escaped bytes are one accented letter in UTF-8, so this text has eight bytes against
  // seven.
  EXPECT_FALSE(equalsIgnoringCase("gr\xc3\xa0vity", "gravity"));
}

}  // namespace
}  // namespace cmdline
