// Input deck: every check and its message, the error-line report and the end-of-data failure,
// read from deck files and written into a text buffer (one record per line, no CR).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "format/io_error.h"
#include "kaven/deck/input_deck.h"

namespace {

// n must not be negative: the cast would turn -1 into a huge size and the string constructor would
// throw. Callers that pad a text with blanks(70 - size) therefore need a text that fits its field.
std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// A deck that uses every line of the summary: finite width, leaky with a water-table aquitard,
// semipervious streambank, stress data printed.
std::vector<std::string> baseDeck() {
  return {
      "BASE DECK FOR THE CHECKS",
      "SECOND TITLE",
      "0 1.0 1",
      "1 3 1",
      "10.0 1000.0 5.0 2000.0",
      "25.0 0.0001 10.0",
      "0.1 0.0002 5.0 0.2",
      "50.0 1.0 0.0",
      "16",
      "2",
      "0.0 0.0 0.0",
      "1.0 1.0 0.0",
  };
}

// Outcome of one run: the value readInputDeck returned, and the results text cut into records
// without their newlines. The status stays at -1 until the reader has returned.
struct DeckRun {
  int status = -1;
  std::vector<std::string> lines;  // the results records
};

// Builds a path from the running test's suite and name plus the process id, so tests running in
// parallel processes do not share a file. A second call within one test gives the same path and
// overwrites the first deck.
std::filesystem::path writeDeck(const std::vector<std::string>& deck) {
  // googletest returns null here when no test is running, so decks can be written only from inside
  // a test body.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have slashes in both parts of their name, as in EveryCheck/DeckRejected.
  // Left in, a slash would point the path into a directory that does not exist.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const auto path = std::filesystem::temp_directory_path() /
                    ("kaven_deck_" + name + "." + std::to_string(::getpid()) + ".txt");
  // Binary mode keeps the line ends exactly as written below. The stream is closed when the
  // function returns, so the whole deck is on disk before runDeck opens it.
  std::ofstream file(path, std::ios::binary);
  // Each deck line ends in CR LF, so these tests also need the reader to drop the CR. The line
  // reports compare a record padded to 80 columns, where a stray CR would show up.
  for (const auto& line : deck) file << line << "\r\n";
  return path;
}

// Runs the reader once over a temporary deck file and returns its status and records. It comes
// back for accepted and rejected decks; when the data run out, the process ends inside
// readInputDeck with status 24, which is why those decks are run under EXPECT_EXIT.
DeckRun runDeck(const std::vector<std::string>& deck) {
  const auto path = writeDeck(deck);
  rec::InputUnit input;
  // The unit number 15 shows up in the end-of-file message, and the short-file death test matches
  // it. Change both together.
  rec::openForReading(input, 15, path.string());
  std::string text;
  // text is declared before results and so outlives it. It is read further down while results is
  // still open, so the records must have reached it by the time readInputDeck returns.
  rec::OutputUnit results = rec::bufferOutput(text);
  auto model = std::make_unique<kaven::InputModel>();
  DeckRun run;
  run.status = kaven::readInputDeck(input, results, *model);
  rec::closeInput(input);
  std::filesystem::remove(path);
  std::size_t start = 0;
  // Cuts the text at each newline, with start just behind the previous one. "a\n\nb\n" gives "a",
  // "" and "b": empty records are kept, as the layout checks count them. Characters after the last
  // newline would be dropped.
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    run.lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return run;
}

// Returns the last n records in their order, or all of them if there are fewer. A run that wrote
// too little then fails a comparison with a readable difference instead of stepping back before
// the start of the vector.
std::vector<std::string> lastLines(const DeckRun& run, std::size_t n) {
  if (run.lines.size() < n) return run.lines;
  return {run.lines.end() - static_cast<std::ptrdiff_t>(n), run.lines.end()};
}

// The echo lines of the base deck, laid out from their format lists.
const std::string DELT_LINE =
    blanks(2) + " TIME-STEP SIZE (DELT):" + blanks(12) + "   0.100D+01" + " (units of time)";
// Integer codes are echoed right-justified in five columns, hence the four blanks before the 1.
// The text in parentheses depends on the code, so this line holds only while the deck keeps IXL at
// 1.
const std::string IXL_LINE =
    blanks(2) + " AQUIFER EXTENT (IXL): " + blanks(11) + "    1" + " (finite width)";
const std::string IAQ_LINE = blanks(2) + " AQUIFER TYPE (IAQ): " + blanks(13) + "    3" +
                             " (leaky, with water-table aquitard)";
// Stops short of the value. Users append it in five columns: "    1", "   21" or "   16".
const std::string NS_ECHO = blanks(2) + " NUMBER OF STEHFEST TERMS (NS): " + blanks(12);
const std::string PROPERTY_MESSAGE_END = "      EQUAL TO ZERO. PROGRAM STOPPED.";

// One invalid deck, given as changes to baseDeck, with the end of the output it must produce. Only
// as many records are compared as tail lists, so a tail that starts with an echo line also fixes
// which check fires first and that nothing follows the message.
struct RejectCase {
  const char* name;
  std::vector<std::pair<int, std::string>> edits;  // deck line number (1-based), new text
  std::vector<std::string> tail;                   // the last lines of the results file
};

// The test log names a case by its name, not by the bytes of its object.
void PrintTo(const RejectCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture adds no state of its own; it ties the parameter type to the TEST_P below. Its
// instances register under the suite name EveryCheck/DeckRejected, which keeps them apart from the
// plain TEST in suite DeckRejected, whose fixture class is a different one.
class DeckRejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(DeckRejected, EndsWithItsMessageAfterTheEchoLine) {
  const RejectCase& c = GetParam();
  std::vector<std::string> deck = baseDeck();
  for (const auto& [line, text] : c.edits) {
    if (line > static_cast<int>(deck.size())) deck.resize(static_cast<std::size_t>(line));
    deck[static_cast<std::size_t>(line - 1)] = text;
  }
  const DeckRun run = runDeck(deck);
  EXPECT_EQ(run.status, kaven::DECK_REJECTED);
  EXPECT_EQ(lastLines(run, c.tail.size()), c.tail);
}

const std::string RECHARGE_1 =
    "   ISTRESS EQUALS 1 OR 2 (RECHARGE) AND AQUIFER IS NOT LEAKY WITH WATER-TABLE";
const std::string RECHARGE_2 =
    "   AQUITARD. RECHARGE IS SIMULATED ONLY WHEN A WATER TABLE IS PRESENT.";
const std::string RECHARGE_STRESS_1 =
    blanks(2) + " STRESS TYPE (ISTRESS): " + blanks(10) + "    1" + " (recharge/leakage)";

// The cases follow the deck line by line, and each tail opens with what is written just before the
// failing check. Echoed reals show three digits with the mantissa below 1: DELT = -2.5 appears as
// -0.250D+01. X = 1000.5 is echoed as 0.100D+04 and looks equal to XLL = 1000.0, yet it is
// rejected, because the comparison uses the value read and not the rounded echo. XAA and X are
// printed in ten columns where most reals take twelve, so their padding differs.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, DeckRejected,
    ::testing::Values(
        RejectCase{"IstressAboveTwo",
                   {{3, "3 1.0 1"}},
                   {"", "   ISTRESS NOT EQUAL TO 0, 1, OR 2. PROGRAM STOPPED"}},
        RejectCase{"IstressNegative",
                   {{3, "-1 1.0 1"}},
                   {"", "   ISTRESS NOT EQUAL TO 0, 1, OR 2. PROGRAM STOPPED"}},
        // Recharge needs a water table; the check comes before the DELT line.
        RejectCase{"RechargeConfined",
                   {{3, "1 1.0 1"}, {4, "1 0 1"}},
                   {RECHARGE_STRESS_1, "", RECHARGE_1, RECHARGE_2, "   PROGRAM STOPPED."}},
        // IAQ as read: an invalid aquifer type gets the recharge message, not its own.
        RejectCase{"RechargeBeforeAquiferTypeCheck",
                   {{3, "2 1.0 1"}, {4, "1 7 1"}},
                   {blanks(2) + " STRESS TYPE (ISTRESS): " + blanks(10) + "    2" +
                        " (stream-stage and recharge/leakage)",
                    "", RECHARGE_1, RECHARGE_2, "   PROGRAM STOPPED."}},
        RejectCase{"DeltZero",
                   {{3, "0 0.0 1"}},
                   {blanks(2) + " TIME-STEP SIZE (DELT):" + blanks(12) + "   0.000D+00" +
                        " (units of time)",
                    "   TIME-STEP SIZE (DELT) IS LESS THAN OR EQUAL TO ZERO. PROGRAM STOPPED."}},
        RejectCase{"DeltNegative",
                   {{3, "0 -2.5 1"}},
                   {blanks(2) + " TIME-STEP SIZE (DELT):" + blanks(12) + "  -0.250D+01" +
                        " (units of time)",
                    "   TIME-STEP SIZE (DELT) IS LESS THAN OR EQUAL TO ZERO. PROGRAM STOPPED."}},
        RejectCase{"IprintAboveOne",
                   {{3, "0 1.0 2"}},
                   {DELT_LINE, "   PRINTING CODE (IPRINT) IS INVALID. PROGRAM STOPPED."}},
        RejectCase{"IprintNegative",
                   {{3, "0 1.0 -1"}},
                   {DELT_LINE, "   PRINTING CODE (IPRINT) IS INVALID. PROGRAM STOPPED."}},
        RejectCase{"IxlAboveOne",
                   {{4, "2 3 1"}},
                   {" AQUIFER AND STREAMBANK CHARACTERISTICS (INPUT LINES 4 AND 5)",
                    "   AQUIFER EXTENT (IXL) IS INVALID. PROGRAM STOPPED."}},
        RejectCase{"IxlNegative",
                   {{4, "-1 3 1"}},
                   {" AQUIFER AND STREAMBANK CHARACTERISTICS (INPUT LINES 4 AND 5)",
                    "   AQUIFER EXTENT (IXL) IS INVALID. PROGRAM STOPPED."}},
        RejectCase{"IaqAboveThree",
                   {{4, "1 4 1"}},
                   {IXL_LINE, "   AQUIFER TYPE (IAQ) IS INVALID. PROGRAM STOPPED."}},
        RejectCase{"IaqNegative",
                   {{4, "1 -3 1"}},
                   {IXL_LINE, "   AQUIFER TYPE (IAQ) IS INVALID. PROGRAM STOPPED."}},
        RejectCase{"IxaAboveOne",
                   {{4, "1 3 2"}},
                   {IAQ_LINE, "   STREAMBANK CODE (IXA) INVALID. PROGRAM STOPPED."}},
        RejectCase{"IxaNegative",
                   {{4, "1 3 -1"}},
                   {IAQ_LINE, "   STREAMBANK CODE (IXA) INVALID. PROGRAM STOPPED."}},
        RejectCase{"XzeroZero",
                   {{5, "0.0 1000.0 5.0 2000.0"}},
                   {blanks(2) + " STREAM HALF WIDTH (XZERO): " + blanks(7) + "   0.000D+00" +
                        " (units of length)",
                    "   STREAM HALF WIDTH (XZERO) IS LESS THAN OR EQUAL TO ZERO. PROGRAM "
                    "STOPPED"}},
        RejectCase{"XllZeroFiniteWidth",
                   {{5, "10.0 0.0 5.0 2000.0"}},
                   {blanks(2) + " WIDTH OF AQUIFER (XLL): " + blanks(10) + "   0.000D+00" +
                        " (units of length)",
                    "   AQUIFER WIDTH (XLL) LESS THAN OR EQUAL TO ZERO. PROGRAM STOPPED."}},
        RejectCase{
            "XaaNegative",
            {{5, "10.0 1000.0 -5.0 2000.0"}},
            {blanks(2) + " STREAMBANK LEAKANCE (XAA): " + blanks(9) + "-0.500D+01" +
                 " (units of length)",
             "   STREAMBANK LEAKANCE (XAA) LESS THAN OR EQUAL TO ZERO.", "      PROGRAM STOPPED."}},
        RejectCase{"XstreamZero",
                   {{5, "10.0 1000.0 5.0 0"}},
                   {blanks(2) + " LENGTH OF STREAM (XSTREAM): " + blanks(6) + "   0.000D+00" +
                        " (units of length)",
                    "   STREAM LENGTH (XSTREAM) IS LESS THAN OR EQUAL TO ZERO. PROGRAM STOPPED."}},
        // All three aquifer properties are shown before the message.
        RejectCase{"AkZero",
                   {{6, "0.0 0.0001 10.0"}},
                   {blanks(2) + " HYDRAULIC CONDUCTIVITY (AK): " + blanks(5) + "   0.000D+00" +
                        " (units of length per time)",
                    blanks(2) + " SPECIFIC STORAGE (AS): " + blanks(11) + "   0.100D-03" +
                        " (units of inverse length)",
                    blanks(2) + " SATURATED THICKNESS (AB): " + blanks(8) + "   0.100D+02" +
                        " (units of length)",
                    "   A HYDRAULIC PROPERTY OF THE AQUIFER (INPUT LINE 6) IS LESS THAN OR",
                    PROPERTY_MESSAGE_END}},
        RejectCase{"AbNegative",
                   {{6, "25.0 0.0001 -10.0"}},
                   {blanks(2) + " SATURATED THICKNESS (AB): " + blanks(8) + "  -0.100D+02" +
                        " (units of length)",
                    "   A HYDRAULIC PROPERTY OF THE AQUIFER (INPUT LINE 6) IS LESS THAN OR",
                    PROPERTY_MESSAGE_END}},
        RejectCase{"AquitardAstZeroLeaky",
                   {{7, "0.1 0.0 5.0 0.2"}},
                   {blanks(2) + " SPECIFIC YIELD (ASYT): " + blanks(11) + "   0.200D+00" +
                        " (dimensionless)",
                    "   A HYDRAULIC PROPERTY OF THE AQUITARD (INPUT LINE 7) IS LESS THAN OR",
                    PROPERTY_MESSAGE_END}},
        RejectCase{"AsytZeroWaterTable",
                   {{7, "0.1 0.0002 5.0 0.0"}},
                   {blanks(2) + " SPECIFIC YIELD (ASYT): " + blanks(11) + "   0.000D+00" +
                        " (dimensionless)",
                    "   SPECIFIC YIELD OF THE AQUITARD (ASYT) IS LESS THAN OR EQUAL",
                    "      TO ZERO. PROGRAM STOPPED."}},
        // A well beyond the far boundary of a finite aquifer.
        RejectCase{"WellBeyondAquiferWidth",
                   {{8, "1000.5 1.0 0.0"}},
                   {blanks(2) + " DISTANCE TO OBSERVATION WELL (X): " + " 0.100D+04" +
                        " (units of length)",
                    "   DISTANCE TO OBSERVATION WELL (X) IS GREATER THAN THE WIDTH",
                    "      OF THE AQUIFER (XLL). PROGRAM STOPPED."}},
        // The well inside the stream, or at a negative distance; X = XZERO is on the bank.
        RejectCase{"WellInsideStream",
                   {{8, "9.5 1.0 0.0"}},
                   {blanks(2) + " DISTANCE TO OBSERVATION WELL (X): " + " 0.950D+01" +
                        " (units of length)",
                    "   DISTANCE TO OBSERVATION WELL (X) IS LESS THAN THE STREAM",
                    "      HALF WIDTH (XZERO). PROGRAM STOPPED."}},
        RejectCase{"WellAtNegativeDistance",
                   {{4, "0 3 1"}, {8, "-1.0E6 1.0 0.0"}},
                   {blanks(2) + " DISTANCE TO OBSERVATION WELL (X): " + "-0.100D+07" +
                        " (units of length)",
                    "   DISTANCE TO OBSERVATION WELL (X) IS LESS THAN THE STREAM",
                    "      HALF WIDTH (XZERO). PROGRAM STOPPED."}},
        // A finite aquifer no wider than the stream's half width, checked after XLL > 0.
        RejectCase{"XllEqualToXzero",
                   {{5, "10.0 10.0 5.0 2000.0"}},
                   {blanks(2) + " WIDTH OF AQUIFER (XLL): " + blanks(10) + "   0.100D+02" +
                        " (units of length)",
                    "   AQUIFER WIDTH (XLL) IS NOT GREATER THAN THE STREAM HALF",
                    "      WIDTH (XZERO). PROGRAM STOPPED."}},
        RejectCase{"XllWithinStream",
                   {{5, "10.0 2.5 5.0 2000.0"}},
                   {blanks(2) + " WIDTH OF AQUIFER (XLL): " + blanks(10) + "   0.250D+01" +
                        " (units of length)",
                    "   AQUIFER WIDTH (XLL) IS NOT GREATER THAN THE STREAM HALF",
                    "      WIDTH (XZERO). PROGRAM STOPPED."}},
        RejectCase{"NsOne",
                   {{9, "1"}},
                   {NS_ECHO + "    1", "   NUMBER OF STEHFEST TERMS (NS) IS LESS THAN 2 OR GREATER",
                    "      THAN 20. PROGRAM STOPPED."}},
        RejectCase{"NsTwentyOne",
                   {{9, "21"}},
                   {NS_ECHO + "   21", "   NUMBER OF STEHFEST TERMS (NS) IS LESS THAN 2 OR GREATER",
                    "      THAN 20. PROGRAM STOPPED."}},
        // The deck ends at line 10: its stress lines are never read, let alone stored.
        RejectCase{"NtAboveCapacity",
                   {{10, "100001"}, {11, "no stress line is read"}, {12, "1.0 1.0 0.0"}},
                   {blanks(2) + " NUMBER OF SPECIFIED TIME STEPS (NT): " + blanks(8) + "100001",
                    "   NUMBER OF TIME STEPS (NT) IS GREATER THAN 100000. PROGRAM STOPPED."}}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.name); });

