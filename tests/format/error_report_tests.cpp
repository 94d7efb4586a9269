// The I/O error report as a user meets it: io_failure_probe runs in a child process with its
// standard input from a file, and its standard error line and exit status are compared whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "format/io_error.h"
#include "format/record_reader.h"

namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  int status = -1;  // exit status, or -1 if the probe did not exit normally
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

class ErrorReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "io_report_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }

  // Runs the probe on one scenario, standard input holding `input`.
  ProbeRun probe(const std::string& scenario, const std::string& arg = "",
                 const std::string& input = "") {
    spit(scratch / "stdin", input);
    const std::string command = std::string("'") + IO_FAILURE_PROBE + "' '" + scenario + "' '" +
                                arg + "' <'" + (scratch / "stdin").string() + "' >'" +
                                (scratch / "stdout").string() + "' 2>'" +
                                (scratch / "stderr").string() + "'";
    const int w = std::system(command.c_str());
    ProbeRun r;
    if (w != -1 && WIFEXITED(w)) r.status = WEXITSTATUS(w);
    r.out = slurp(scratch / "stdout");
    r.err = slurp(scratch / "stderr");
    return r;
  }

  fs::path scratch;
};

TEST_F(ErrorReport, ReadFailuresGiveTheirLineAndStatus) {
  struct Case {
    const char* scenario;
    const char* input;
    int status;
    const char* line;
  };
  const Case cases[] = {
      {"console-eof", "", 24, "probe: severe (24): end-of-file during read, unit -4, file stdin\n"},
      // Blank answers are passed over by a free-form read; then the console ends.
      {"console-free-eof", "\n   \n\t\n", 24,
       "probe: severe (24): end-of-file during read, unit -4, file stdin\n"},
      {"conversion", "", 64,
       "probe: severe (64): input conversion error, unit -5, file Internal Formatted Read\n"},
      {"list-syntax", "", 59,
       "probe: severe (59): list-directed I/O syntax error, unit -5, file Internal "
       "List-Directed Read\n"},
      // The caller takes back errors, but the end of data in a buffer still ends the program.
      {"buffer-end", "", 24,
       "probe: severe (24): end-of-file during read, unit -5, file Internal List-Directed Read\n"},
      // With no name set, the report starts with the default prefix.
      {"unnamed-conversion", "", 64,
       "error: severe (64): input conversion error, unit -5, file Internal Formatted Read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    const ProbeRun r = probe(c.scenario, "", c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.line);
  }
}

TEST_F(ErrorReport, PromptIsOnScreenBeforeTheReport) {
  const ProbeRun r = probe("console-eof-prompted");
  EXPECT_EQ(r.status, 24);
  EXPECT_EQ(r.out, " Enter the number of steps\n");
  EXPECT_EQ(r.err, "probe: severe (24): end-of-file during read, unit -4, file stdin\n");
}

TEST_F(ErrorReport, PromptIsOnScreenBeforeTheReadWaits) {
  for (const char* scenario : {"console-prompt-then-abort", "console-held-then-abort"}) {
    SCOPED_TRACE(scenario);
    const ProbeRun r = probe(scenario, "", "    3\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, " Enter the number of steps\n");
  }
}

TEST_F(ErrorReport, ConsoleAnswersAreReadLineByLine) {
  // CR LF answers, a blank line passed over by the free-form read, a last line without LF.
  const ProbeRun r = probe("console-answers", "", "100 1.0\r\n\r\n  -16.9");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "      1001    0.000000       -16\n");
}

TEST_F(ErrorReport, FileEndNamesTheUnitAndFile) {
  const fs::path deck = scratch / "deck.dat";
  spit(deck, "   12\r\n");
  const ProbeRun r = probe("file-eof", deck.string());
  EXPECT_EQ(r.status, 24);
  EXPECT_EQ(r.err,
            "probe: severe (24): end-of-file during read, unit 15, file " + deck.string() + "\n");
}

TEST_F(ErrorReport, OpenFailures) {
  // The name is used, and reported, without its leading and trailing blanks.
  const fs::path missing = scratch / "no such deck.dat";
  ProbeRun r = probe("open-read", "   " + missing.string() + "    ");
  EXPECT_EQ(r.status, 29);
  EXPECT_EQ(r.err, "probe: severe (29): file not found, unit 15, file " + missing.string() + "\n");

  // A directory opens under Linux but is no input file.
  r = probe("open-read", scratch.string());
  EXPECT_EQ(r.status, 30);
  EXPECT_EQ(r.err, "probe: severe (30): open failure, unit 15, file " + scratch.string() + "\n");

  // Blanks inside the name are kept: a file whose name has a blank in it opens.
  spit(missing, "1\n");
  r = probe("open-read", std::string(" ") + missing.string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "no failure\n");
}

TEST_F(ErrorReport, PermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file: permission cannot be denied";
  const fs::path locked = scratch / "locked.dat";
  spit(locked, "1\n");
  fs::permissions(locked, fs::perms::none);
  const ProbeRun r = probe("open-read", locked.string());
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.err, "probe: severe (9): permission to access file denied, unit 15, file " +
                       locked.string() + "\n");
}

// A file the user may not write is not replaced by a new one beside it, though its folder would
// take one: refused as its open in place was, and left as it was.
TEST_F(ErrorReport, AFileThatMayNotBeWrittenIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any file: permission cannot be denied";
  const fs::path locked = scratch / "locked.out";
  spit(locked, "kept\n");
  fs::permissions(locked, fs::perms::owner_read);
  const ProbeRun r = probe("open-write", locked.string());
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.err, "probe: severe (9): permission to access file denied, unit 16, file " +
                       locked.string() + "\n");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(locked);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "kept");
}

// The opens for reading and for writing share one errno mapping. A run as root (CI's) meets no
// refused permission, so the mapping is held here against the errno values themselves.
TEST(OpenFailureNumber, EachErrnoHasItsReportNumber) {
  const struct {
    int error;
    int number;
  } cases[] = {{ENOENT, 29}, {ENOTDIR, 29}, {EACCES, 9},        {EPERM, 9},  {EROFS, 9},
               {EISDIR, 30}, {EMFILE, 30},  {ENAMETOOLONG, 30}, {ELOOP, 30}, {0, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(rec::openFailureNumber(c.error), c.number) << "errno " << c.error;
  }
}

}  // namespace
