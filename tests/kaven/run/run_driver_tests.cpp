// Run driver: the dimensionless parameters, the parameter section and the results table, and
// whole runs of the built program (closed-form heads, the capacity, a rejected deck) and of
// runDeck in process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/run/run_driver.h"
#include "reference/closed_forms.h"

namespace {

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::vector<std::string> splitLines(const std::string& text, const char* end = "\n") {
  std::vector<std::string> lines;
  const std::string sep(end);
  std::size_t start = 0;
  for (std::size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
  return lines;
}

std::unique_ptr<kaven::InputModel> confinedModel() {
  auto m = std::make_unique<kaven::InputModel>();
  m->IXL = 0;
  m->IAQ = 0;
  m->IXA = 0;
  m->X = 50.0;
  m->XZERO = 10.0;
  m->AB = 4.0;
  m->XLL = 7.0;  // not used without IXL = 1
  m->XAA = 3.0;  // not used without IXA = 1
  m->AK = 1.0;
  m->AS = 1.0;
  m->AKT = 1.0;
  m->AST = 1.0;
  m->ABT = 1.0;
  m->ASYT = 1.0;
  return m;
}

// Values chosen so that every parameter is exact in binary.
TEST(DeriveParameters, ConfinedSemiInfiniteWithoutStreambank) {
  const auto m = confinedModel();
  kaven::DimensionlessParameters p;
  kaven::deriveParameters(*m, p);
  EXPECT_EQ(p.XD, 5.0);
  EXPECT_EQ(p.XZEROD, 2.5);
  EXPECT_EQ(p.XLLD, 0.0);
  EXPECT_EQ(p.XAAD, 0.0);
  EXPECT_EQ(p.GAMMA1, 0.0001);
  EXPECT_EQ(p.SIGMA1, 0.0001);
  EXPECT_EQ(p.SIGMAP, 0.0);
}

TEST(DeriveParameters, LeakyFiniteWidthWithStreambank) {
  auto m = confinedModel();
  m->IXL = 1;
  m->IXA = 1;
  m->XLL = 80.0;
  m->XAA = 5.0;
  m->AKT = 2.0;  // sqrt((2 * 8) / (1 * 4)) = 2
  m->ABT = 8.0;
  m->AST = 0.5;
  m->AS = 0.25;
  m->ASYT = 0.125;
  for (int iaq = 1; iaq <= 3; ++iaq) {
    m->IAQ = iaq;
    kaven::DimensionlessParameters p;
    kaven::deriveParameters(*m, p);
    EXPECT_EQ(p.XLLD, 8.0);
    EXPECT_EQ(p.XAAD, 0.5);
    EXPECT_EQ(p.GAMMA1, 2.5) << "(10 / 8) x 2";
    EXPECT_EQ(p.SIGMA1, 4.0) << "(8 x 0.5) / (0.25 x 4)";
    EXPECT_EQ(p.SIGMAP, iaq == 3 ? 8.0 : 0.0) << "(0.25 x 4) / 0.125 for a water table only";
  }
}

TEST(ParameterSection, SemiInfiniteConfined) {
  const auto m = confinedModel();
  kaven::DimensionlessParameters p;
  kaven::deriveParameters(*m, p);
  std::string text;
  rec::OutputUnit out = rec::bufferOutput(text);
  kaven::writeParameters(out, *m, p);
  const std::vector<std::string> expected = {
      "",
      "",
      blanks(14) + "DIMENSIONLESS PARAMETERS (CALCULATED BY PROGRAM)",
      blanks(14) + std::string(48, '-'),
      "",
      blanks(2) + " DIMENSIONLESS DISTANCE TO WELL (XD): " + blanks(20) + " 0.500D+01",
      blanks(2) + " DIMENSIONLESS DISTANCE TO STREAMBANK (XZEROD): " + blanks(10) + " 0.250D+01",
      blanks(2) + " DIMENSIONLESS WIDTH OF AQUIFER (XLLD): " + blanks(19) + " INFINITE",
      blanks(2) + " DIMENSIONLESS STREAMBANK LEAKANCE (XAAD): " + blanks(15) + " 0.000D+00",
      "   DIMENSIONLESS RATIO OF AQUITARD TO AQUIFER",
      blanks(5) + " STORATIVITY (SIGMA1): " + blanks(32) + " 0.100D-03",
      "   DIMENSIONLESS RATIO OF AQUITARD TO AQUIFER HYDRAULIC",
      blanks(5) + " CONDUCTIVITY (GAMMA1): " + blanks(31) + " 0.100D-03",
      "   DIMENSIONLESS RATIO OF AQUIFER STORATIVITY",
      blanks(5) + " TO AQUITARD SPECIFIC YIELD (SIGMAP): " + blanks(17) + " 0.000D+00",
  };
  const auto lines = splitLines(text);
  EXPECT_EQ(lines, expected);
  // Every value, and the word INFINITE, ends in column 70.
  for (std::size_t k = 5; k < lines.size(); ++k) {
    if (lines[k].find("(") != std::string::npos && lines[k].find("):") != std::string::npos) {
      EXPECT_EQ(lines[k].size(), 70U) << lines[k];
    }
  }
}

TEST(ParameterSection, FiniteWidthShowsItsValue) {
  auto m = confinedModel();
  m->IXL = 1;
  m->XLL = 1000.0;
  kaven::DimensionlessParameters p;
  kaven::deriveParameters(*m, p);
  std::string text;
  rec::OutputUnit out = rec::bufferOutput(text);
  kaven::writeParameters(out, *m, p);
  EXPECT_EQ(splitLines(text).at(7),
            blanks(2) + " DIMENSIONLESS WIDTH OF AQUIFER (XLLD): " + blanks(18) + " 0.100D+03");
}

const std::vector<std::string> TABLE_HEADINGS = {
    "",
    blanks(43) + "TOTAL" + blanks(7) + "BANK" + blanks(5) + "BANK-STORAGE",
    blanks(6) + "TIME" + blanks(9) + "HEAD" + blanks(7) + "SEEPAGE" + blanks(5) + "SEEPAGE" +
        blanks(5) + "STORAGE" + blanks(6) + "VOLUME",
    blanks(6) + "(T)" + blanks(10) + "(L)" + blanks(8) + "(L**2/T)" + blanks(4) + "(L**3/T)" +
        blanks(5) + "(L**2)" + blanks(6) + "(L**3)",
    blanks(6) + "----" + blanks(9) + "----" + blanks(6) + "----------" + blanks(2) + "----------" +
        blanks(4) + "-------" + blanks(6) + "------",
};
const std::string PLOT_HEADING = blanks(8) + "T" + blanks(12) + "H" + blanks(10) + "SEEP" +
                                 blanks(8) + "SEEPT" + blanks(7) + "BANK" + blanks(8) + "BANKV";

// The time column comes from TINIT and DELT, never from the deck's TIME column.
TEST(ResultsTable, TimeFromStartAndStepOnly) {
  auto m = confinedModel();
  m->NT = 3;
  m->TINIT = 0.5;
  m->DELT = 0.25;
  m->TIME[1] = 100.0;
  m->TIME[2] = 200.0;
  m->TIME[3] = 300.0;
  auto c = std::make_unique<kaven::ResultColumns>();
  for (int k = 1; k <= 3; ++k) {
    c->H[k] = 0.5 * k;
    c->SEEP[k] = -0.125 * k;
    c->SEEPT[k] = -250.0 * k;
    c->BANK[k] = 0.0625 * k;
    c->BANKV[k] = 125.0 * k;
  }
  std::string results;
  std::string plot;
  rec::OutputUnit resultsOut = rec::bufferOutput(results);
  rec::OutputUnit plotOut = rec::bufferOutput(plot);
  kaven::writeResultsTable(resultsOut, plotOut, 1, *m, *c);
  std::vector<std::string> expected = TABLE_HEADINGS;
  expected.push_back("  0.500000D+00  0.50000D+00  -.1250D+00  -.2500D+03  0.6250D-01  0.1250D+03");
  expected.push_back("  0.750000D+00  0.10000D+01  -.2500D+00  -.5000D+03  0.1250D+00  0.2500D+03");
  expected.push_back("  0.100000D+01  0.15000D+01  -.3750D+00  -.7500D+03  0.1875D+00  0.3750D+03");
  EXPECT_EQ(splitLines(results), expected);
  EXPECT_EQ(splitLines(plot),
            (std::vector<std::string>{
                PLOT_HEADING,
                "  0.500000E+00  0.50000E+00  -.1250E+00  -.2500E+03  0.6250E-01  0.1250E+03",
                "  0.750000E+00  0.10000E+01  -.2500E+00  -.5000E+03  0.1250E+00  0.2500E+03",
                "  0.100000E+01  0.15000E+01  -.3750E+00  -.7500E+03  0.1875E+00  0.3750E+03"}));
}

// The values the driver counts as not finite: every column of a row the table shows, the time
// included, the first by step and then from left to right.
TEST(ResultsTable, NonFiniteValuesCountedFirstByStepThenColumn) {
  auto m = confinedModel();
  m->NT = 4;
  m->DELT = 1.0;
  m->TINIT = 0.0;
  auto c = std::make_unique<kaven::ResultColumns>();
  for (int k = 1; k <= m->NT; ++k) {
    c->H[k] = c->SEEP[k] = c->SEEPT[k] = c->BANK[k] = c->BANKV[k] = 1.0;
  }
  kaven::NonFiniteResults found;
  kaven::findNonFiniteResults(*m, *c, found);
  EXPECT_EQ(found.count, 0);
  c->H[4] = std::nan("");
  c->BANKV[3] = -HUGE_VAL;
  c->SEEP[3] = HUGE_VAL;
  kaven::findNonFiniteResults(*m, *c, found);
  EXPECT_EQ(found.count, 3);
  EXPECT_EQ(found.step, 3);
  EXPECT_STREQ(found.column, "SEEPAGE");
  // (k - 1) DELT overflows from step 3 on: the time column is a result too.
  m->DELT = 1.0e308;
  kaven::findNonFiniteResults(*m, *c, found);
  EXPECT_EQ(found.count, 5);
  EXPECT_EQ(found.step, 3);
  EXPECT_STREQ(found.column, "TIME");
}

TEST(ResultsTable, NoStepsAndNoPlotFile) {
  auto m = confinedModel();
  m->NT = 0;
  auto c = std::make_unique<kaven::ResultColumns>();
  std::string results;
  std::string plot;
  rec::OutputUnit resultsOut = rec::bufferOutput(results);
  rec::OutputUnit plotOut = rec::bufferOutput(plot);
  kaven::writeResultsTable(resultsOut, plotOut, 0, *m, *c);
  EXPECT_EQ(splitLines(results), TABLE_HEADINGS);
  EXPECT_TRUE(plot.empty());
}

// Whole runs of the built program in a scratch directory.
struct ProgramRun {
  int status = -1;
  std::string out, err, results, plot, csv;
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The dialog with `answers` on standard input, or with `args` the options mode.
ProgramRun runProgram(const std::string& deck, const std::string& answers,
                      const std::string& args = "") {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const auto dir = std::filesystem::temp_directory_path() /
                   (std::string("kaven_run_") + info->test_suite_name() + "." + info->name() + "." +
                    std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "deck.txt", std::ios::binary) << deck;
  std::ofstream(dir / "answers", std::ios::binary) << answers;
  const std::string command =
      "cd '" + dir.string() + "' && '" KAVEN_EXE "' " + args + " <answers >stdout 2>stderr";
  const int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readFile(dir / "stdout");
  run.err = readFile(dir / "stderr");
  run.results = readFile(dir / "results.txt");
  if (std::filesystem::exists(dir / "plot.txt")) run.plot = readFile(dir / "plot.txt");
  if (std::filesystem::exists(dir / "table.csv")) run.csv = readFile(dir / "table.csv");
  std::filesystem::remove_all(dir);
  return run;
}

// A unit rise of stage between steps 1 and 2 in a confined semi-infinite aquifer without a
// streambank: the head at the well is erfc((XD-1)/(2 sqrt(tD))) and the seepage
// -(AK AB / XZERO) / sqrt(pi tD), with tD = AK t / (AS XZERO^2) the time since the rise.
TEST(WholeRun, SingleRiseMatchesTheClosedForm) {
  const int NT = 12;
  std::string deck =
      "SINGLE UNIT RISE OF STAGE\nCONFINED, SEMI-INFINITE\n0 1.0 0\n0 0 0\n"
      "10.0 0.0 0.0 500.0\n1.0 0.0001 10.0\n0 0 0 0\n50.0 2.0 0.0\n16\n12\n";
  for (int k = 1; k <= NT; ++k) {
    deck += std::to_string(k - 1) + ".0 " + (k == 1 ? "0.0" : "1.0") + " 0.0\n";
  }
  const ProgramRun run = runProgram(deck, "deck.txt\nresults.txt\nplot.txt\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = splitLines(run.plot, "\r\n");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(NT + 1));
  double worstHead = 0.0;
  double worstSeep = 0.0;
  for (int k = 2; k <= NT; ++k) {
    std::istringstream row(rows[static_cast<std::size_t>(k)]);
    double T = 0, H = 0, SEEP = 0, SEEPT = 0, BANK = 0, BANKV = 0;
    row >> T >> H >> SEEP >> SEEPT >> BANK >> BANKV;
    const double tD = 1.0 * (k - 1) / (0.0001 * 100.0);
    const double head = 2.0 + closed_forms::confinedHead(5.0, tD);  // XD = X / XZERO = 50 / 10
    const double seep = (1.0 * 10.0 / 10.0) * closed_forms::confinedSeepage(tD);
    worstHead = std::max(worstHead, std::fabs(H - head));
    worstSeep = std::max(worstSeep, std::fabs(SEEP - seep) / std::fabs(seep));
    EXPECT_DOUBLE_EQ(T, k - 1.0);
    EXPECT_NEAR(SEEPT, 2.0 * 500.0 * SEEP, 1e-3 * std::fabs(SEEPT)) << "both banks";
  }
  // Head in length units: E11.5 rounds it to 5e-6 near 2, and NS = 16 inverts erfc to a few
  // 1e-5 at the shortest lags (measured 4.4e-5 worst, at tD = 100); limit 1e-4. E10.4 rounds
  // the seepage to 5e-4 relative.
  EXPECT_LT(worstHead, 1e-4);
  EXPECT_LT(worstSeep, 1e-3);
}

TEST(WholeRun, TablesFilledToCapacity) {
  std::string deck =
      "A THOUSAND STEPS\nCAPACITY OF THE STRESS TABLES\n0 1.0 0\n0 0 0\n"
      "10.0 0.0 0.0 500.0\n1.0 0.0001 10.0\n0 0 0 0\n50.0 0.0 0.0\n8\n1000\n";
  for (int k = 1; k <= kaven::MAX_STRESS_STEPS; ++k) deck += "0.0 1.0 0.0\n";
  const ProgramRun run = runProgram(deck, "deck.txt\nresults.txt\n\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = splitLines(run.results, "\r\n");
  ASSERT_GT(lines.size(), 1000U);
  // Constant stage: every row holds the initial head and no seepage; the last is step 1000.
  EXPECT_EQ(lines.back(),
            "  0.999000D+03  0.00000D+00  0.0000D+00  0.0000D+00  0.0000D+00  0.0000D+00");
}

TEST(WholeRun, RejectedDeckFailsAndSaysWhere) {
  const std::string deck =
      "REJECTED\nNO STEHFEST TERMS\n0 1.0 0\n0 0 0\n10.0 0.0 0.0 500.0\n1.0 0.0001 10.0\n"
      "0 0 0 0\n50.0 0.0 0.0\n0\n1\n0.0 0.0 0.0\n";
  const ProgramRun run = runProgram(deck, "deck.txt\nresults.txt\nplot.txt\n");
  EXPECT_EQ(run.status, 1);
  // The message's two records on one line, then where the whole summary stands.
  EXPECT_EQ(run.err,
            "kaven: the input was rejected: NUMBER OF STEHFEST TERMS (NS) IS LESS THAN 2 OR "
            "GREATER THAN 20. PROGRAM STOPPED. (details in results.txt)\n");
  // The console shows the dialog only, as for an accepted deck before the computation.
  EXPECT_TRUE(run.out.ends_with("\n   File names have been read.\n")) << run.out;
  EXPECT_TRUE(run.results.ends_with("      THAN 20. PROGRAM STOPPED.\r\n"));
  EXPECT_TRUE(run.plot.empty());
}

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

struct DeckRun {
  int status = -1;
  std::string results, plot;
};

// One runDeck over a deck file and two text buffers, with the caller's state.
DeckRun runDeckInProcess(const std::string& deck, kaven::RunState& state) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("kaven_run_deck_in_process_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(path, std::ios::binary) << deck;
  DeckRun run;
  rec::InputUnit input;
  rec::openForReading(input, 15, path.string());
  rec::OutputUnit results = rec::bufferOutput(run.results);
  rec::OutputUnit plot = rec::bufferOutput(run.plot);
  run.status = kaven::runDeck(input, results, plot, 1, state);
  EXPECT_EQ(input.stream, nullptr) << "the deck is closed";
  std::filesystem::remove(path);
  return run;
}

// The program's run is runDeck: the same records in the buffers as in the program's files, and
// one state serves a run after another, a rejected deck between them included.
TEST(WholeRun, OneStateServesRunAfterRun) {
  const std::string leaky =
      "LEAKY, FINITE WIDTH, STREAMBANK\nSTAGE RISE AND FALL\n2 0.5 1\n1 3 1\n"
      "10.0 400.0 5.0 500.0\n2.0 0.0001 10.0\n0.01 0.0002 2.0 0.2\n40.0 1.0 0.0\n12\n6\n"
      "0 0 0\n0.5 1 0.1\n1.0 2 0.2\n1.5 1 0.1\n2.0 0 0\n2.5 0 0\n";
  const std::string rejected =
      "REJECTED\nNO STEHFEST TERMS\n0 1.0 0\n0 0 0\n10.0 0.0 0.0 500.0\n1.0 0.0001 10.0\n"
      "0 0 0 0\n50.0 0.0 0.0\n0\n1\n0.0 0.0 0.0\n";
  static kaven::RunState state;
  const DeckRun first = runDeckInProcess(leaky, state);
  ASSERT_EQ(first.status, kaven::RUN_COMPLETED);
  const DeckRun refused = runDeckInProcess(rejected, state);
  EXPECT_EQ(refused.status, kaven::RUN_DECK_REJECTED);
  EXPECT_TRUE(refused.results.ends_with("      THAN 20. PROGRAM STOPPED.\n"));
  const DeckRun again = runDeckInProcess(leaky, state);
  EXPECT_EQ(again.status, kaven::RUN_COMPLETED);
  EXPECT_EQ(again.results, first.results);
  EXPECT_EQ(again.plot, first.plot);

  const ProgramRun program = runProgram(leaky, "deck.txt\nresults.txt\nplot.txt\n");
  ASSERT_EQ(program.status, 0) << program.err;
  EXPECT_EQ(withoutCarriageReturns(program.results), first.results);
  EXPECT_EQ(withoutCarriageReturns(program.plot), first.plot);
}

// The CSV table holds the doubles of the results: each value is the shortest text of its double
// (it reads back and prints again as itself), the six computed columns print as the plot file's
// row, and the stage and recharge are the deck's values as its stress lines give them.
TEST(OptionsMode, CsvHoldsEveryStepsDoubles) {
  const std::string deck =
      readFile(std::filesystem::path(TEST_SOURCE_DIR) / "../examples/kaven/flood_wave.deck");
  const ProgramRun run = runProgram(deck, "", "--csv table.csv deck.txt results.txt plot.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.empty());
  EXPECT_TRUE(run.err.empty());
  EXPECT_EQ(run.csv.find('\r'), std::string::npos);
  const auto rows = splitLines(run.csv, "\n");
  const auto plotRows = splitLines(run.plot, "\r\n");
  const auto deckLines = splitLines(deck, "\n");
  const int NT = 31;
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(NT + 1));  // the header, then the rows
  EXPECT_EQ(rows[0],
            "time,head,seepage,total_seepage,bank_storage,bank_storage_volume,stage,recharge");
  for (int k = 1; k <= NT; ++k) {
    const std::string& row = rows[static_cast<std::size_t>(k)];
    std::vector<double> v;
    for (std::size_t at = 0; at <= row.size();) {
      const std::size_t comma = std::min(row.find(',', at), row.size());
      const std::string_view text(row.data() + at, comma - at);
      double x = 0.0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
      ASSERT_TRUE(ec == std::errc{} && end == text.data() + text.size()) << row;
      char again[32];
      const auto back = std::to_chars(again, again + sizeof again, x);
      EXPECT_EQ(std::string_view(again, static_cast<std::size_t>(back.ptr - again)), text) << row;
      v.push_back(x);
      at = comma + 1;
    }
    ASSERT_EQ(v.size(), 8U) << row;
    std::string printed;
    rec::OutputUnit out = rec::bufferOutput(printed);
    rec::writeRecords<"(1X, E13.6, 2X, E11.5, 2X, E10.4, 2X, E10.4, 2X, E10.4, 2X, E10.4)">(
        out, v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(printed, plotRows[static_cast<std::size_t>(k)] + "\n") << k;
    EXPECT_EQ(v[0], (k - 1) * 0.25);
    std::istringstream stress(deckLines[static_cast<std::size_t>(k) + 9]);
    std::string time, stage, recharge;
    stress >> time >> stage >> recharge;
    EXPECT_EQ(v[6], std::strtod(stage.c_str(), nullptr)) << k;
    EXPECT_EQ(v[7], std::strtod(recharge.c_str(), nullptr)) << k;
  }
}

// A leaky finite aquifer under a water table, NT steps of stage and recharge.
std::string longDeck(int NT) {
  std::ostringstream d;
  d << "PREFIX\nA LEAKY FINITE AQUIFER UNDER A WATER TABLE, STAGE AND RECHARGE\n"
       "2 0.05 0\n1 3 1\n50.0 5000.0 20.0 5280.0\n100.0 2.0E-4 50.0\n0.5 1.0E-4 10.0 0.2\n"
       "250.0 1.0 0.0\n16\n"
    << NT << "\n";
  for (int k = 1; k <= NT; ++k) {
    d << 0.05 * (k - 1) << ' ' << 2.0 * std::sin(0.013 * k) + 0.5 * std::sin(0.31 * k) << ' '
      << (((k - 1) % 40 < 8) ? "0.002" : "0.0") << '\n';
  }
  return d.str();
}

// The CSV table's doubles are the run's own, bit for bit: the program on all its workers against
// runDeck in this process on one thread, column by column.
TEST(OptionsMode, CsvDoublesAreThoseOfTheRunInProcess) {
  constexpr int NT = 5000;
  const std::string deck = longDeck(NT);
  const ProgramRun program = runProgram(deck, "", "--csv table.csv deck.txt results.txt");
  ASSERT_EQ(program.status, 0) << program.err;
  static kaven::RunState state;
  const DeckRun inProcess = runDeckInProcess(deck, state);
  ASSERT_EQ(inProcess.status, kaven::RUN_COMPLETED);
  const auto rows = splitLines(program.csv, "\n");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(NT + 1));
  const kaven::ResultColumns& c = state.columns;
  int differing = 0;
  for (int k = 1; k <= NT; ++k) {
    const std::string& row = rows[static_cast<std::size_t>(k)];
    const double expected[] = {static_cast<double>(k - 1) * state.model.DELT + state.model.TINIT,
                               c.H[k],
                               c.SEEP[k],
                               c.SEEPT[k],
                               c.BANK[k],
                               c.BANKV[k],
                               state.model.STAGE[k],
                               state.model.RECH[k]};
    std::size_t at = 0;
    for (const double e : expected) {
      const std::size_t comma = std::min(row.find(',', at), row.size());
      double x = 0.0;
      std::from_chars(row.data() + at, row.data() + comma, x);
      if (std::bit_cast<std::uint64_t>(x) != std::bit_cast<std::uint64_t>(e) && ++differing < 5) {
        ADD_FAILURE() << "step " << k << ": " << row;
      }
      at = comma + 1;
    }
  }
  EXPECT_EQ(differing, 0);
}

// Row k of the results is the same whatever the steps after it: the first 1000 rows of a run of
// 5000 steps are, byte for byte, those of the run of the same deck's first 1000 steps.
TEST(OptionsMode, TheFirstRowsOfALongRunAreThoseOfTheShortRun) {
  const auto deckOf = longDeck;
  const ProgramRun longRun = runProgram(deckOf(5000), "", "deck.txt results.txt plot.txt");
  const ProgramRun shortRun =
      runProgram(deckOf(1000), "", "--jobs 1 deck.txt results.txt plot.txt");
  ASSERT_EQ(longRun.status, 0) << longRun.err;
  ASSERT_EQ(shortRun.status, 0) << shortRun.err;
  // The plot file is the heading and one row per step; the results table ends the results file.
  const auto longPlot = splitLines(longRun.plot, "\r\n");
  const auto shortPlot = splitLines(shortRun.plot, "\r\n");
  ASSERT_EQ(shortPlot.size(), 1001U);
  ASSERT_EQ(longPlot.size(), 5001U);
  EXPECT_TRUE(std::equal(shortPlot.begin(), shortPlot.end(), longPlot.begin()));
  const auto longResults = splitLines(longRun.results, "\r\n");
  const auto shortResults = splitLines(shortRun.results, "\r\n");
  ASSERT_GT(shortResults.size(), 1001U);
  const auto firstRow = [](const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(),
                     "      ----         ----      ----------  ----------    -------      ------") +
           1;
  };
  const auto shortRows = firstRow(shortResults);
  const auto longRows = firstRow(longResults);
  ASSERT_EQ(shortResults.end() - shortRows, 1000);
  EXPECT_TRUE(std::equal(shortRows, shortResults.end(), longRows));
}

}  // namespace