TEST(DeckRejected, NtAboveCapacityStopsReadingAfterLineTen) {
  std::vector<std::string> deck = baseDeck();
  deck.resize(10);
  deck[9] = "500000";
  const DeckRun run = runDeck(deck);  // a read past line 10 would end the program with 24
  EXPECT_EQ(run.status, kaven::DECK_REJECTED);
  EXPECT_EQ(run.lines.back(),
            "   NUMBER OF TIME STEPS (NT) IS GREATER THAN 100000. PROGRAM STOPPED.");
}

// A real of lines 3 to 8 that reads as an infinity (1E999): its echo line, then its message,
// before anything else of its line is echoed or checked.
struct NotFiniteCase {
  // Also serves as the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;  // the variable, as the message names it
  int line;
  std::string text;
  // A prefix without the value, because the test looks for the printed infinity separately.
  std::string echo;  // what its echo line begins with
};

// googletest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as the struct.
void PrintTo(const NotFiniteCase& c, std::ostream* os) {
  *os << c.name;
}

class DeckNotFinite : public ::testing::TestWithParam<NotFiniteCase> {};

// Compares just the last two records: the echo of the infinite value and the message naming it.
// Had another value of the same line been echoed or checked first, a different record would stand
// in one of these places.
TEST_P(DeckNotFinite, StopsRightAfterItsEchoLine) {
  const NotFiniteCase& c = GetParam();
  std::vector<std::string> deck = baseDeck();
  deck[static_cast<std::size_t>(c.line - 1)] = c.text;
  const DeckRun run = runDeck(deck);
  EXPECT_EQ(run.status, kaven::DECK_REJECTED);
  const std::vector<std::string> tail = lastLines(run, 2);
  // This must stop the test on failure, because lastLines may return fewer than two records and
  // both are indexed below.
  ASSERT_EQ(tail.size(), 2U);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the record begins with the echo text. Otherwise npos is returned.
  EXPECT_EQ(tail[0].rfind(c.echo, 0), 0U) << tail[0];
  // Looks for the word alone, so 1E999 and -1E999 both pass whatever the sign or the column.
  EXPECT_NE(tail[0].find("Infinity"), std::string::npos) << tail[0];
  EXPECT_EQ(tail[1], std::string("   ") + c.name + " IS NOT A FINITE NUMBER. PROGRAM STOPPED.");
}

