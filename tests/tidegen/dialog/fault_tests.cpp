// tidegen under faults, run as a user runs it: the answers cut off after every single answer of
// a two-pass dialog, and an answer line of several megabytes. The built program runs in a
// scratch directory with the answers on standard input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DialogRun {
  int status = -1;
  std::string out;
  std::string err;
  std::string first;   // first.txt, empty when absent
  std::string second;  // second.txt
  bool firstExists = false;
  bool secondExists = false;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DialogRun runTidegen(const std::string& answers) {
  const fs::path dir = fs::temp_directory_path() / ("tidegen_fault_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "answers", std::ios::binary) << answers;
  const std::string command =
      "cd '" + dir.string() + "' && '" TIDEGEN_EXE "' <answers >stdout 2>stderr";
  const int raw = std::system(command.c_str());
  DialogRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readFile(dir / "stdout");
  run.err = readFile(dir / "stderr");
  run.firstExists = fs::exists(dir / "first.txt");
  run.secondExists = fs::exists(dir / "second.txt");
  if (run.firstExists) run.first = readFile(dir / "first.txt");
  if (run.secondExists) run.second = readFile(dir / "second.txt");
  fs::remove_all(dir);
  return run;
}

// Two passes, one answer a line: the time base, then station, tide type, time zone, file name
// and end answer twice (a blank end answer continues).
const std::vector<std::string> ANSWERS = {
    "00000012000", "    3   1.0",                                                   // time base
    "   0.0",      " 45 0 0",     "  0 0 0", "1  0.00", "0", "first.txt",  "",      // pass 1
    " 100.0",      "-33 15 30",   "122 0 0", "6 30.00", "1", "second.txt", "STOP",  // pass 2
};

// The answer after which the pass's file is closed: its name is the 8th or 15th answer.
constexpr std::size_t FIRST_NAME = 8;
constexpr std::size_t SECOND_NAME = 15;

std::string joined(std::size_t count) {
  std::string s;
  for (std::size_t k = 0; k < count; ++k) s += ANSWERS[k] + "\n";
  return s;
}

TEST(TidegenFaults, AnswersThatEndAtEveryPrompt) {
  const DialogRun full = runTidegen(joined(ANSWERS.size()));
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_EQ(full.first.size(), 3U * 24U);  // three lines of (F10.6, F12.4) and CR LF
  ASSERT_EQ(full.second.size(), 3U * 24U);
  for (std::size_t k = 0; k < ANSWERS.size(); ++k) {
    SCOPED_TRACE("answers cut after " + std::to_string(k) + " lines");
    const DialogRun cut = runTidegen(joined(k));
    EXPECT_EQ(cut.status, 24);
    EXPECT_EQ(cut.err, "tidegen: severe (24): end-of-file during read, unit -4, file stdin\n");
    // The screen shows the full run's prompts up to the one left unanswered.
    // (the end question is the full run's last output, so a cut before its answer shows all).
    EXPECT_LE(cut.out.size(), full.out.size());
    EXPECT_EQ(full.out.compare(0, cut.out.size(), cut.out), 0);
    // A file whose name was answered was written whole and closed before the next prompt.
    EXPECT_EQ(cut.firstExists, k >= FIRST_NAME);
    if (k >= FIRST_NAME) {
      EXPECT_EQ(cut.first, full.first);
    }
    EXPECT_EQ(cut.secondExists, k >= SECOND_NAME);
    if (k >= SECOND_NAME) {
      EXPECT_EQ(cut.second, full.second);
    }
  }
}

TEST(TidegenFaults, AnswerLinesOfMegabytesAreReadInTheirColumns) {
  // Only the columns of each format count: 4 MB after the start time, 3 MB of blanks after the
  // first file name (the name is the 40 columns), and a CR LF line end on the count.
  std::vector<std::string> answers = ANSWERS;
  answers[0] += std::string(4000000, '9');
  answers[1] += "\r";
  answers[7] += std::string(3000000, ' ');
  std::string text;
  for (const std::string& a : answers) text += a + "\n";
  const DialogRun full = runTidegen(joined(ANSWERS.size()));
  const DialogRun run = runTidegen(text);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, full.out);
  EXPECT_EQ(run.first, full.first);
  EXPECT_EQ(run.second, full.second);
}

}  // namespace