// 1E999 is beyond the largest double, about 1.8E308, and so reads as an infinity. The negative
// entries matter for XSTREAM and AS: minus infinity is also less than zero, and the message about
// a number that is not finite must win over the one about the sign.
INSTANTIATE_TEST_SUITE_P(
    EveryEchoedReal, DeckNotFinite,
    ::testing::Values(
        NotFiniteCase{"DELT", 3, "0 1E999 1", "   TIME-STEP SIZE (DELT):"},
        NotFiniteCase{"XZERO", 5, "1E999 1000.0 5.0 2000.0", "   STREAM HALF WIDTH (XZERO):"},
        NotFiniteCase{"XLL", 5, "10.0 1E999 5.0 2000.0", "   WIDTH OF AQUIFER (XLL):"},
        NotFiniteCase{"XAA", 5, "10.0 1000.0 1E999 2000.0", "   STREAMBANK LEAKANCE (XAA):"},
        NotFiniteCase{"XSTREAM", 5, "10.0 1000.0 5.0 -1E999", "   LENGTH OF STREAM (XSTREAM):"},
        NotFiniteCase{"AK", 6, "1E999 0.0001 10.0", "   HYDRAULIC CONDUCTIVITY (AK):"},
        // Before AB is echoed, and before the line's check that all three are positive.
        NotFiniteCase{"AS", 6, "25.0 -1E999 -10.0", "   SPECIFIC STORAGE (AS):"},
        NotFiniteCase{"AB", 6, "25.0 0.0001 1E999", "   SATURATED THICKNESS (AB):"},
        NotFiniteCase{"AKT", 7, "1E999 0.0002 5.0 0.2", "   HYDRAULIC CONDUCTIVITY (AKT):"},
        NotFiniteCase{"AST", 7, "0.1 1E999 5.0 0.2", "   SPECIFIC STORAGE (AST):"},
        NotFiniteCase{"ABT", 7, "0.1 0.0002 1E999 0.2", "   SATURATED THICKNESS (ABT):"},
        NotFiniteCase{"ASYT", 7, "0.1 0.0002 5.0 1E999", "   SPECIFIC YIELD (ASYT):"},
        // Before X is compared with XZERO and XLL.
        NotFiniteCase{"X", 8, "1E999 1.0 0.0", "   DISTANCE TO OBSERVATION WELL (X):"},
        NotFiniteCase{"HINIT", 8, "50.0 -1E999 0.0", "   INITIAL HEAD AT WELL (HINIT):"},
        NotFiniteCase{"TINIT", 8, "50.0 1.0 1E999", "   START TIME OF SIMULATION (TINIT):"}),
    [](const ::testing::TestParamInfo<NotFiniteCase>& info) {
      // Gives full names such as EveryEchoedReal/DeckNotFinite.StopsRightAfterItsEchoLine/DELT,
      // from which the deck's file name is built as well.
      return std::string(info.param.name);
    });

// Changes to baseDeck that must leave it valid. There is no expected text, since the layout of
// accepted decks is compared in the DeckSummary tests.
struct AcceptCase {
  const char* name;
  std::vector<std::pair<int, std::string>> edits;
};

void PrintTo(const AcceptCase& c, std::ostream* os) {
  *os << c.name;
}

class DeckAccepted : public ::testing::TestWithParam<AcceptCase> {};

// Checks the status alone. Each case sits at or near a limit that a rejected case crosses, or sets
// a bad value where its code says it is not used.
TEST_P(DeckAccepted, PassesEveryCheck) {
  std::vector<std::string> deck = baseDeck();
  for (const auto& [line, text] : GetParam().edits) {
    if (line > static_cast<int>(deck.size())) deck.resize(static_cast<std::size_t>(line));
    deck[static_cast<std::size_t>(line - 1)] = text;
  }
  EXPECT_EQ(runDeck(deck).status, kaven::DECK_ACCEPTED);
}

// Both ends of a range are allowed: NS = 2 and 20 pass where 1 and 21 fail, and X may equal XZERO
// (10.0) or XLL (1000.0). XLL itself must exceed XZERO, so 10.000001 passes; that case also moves
// the well to 10.0, because the base distance of 50.0 would then lie beyond the aquifer. X =
// 5000.0 passes with IXL = 0, where the width no longer limits it. In the last case "0 1.0 1" has
// 7 characters, and 73 blanks put the letters at column 81.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, DeckAccepted,
    ::testing::Values(
        AcceptCase{"Base", {}}, AcceptCase{"RechargeWithWaterTable", {{3, "1 1.0 1"}}},
        AcceptCase{"StageAndRechargeWithWaterTable", {{3, "2 1.0 1"}}},
        // Width and leakance matter only when their codes ask for them.
        AcceptCase{"XllAndXaaIgnoredWhenUnused", {{4, "0 3 0"}, {5, "10.0 -1.0 0.0 2000.0"}}},
        AcceptCase{"ConfinedAquitardZeros", {{4, "1 0 1"}, {7, "0 0 0 0"}}},
        AcceptCase{"AsytZeroConstantHead", {{4, "1 1 1"}, {7, "0.1 0.0002 5.0 0.0"}}},
        AcceptCase{"AsytZeroImperviousLayer", {{4, "1 2 1"}, {7, "0.1 0.0002 5.0 0.0"}}},
        AcceptCase{"WellOnFarBoundary", {{8, "1000.0 1.0 0.0"}}},
        AcceptCase{"WellOnStreamBank", {{8, "10.0 1.0 0.0"}}},
        AcceptCase{"XllJustBeyondXzero", {{5, "10.0 10.000001 5.0 2000.0"}, {8, "10.0 1.0 0.0"}}},
        // Reals that are not echoed are not checked: an infinite width of a semi-infinite
        // aquifer, an infinite leakance without a streambank.
        AcceptCase{"NotFiniteButUnused", {{4, "0 3 0"}, {5, "10.0 1E999 -1E999 2000.0"}}},
        AcceptCase{"WellInsideStreamSemiInfinite", {{4, "0 3 1"}, {8, "5000.0 1.0 0.0"}}},
        AcceptCase{"NsTwo", {{9, "2"}}}, AcceptCase{"NsTwenty", {{9, "20"}}},
        AcceptCase{"NsOdd", {{9, "9"}}}, AcceptCase{"NtZero", {{10, "0"}}},
        // Values after the last needed one, and anything in columns 81 on, are not read.
        AcceptCase{"ExtraValuesIgnored", {{6, "25.0 0.0001 10.0 junk"}}},
        AcceptCase{"ColumnsBeyondEightyIgnored",
                   {{3, "0 1.0 1" + std::string(73, ' ') + "letters"}}}),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

// The whole summary of an accepted deck, record by record, as the format lists lay it out.
TEST(DeckSummary, AcceptedDeckEchoesEveryLine) {
  const DeckRun run = runDeck(baseDeck());
  // Stops here for a rejected deck, whose shorter output would only add a long and misleading
  // difference.
  ASSERT_EQ(run.status, kaven::DECK_ACCEPTED);
  const std::string title1 = "BASE DECK FOR THE CHECKS";
  const std::string title2 = "SECOND TITLE";
  // The records after the banner. Titles take 5 blanks and 70 columns. Summary reals show three
  // digits, but the stress table shows four, so 1.0 is 0.100D+01 above and 0.1000D+01 in its row.
  // The 2 for NT ends in the same column as the 100001 of the capacity case: 9 blanks and 5
  // columns there, 8 blanks and 6 digits here, make 14 either way. A change to one echo format has
  // to be carried into this list as well as the case tables.
  const std::vector<std::string> expected = {
      "     " + title1 + blanks(70 - static_cast<int>(title1.size())),
      "     " + title2 + blanks(70 - static_cast<int>(title2.size())),
      "",
      "",
      blanks(20) + "SUMMARY OF INPUT DATA",
      blanks(20) + "---------------------",
      "",
      blanks(2) + " STRESS TYPE (ISTRESS): " + blanks(10) + "    0" +
          " (stream-stage fluctuations)",
      DELT_LINE,
      blanks(2) + " PRINTING CODE (IPRINT): " + blanks(9) + "    1" + " (stress data printed)",
      "",
      " AQUIFER AND STREAMBANK CHARACTERISTICS (INPUT LINES 4 AND 5)",
      IXL_LINE,
      IAQ_LINE,
      blanks(2) + " STREAMBANK CODE (IXA): " + blanks(10) + "    1" +
          " (semipervious streambank simulated)",
      blanks(2) + " STREAM HALF WIDTH (XZERO): " + blanks(7) + "   0.100D+02" +
          " (units of length)",
      blanks(2) + " WIDTH OF AQUIFER (XLL): " + blanks(10) + "   0.100D+04" + " (units of length)",
      blanks(2) + " STREAMBANK LEAKANCE (XAA): " + blanks(9) + " 0.500D+01" + " (units of length)",
      blanks(2) + " LENGTH OF STREAM (XSTREAM): " + blanks(6) + "   0.200D+04" +
          " (units of length)",
      "",
      " AQUIFER PROPERTIES (INPUT LINE 6) ",
      blanks(2) + " HYDRAULIC CONDUCTIVITY (AK): " + blanks(5) + "   0.250D+02" +
          " (units of length per time)",
      blanks(2) + " SPECIFIC STORAGE (AS): " + blanks(11) + "   0.100D-03" +
          " (units of inverse length)",
      blanks(2) + " SATURATED THICKNESS (AB): " + blanks(8) + "   0.100D+02" + " (units of length)",
      "",
      " AQUITARD PROPERTIES (INPUT LINE 7) ",
      blanks(2) + " HYDRAULIC CONDUCTIVITY (AKT): " + blanks(4) + "   0.100D+00" +
          " (units of length per time)",
      blanks(2) + " SPECIFIC STORAGE (AST): " + blanks(10) + "   0.200D-03" +
          " (units of inverse length)",
      blanks(2) + " SATURATED THICKNESS (ABT): " + blanks(7) + "   0.500D+01" +
          " (units of length)",
      blanks(2) + " SPECIFIC YIELD (ASYT): " + blanks(11) + "   0.200D+00" + " (dimensionless)",
      "",
      " OBSERVATION WELL DATA AND INITIAL CONDITIONS (INPUT LINE 8)",
      blanks(2) + " DISTANCE TO OBSERVATION WELL (X): " + " 0.500D+02" + " (units of length)",
      blanks(2) + " INITIAL HEAD AT WELL (HINIT): " + blanks(2) + "   0.100D+01" +
          " (units of length)",
      blanks(2) + " START TIME OF SIMULATION (TINIT): " + " 0.000D+00" + " (units of time)",
      "",
      " PROGRAM SOLUTION VARIABLES (INPUT LINE 9) ",
      NS_ECHO + "   16",
      "",
      "",
      blanks(20) + "SUMMARY OF STRESS DATA",
      blanks(20) + "----------------------",
      "",
      blanks(2) + " NUMBER OF SPECIFIED TIME STEPS (NT): " + blanks(9) + "    2",
      "",
      blanks(10) + "TIME        STAGE         RECH",
      "          ----        -----         ----",
      blanks(7) + "0.0000D+00   0.0000D+00   0.0000D+00",
      blanks(7) + "0.1000D+01   0.1000D+01   0.0000D+00",
  };
  // The banner box comes first: an empty line, 15 box lines, two empty lines.
  ASSERT_EQ(run.lines.size(), 18 + expected.size());
  // Samples the banner: its leading empty record, both borders, the title row and the two empty
  // records after it. The other rows of the box are covered only by the record count.
  EXPECT_EQ(run.lines[0], "");
  EXPECT_EQ(run.lines[1], blanks(16) + std::string(53, '*'));
  // The row is 53 characters wide like the borders: a star, 10 blanks, 31 characters of title, 10
  // blanks and a star.
  EXPECT_EQ(run.lines[5], blanks(16) + "*          **** KAVEN: PROGRAM OUTPUT ****          *");
  EXPECT_EQ(run.lines[15], blanks(16) + std::string(53, '*'));
  EXPECT_EQ(run.lines[16], "");
  EXPECT_EQ(run.lines[17], "");
  // Index 18 is the first record after the banner (1 + 15 + 2). The size assertion above
  // guarantees that this range exists.
  const std::vector<std::string> summary(run.lines.begin() + 18, run.lines.end());
  EXPECT_EQ(summary, expected);
}

TEST(DeckSummary, StressDataNotPrintedAndNoOptionalLines) {
  std::vector<std::string> deck = baseDeck();
  deck[2] = "0 1.0 0";
  deck[3] = "0 0 0";
  const DeckRun run = runDeck(deck);
  ASSERT_EQ(run.status, kaven::DECK_ACCEPTED);
  for (const auto& line : run.lines) {
    // The name is searched with its parentheses, which is how the echo label writes it.
    EXPECT_EQ(line.find("(XLL)"), std::string::npos) << line;
    EXPECT_EQ(line.find("(XAA)"), std::string::npos) << line;
  }
  EXPECT_EQ(run.lines.back(), "   STRESS DATA NOT PRINTED ");
}

TEST(DeckSummary, NoTimeStepsGivesTheTableHeadingWithoutRows) {
  std::vector<std::string> deck = baseDeck();
  deck.resize(10);
  deck[9] = "0";
  const DeckRun run = runDeck(deck);
  ASSERT_EQ(run.status, kaven::DECK_ACCEPTED);
  EXPECT_EQ(lastLines(run, 2),
            (std::vector<std::string>{blanks(10) + "TIME        STAGE         RECH",
                                      "          ----        -----         ----"}));
}

TEST(DeckSummary, TitlesKeepSeventyColumns) {
  std::vector<std::string> deck = baseDeck();
  // The line has 83 characters. Columns 71 to 80, "IGNORED!!!", lie within the 80 columns of a
  // deck line but past the title, and "TOO" lies beyond the line itself. Neither may reach the
  // output.
  deck[0] = std::string(70, 'A') + "IGNORED!!!TOO";
  deck[1] = "";
  const DeckRun run = runDeck(deck);
  ASSERT_EQ(run.status, kaven::DECK_ACCEPTED);
  EXPECT_EQ(run.lines[18], "     " + std::string(70, 'A'));
  // An empty title still gives a full record: 5 blanks of indent and 70 of title.
  EXPECT_EQ(run.lines[19], blanks(75));
}

// The error-line report: the deck position (11 for every stress line), the 80 columns of the
// line, the variables it holds padded to 40 columns.
struct ReportCase {
  const char* name;
  int line;
  std::string text;
  int position;
  // Starts with a blank, because the report puts the list directly after the word "variables".
  std::string variables;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class ErrorLineReport : public ::testing::TestWithParam<ReportCase> {};

// Replaces one line with text that cannot be read as numbers and compares the four-record report
// exactly.
TEST_P(ErrorLineReport, FollowsTheBannerBox) {
  const ReportCase& c = GetParam();
  std::vector<std::string> deck = baseDeck();
  deck.push_back("2.0 1.0 0.0");
  deck[9] = "3";
  deck[static_cast<std::size_t>(c.line - 1)] = c.text;
  const DeckRun run = runDeck(deck);
  EXPECT_EQ(run.status, kaven::DECK_REJECTED);
  std::string position = std::to_string(c.position);
  // Right-justifies the number in five columns: 3 gets four blanks and 11 gets three. A number of
  // more than five digits would make the unsigned subtraction wrap round.
  position.insert(0, 5 - position.size(), ' ');
  // The text may have at most 80 characters and the variable list at most 40, or the padding would
  // be negative. " ISTRESS  DELT  IPRINT" has 22 characters and gets 18 blanks.
  const std::vector<std::string> expected = {
      " Aborting due to error in line from input file:  " + position,
      c.text + blanks(80 - static_cast<int>(c.text.size())),
      " While attempting to read variables" + c.variables +
          blanks(40 - static_cast<int>(c.variables.size())),
      " Check for incorrect positions or data types...",
  };
  ASSERT_EQ(run.lines.size(), 18 + expected.size()) << "only the banner box comes before it";
  EXPECT_EQ(lastLines(run, 4), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ErrorLineReport,
    ::testing::Values(ReportCase{"LetterInLineThree", 3, "0 one 1", 3, " ISTRESS  DELT  IPRINT"},
                      ReportCase{"LetterInLineSix", 6, "25.0 1.0E-4 ten", 6, " AK  AS  AB"},
                      ReportCase{"TwoPointsInLineEight", 8, "50.0 1.0.0 0.0", 8,
                                 " X  HINIT  TINIT"},
                      ReportCase{"LetterInNt", 10, "N", 10, " NT"},
                      // The third stress line is line 13 of the file but deck position 11.
                      ReportCase{"ThirdStressLine", 13, "2.0 x 0.0", 11, " TIME-STRESS DATA"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// Running out of values on a deck line is the end-of-data failure: status 24, the I/O error
// report, then the line of the file and the values it must hold.
using DeckEndOfDataDeathTest = ::testing::Test;

TEST(DeckEndOfDataDeathTest, ShortValueLineNamesItsLineAndVariables) {
  std::vector<std::string> deck = baseDeck();
  deck[5] = "25.0 0.0001";
  // Fixes the program name that opens both lines of the expected message. The other death tests
  // match text further along and do not depend on it.
  rec::setProgramName("kaven");
  // The deck is run in a child process, whose exit status and error output are checked, so the
  // test program survives the exit. The pattern is a regular expression, hence the escaped
  // parentheses, and it may match a part of the output.
  EXPECT_EXIT(runDeck(deck), ::testing::ExitedWithCode(24),
              "kaven: severe \\(24\\): end-of-file during read, unit -5, file Internal "
              "List-Directed Read\nkaven: line 6 of the input file must hold the values of AK  "
              "AS  AB\n");
}

TEST(DeckEndOfDataDeathTest, BlankStressLineNamesItsIndex) {
  std::vector<std::string> deck = baseDeck();
  deck[11] = "";
  EXPECT_EXIT(runDeck(deck), ::testing::ExitedWithCode(24),
              "line 12 of the input file must hold the values of TIME\\(2\\)  STAGE\\(2\\)  "
              "RECH\\(2\\)\n");
}

TEST(DeckEndOfDataDeathTest, ValueBeyondColumnEightyIsNotSeen) {
  std::vector<std::string> deck = baseDeck();
  // The 16 stands in columns 81 and 82. Only 80 columns are read, so the line counts as blank and
  // NS has no value.
  deck[8] = std::string(80, ' ') + "16";
  EXPECT_EXIT(runDeck(deck), ::testing::ExitedWithCode(24),
              "line 9 of the input file must hold the values of NS\n");
}

// A missing line fails differently from a short one. The failure comes from reading unit 15, the
// deck file, and not from the internal read reported as unit -5. The pattern stops after "file "
// because the path changes with the process id.
TEST(DeckEndOfDataDeathTest, FileShorterThanTheDeckEndsInTheReader) {
  std::vector<std::string> deck = baseDeck();
  deck.pop_back();  // NT = 2 but one stress line
  EXPECT_EXIT(runDeck(deck), ::testing::ExitedWithCode(24),
              "severe \\(24\\): end-of-file during read, unit 15, file ");
}

// The numbers a line holds before its first word, as the decimal-comma warning counts them.
TEST(DeckWarnings, LeadingNumbersStopAtTheFirstWord) {
  // Each count covers the unbroken run of numbers at the start of a line. In the line with AK AS
  // AB the count is 4, as the 7 and 8 after the words do not add to it. If the first item is no
  // number the result is 0, even when numbers follow, as in "E5 1.0".
  const std::pair<const char*, int> cases[] = {
      {"20.0 1.0E-4 15.0", 3},
      {"20,0 1,0E-4 15,0", 6},                         // a decimal comma: six values
      {"0  0.25  1          ISTRESS DELT IPRINT", 3},  // the decks' comments follow the values
      {"100.0  2.0E-4  50.0  25  AK AS AB 7 8", 4},
      {"1.5D-3,-2.,+.5\t3q2", 4},  // D and Q exponents, signs, a tab
      {"1.5-3 2", 2},              // an exponent without its letter
      {"1.0 2.0 / 3.0 4.0", 2},    // a slash ends the read
      {"1..0 2.0", 0},             // two points: a word
      {"E5 1.0", 0},
      {"", 0},
      {"2*1.0 5", 0},  // a repeat count is no plain number: nothing is told
  };
  for (const auto& [line, numbers] : cases) {
    // Prints the line on failure, since the cases share one assertion and would otherwise look
    // alike in the log.
    EXPECT_EQ(kaven::leadingNumbers(line), numbers) << line;
  }
}

}  // namespace
