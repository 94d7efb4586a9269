// Input deck: reads the whole deck from file 15, writes the banner box and the input summary
// into file 16, checks the values and holds them as the input model. Called by the run driver.
#include "kaven/deck/input_deck.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "format/io_error.h"

namespace kaven {
namespace {

// Deck positions: lines 1 to 10 are positions 1 to 10; every stress line is position 11.
constexpr int STRESS_POSITION = 11;

// The 80 columns of the deck line being decoded; the error-line report prints them. Each thread
// has its own, so that decks can be read side by side (the Python package).
thread_local char LINE[80];

// The variables each deck position must hold, as the error-line report names them (padded to
// 40 columns when written).
constexpr std::string_view VARIABLE_NAMES[STRESS_POSITION + 1] = {
    "",
    " TITLE1",
    " TITLE2",
    " ISTRESS  DELT  IPRINT",
    " IXL  IAQ  IXA",
    " XZERO  XLL  XAA  XSTREAM",
    " AK  AS  AB",
    " AKT  AST  ABT  ASYT",
    " X  HINIT  TINIT",
    " NS",
    " NT",
    " TIME-STRESS DATA",
};

void writeBannerBox(rec::OutputUnit& results) {
  rec::writeRecords<
      R"f(/,)f"
      R"f( 10X, "      *****************************************************", /,)f"
      R"f( 10X, "      *                                                   *", /,)f"
      R"f( 10X, "      *         ****  ORVANTE WATER RESEARCH  ****        *", /,)f"
      R"f( 10X, "      *                                                   *", /,)f"
      R"f( 10X, "      *          **** KAVEN: PROGRAM OUTPUT ****          *", /,)f"
      R"f( 10X, "      *                                                   *", /,)f"
      R"f( 10X, "      * ONE-DIMENSIONAL MODEL OF STREAM-AQUIFER HYDRAULIC *", /,)f"
      R"f( 10X, "      *                                                   *", /,)f"
      R"f( 10X, "      *    INTERACTION FOR CONFINED AND LEAKY AQUIFERS    *", /,)f"
      R"f( 10X, "      *                                                   *", /,)f"
      R"f( 10X, "      *       BOUNDED BY A FULLY PENETRATING STREAM       *", /,)f"
      R"f( 10X, "      *                                                   *", /,)f"
      R"f( 10X, "      *           VERSION CURRENT AS OF 09/01/98          *", /,)f"
      R"f( 10X, "      *                                                   *", /,)f"
      R"f( 10X, "      *****************************************************", /, /)f">(results);
}

// A deck line of more than MAX_DECK_LINE characters (a file that is no text; /dev/zero never ends
// its first) is refused as soon as it is met: the line of the file on standard error, status 24
// as the deck's other faults of reading. The results file keeps the banner box.
[[noreturn]] void failLineTooLong(const rec::InputUnit& input, rec::OutputUnit& results,
                                  int fileLine) {
  rec::flushOutput(results);
  rec::failWithLine(rec::ERR_END_OF_FILE, input.name,
                    "line " + std::to_string(fileLine) + " of the input file " + input.name +
                        " is longer than " + std::to_string(MAX_DECK_LINE) +
                        " characters; expected a deck line of 80 columns");
}

// Reads line `fileLine` (1 to 10) of the input file into LINE. The end of the file and a failing
// read are not taken back: the reader ends the program with its report for file 15.
void readLine(rec::InputUnit& input, rec::OutputUnit& results, int fileLine) {
  if (rec::readRecords<"(A80)">(input, {.lineBound = MAX_DECK_LINE}, LINE) == rec::LINE_TOO_LONG) {
    failLineTooLong(input, results, fileLine);
  }
}

// Reads stress line i into LINE. A file that ends before it gives the end-of-file report for
// file 15 and a line saying how many of the NT stress lines there were, status 24.
void readStressLine(rec::InputUnit& input, rec::OutputUnit& results, int i, int NT) {
  const int status =
      rec::readRecords<"(A80)">(input, {.takeBackEnd = true, .lineBound = MAX_DECK_LINE}, LINE);
  if (status == rec::LINE_TOO_LONG) failLineTooLong(input, results, 10 + i);
  if (status != rec::END_OF_DATA) return;
  rec::printIoError(rec::ERR_END_OF_FILE, input.unit, input.name);
  rec::reportLine("kaven: the input file ends after " + std::to_string(i - 1) +
                  " of the NT = " + std::to_string(NT) + " stress lines");
  rec::endProgram(rec::ERR_END_OF_FILE);
}

// A deck line that runs out of values is not an error the deck can report in the results file:
// the end-of-data report, then the line of the file and the values it must hold, status 24.
[[noreturn]] void failTooFewValues(rec::OutputUnit& results, int position, int fileLine,
                                   int stressIndex) {
  // What was written so far (the banner box) stays in the results file.
  rec::flushOutput(results);
  rec::printIoError(rec::ERR_END_OF_FILE, rec::BUFFER_UNIT, rec::LIST_READ_NAME);
  std::string line =
      "kaven: line " + std::to_string(fileLine) + " of the input file must hold the values of ";
  if (position == STRESS_POSITION) {
    const std::string k = std::to_string(stressIndex);
    line += "TIME(" + k + ")  STAGE(" + k + ")  RECH(" + k + ")";
  } else {
    line += VARIABLE_NAMES[position].substr(1);
  }
  rec::reportLine(line);
  rec::endProgram(rec::ERR_END_OF_FILE);
}

// A number as the free-form reader takes one: a sign, digits with at most one point, and an
// exponent (a letter E, D or Q with a signed integer, or a sign and digits).
bool isNumber(std::string_view t) {
  std::size_t k = 0;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
  int digits = 0;
  bool point = false;
  for (; k < t.size(); ++k) {
    if (t[k] >= '0' && t[k] <= '9') {
      ++digits;
    } else if (t[k] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (k == t.size()) return true;
  const char e = static_cast<char>(t[k] | 0x20);
  if (e == 'e' || e == 'd' || e == 'q') ++k;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
  if (k == t.size()) return false;
  for (; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return false;
  }
  return true;
}

// The length of a line without the blanks that fill it to its 80 columns (they hold no number),
// passed over eight at a time; a blank or two may remain.
std::size_t blankTrimmedLength(std::string_view line) {
  constexpr std::uint64_t EIGHT_BLANKS = 0x2020202020202020ULL;
  std::size_t n = line.size();
  for (std::uint64_t word = 0; n >= 8; n -= 8) {
    std::memcpy(&word, line.data() + n - 8, sizeof word);
    if (word != EIGHT_BLANKS) break;
  }
  return n;
}

// The stress lines are warned about once, at the first that holds too many numbers.
thread_local bool STRESS_LINE_WARNED = false;

// A decimal comma splits every value in two: "20,0 1,0E-4 15,0" reads as six values and shifts
// them all. The line's numbers up to its first word (the decks' own comments follow the values)
// tell of it; the line is read as it stands, only standard error is told.
void warnExtraNumbers(int position, int fileLine, int wanted) {
  // Most lines hold no more words than values read, and so no more numbers: their words
  // counted settle it without looking at each one.
  const std::string_view line(LINE, blankTrimmedLength(std::string_view(LINE, sizeof LINE)));
  int words = 0;
  for (std::size_t k = 0; k < line.size() && line[k] != '/';) {
    const char c = line[k];
    if (c == ' ' || c == '\t' || c == ',') {
      ++k;
      continue;
    }
    ++words;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != ',' &&
           line[k] != '/') {
      ++k;
    }
  }
  if (words <= wanted) return;
  const int held = leadingNumbers(std::string_view(LINE, sizeof LINE));
  if (held <= wanted) return;
  if (position == STRESS_POSITION) {
    if (STRESS_LINE_WARNED) return;
    STRESS_LINE_WARNED = true;
  }
  std::string names = position == STRESS_POSITION ? std::string("TIME STAGE RECH")
                                                  : std::string(VARIABLE_NAMES[position].substr(1));
  for (std::size_t at = names.find("  "); at != std::string::npos; at = names.find("  ")) {
    names.erase(at, 1);
  }
  rec::reportLine("kaven: warning: line " + std::to_string(fileLine) + " holds " +
                  std::to_string(held) + " numbers where " + std::to_string(wanted) +
                  " are read (" + names + "); a decimal comma?");
}

// Decodes the values of one deck line from LINE, free-form. Returns false on a decoding error
// (the caller writes the error-line report).
template <class... Vars>
bool decodeValues(rec::InputUnit& buffer, rec::OutputUnit& results, int position, int fileLine,
                  int stressIndex, Vars&... vars) {
  const int status =
      rec::readFreeForm(buffer, {.takeBackErrors = true, .takeBackEnd = true}, vars...);
  if (status == rec::END_OF_DATA) failTooFewValues(results, position, fileLine, stressIndex);
  if (status == 0) warnExtraNumbers(position, fileLine, static_cast<int>(sizeof...(vars)));
  return status == 0;
}

bool decodeTitle(rec::InputUnit& buffer, char (&title)[70]) {
  return rec::readRecords<"(A70)">(buffer, {.takeBackErrors = true}, title) == 0;
}

// Reads lines 1 to 10 and the stress lines. Returns 0, or the deck position of a line that
// could not be decoded. A count NT above the tables' capacity stops the reading after line 10,
// so that no stress line is stored beyond it; the summary refuses the deck at the NT line.
int readDeckLines(rec::InputUnit& input, rec::InputUnit& buffer, rec::OutputUnit& results,
                  InputModel& m) {
  readLine(input, results, 1);
  if (!decodeTitle(buffer, m.TITLE1)) return 1;
  readLine(input, results, 2);
  if (!decodeTitle(buffer, m.TITLE2)) return 2;
  readLine(input, results, 3);
  if (!decodeValues(buffer, results, 3, 3, 0, m.ISTRESS, m.DELT, m.IPRINT)) return 3;
  readLine(input, results, 4);
  if (!decodeValues(buffer, results, 4, 4, 0, m.IXL, m.IAQ, m.IXA)) return 4;
  readLine(input, results, 5);
  if (!decodeValues(buffer, results, 5, 5, 0, m.XZERO, m.XLL, m.XAA, m.XSTREAM)) return 5;
  readLine(input, results, 6);
  if (!decodeValues(buffer, results, 6, 6, 0, m.AK, m.AS, m.AB)) return 6;
  readLine(input, results, 7);
  if (!decodeValues(buffer, results, 7, 7, 0, m.AKT, m.AST, m.ABT, m.ASYT)) return 7;
  readLine(input, results, 8);
  if (!decodeValues(buffer, results, 8, 8, 0, m.X, m.HINIT, m.TINIT)) return 8;
  readLine(input, results, 9);
  if (!decodeValues(buffer, results, 9, 9, 0, m.NS)) return 9;
  readLine(input, results, 10);
  if (!decodeValues(buffer, results, 10, 10, 0, m.NT)) return 10;
  if (m.NT > MAX_STRESS_STEPS) return 0;
  for (int i = 1; i <= m.NT; ++i) {
    readStressLine(input, results, i, m.NT);
    if (!decodeValues(buffer, results, STRESS_POSITION, 10 + i, i, m.TIME[i], m.STAGE[i],
                      m.RECH[i])) {
      return STRESS_POSITION;
    }
  }
  return 0;
}

void writeErrorLineReport(rec::OutputUnit& results, int position) {
  char names[40];
  std::memset(names, ' ', sizeof names);
  const std::string_view entry = VARIABLE_NAMES[position];
  std::memcpy(names, entry.data(), entry.size());
  const std::string_view line(LINE, sizeof LINE);
  const std::string_view name(names, sizeof names);
  rec::writeRecords<R"f(" Aborting due to error in line from input file:", 2X, I5)f">(results,
                                                                                      position);
  rec::writeRecords<"(A80)">(results, line);
  rec::writeRecords<R"f(" While attempting to read variables", A40)f">(results, name);
  rec::writeRecords<R"f(" Check for incorrect positions or data types...")f">(results);
}

// Most lines of the input summary stand in the tables below rather than in statements; each
// list is checked at compile time against the kinds of its values (rec::checkedFormat) and
// written by the run-time form.
void writeLine(rec::OutputUnit& out, const rec::FormatList& list) {
  rec::writeRecords(out, list, nullptr, 0);
}

template <class T>
void writeLine(rec::OutputUnit& out, const rec::FormatList& list, T v) {
  const rec::Value values[] = {rec::value(v)};
  rec::writeRecords(out, list, values, 1);
}

// The records of the message that stopped the deck, kept for the line on standard error.
thread_local std::string MESSAGE_RECORDS;

// A check's message: into the results file, and its records kept.
void writeMessage(rec::OutputUnit& out, const rec::FormatList& list) {
  writeLine(out, list);
  rec::OutputUnit copy = rec::bufferOutput(MESSAGE_RECORDS);
  writeLine(copy, list);
}

// A refusal's format-list text, joined at compile time from literal pieces and the decimal
// digits of the limits, so that the message quotes the limit the check applies.
template <int V>
struct Decimal {
  static_assert(V >= 0, "a limit prints as digits alone");
  static constexpr int length() {
    int n = 1;
    for (int v = V; v >= 10; v /= 10) ++n;
    return n;
  }
  char chars[length() + 1] = {};
  consteval Decimal() {
    int v = V;
    for (int k = length() - 1; k >= 0; --k, v /= 10) chars[k] = static_cast<char>('0' + v % 10);
  }
};

template <std::size_t... Ns>
consteval auto joined(const char (&... parts)[Ns]) {
  constexpr std::size_t N = (Ns + ...) - sizeof...(Ns) + 1;
  char text[N] = {};
  std::size_t at = 0;
  for (const std::string_view part : {std::string_view(parts, Ns - 1)...}) {
    for (const char c : part) text[at++] = c;
  }
  return rec::FixedString<N>(text);
}

constexpr auto NS_OUT_OF_RANGE =
    joined(R"f(3X, "NUMBER OF STEHFEST TERMS (NS) IS LESS THAN )f",
           Decimal<MIN_STEHFEST_TERMS>().chars, R"f( OR", " GREATER", /, 5X, " THAN )f",
           Decimal<MAX_STEHFEST_TERMS>().chars, R"f(. PROGRAM STOPPED.")f");
constexpr auto NT_ABOVE_CAPACITY =
    joined(R"f(3X, "NUMBER OF TIME STEPS (NT) IS GREATER THAN )f",
           Decimal<MAX_STRESS_STEPS>().chars, R"f(.", " PROGRAM STOPPED.")f");

// A code of the deck: the echo line of each valid value 0..count-1, the value in its I5 field,
// and the message of any other value, negative ones included. An invalid code gets no echo line.
constexpr int MAX_CODE_VALUES = 4;
struct CodeLine {
  std::int32_t InputModel::*code;
  int count;
  const rec::FormatList* echo[MAX_CODE_VALUES];
  const rec::FormatList& invalid;
};

constexpr CodeLine ISTRESS_LINE = {
    &InputModel::ISTRESS,
    3,
    {&rec::checkedFormat<R"f(2X, " STRESS TYPE (ISTRESS): ", 10X, I5,)f"
                         R"f( " (stream-stage fluctuations)")f",
                         std::int32_t>(),
     &rec::checkedFormat<R"f(2X, " STRESS TYPE (ISTRESS): ", 10X, I5, " (recharge/leakage)")f",
                         std::int32_t>(),
     &rec::checkedFormat<R"f(2X, " STRESS TYPE (ISTRESS): ", 10X, I5,)f"
                         R"f( " (stream-stage and recharge/leakage)")f",
                         std::int32_t>()},
    rec::checkedFormat<R"f(2X, " ISTRESS NOT EQUAL TO 0, 1, OR 2. PROGRAM STOPPED")f">()};

constexpr CodeLine IPRINT_LINE = {
    &InputModel::IPRINT,
    2,
    {&rec::checkedFormat<R"f(2X, " PRINTING CODE (IPRINT): ", 9X, I5,)f"
                         R"f( " (stress data not printed)")f",
                         std::int32_t>(),
     &rec::checkedFormat<R"f(2X, " PRINTING CODE (IPRINT): ", 9X, I5,)f"
                         R"f( " (stress data printed)")f",
                         std::int32_t>()},
    rec::checkedFormat<R"f(3X, "PRINTING CODE (IPRINT) IS INVALID. PROGRAM STOPPED.")f">()};

// Lines 4 of the deck, in the order they are echoed and checked.
constexpr CodeLine AQUIFER_CODE_LINES[] = {
    {&InputModel::IXL,
     2,
     {&rec::checkedFormat<R"f(2X, " AQUIFER EXTENT (IXL): ", 11X, I5, " (semi infinite)")f",
                          std::int32_t>(),
      &rec::checkedFormat<R"f(2X, " AQUIFER EXTENT (IXL): ", 11X, I5, " (finite width)")f",
                          std::int32_t>()},
     rec::checkedFormat<R"f(3X, "AQUIFER EXTENT (IXL) IS INVALID. PROGRAM STOPPED.")f">()},
    {&InputModel::IAQ,
     4,
     {&rec::checkedFormat<R"f(2X, " AQUIFER TYPE (IAQ): ", 13X, I5, " (confined)")f",
                          std::int32_t>(),
      &rec::checkedFormat<R"f(2X, " AQUIFER TYPE (IAQ): ", 13X, I5,)f"
                          R"f( " (leaky, with constant head)")f",
                          std::int32_t>(),
      &rec::checkedFormat<R"f(2X, " AQUIFER TYPE (IAQ): ", 13X, I5,)f"
                          R"f( " (leaky, with impervious layer)")f",
                          std::int32_t>(),
      &rec::checkedFormat<R"f(2X, " AQUIFER TYPE (IAQ): ", 13X, I5,)f"
                          R"f( " (leaky, with water-table aquitard)")f",
                          std::int32_t>()},
     rec::checkedFormat<R"f(3X, "AQUIFER TYPE (IAQ) IS INVALID. PROGRAM STOPPED.")f">()},
    {&InputModel::IXA,
     2,
     {&rec::checkedFormat<R"f(2X, " STREAMBANK CODE (IXA): ", 10X, I5,)f"
                          R"f( " (semipervious streambank absent)")f",
                          std::int32_t>(),
      &rec::checkedFormat<R"f(2X, " STREAMBANK CODE (IXA): ", 10X, I5,)f"
                          R"f( " (semipervious streambank simulated)")f",
                          std::int32_t>()},
     rec::checkedFormat<R"f(3X, "STREAMBANK CODE (IXA) INVALID. PROGRAM STOPPED.")f">()},
};

// A real of the deck, its echo line (the value in its D field) and the message written right
// under it when the value is not finite: 1e999 reads as an infinity, which would pass a check
// of "> 0" and make every result row NaN.
struct RealLine {
  double InputModel::*value;
  const rec::FormatList& echo;
  const rec::FormatList& notFinite;
};

// A real that must be positive, and the message written under its echo line when it is not
// (zero, negative or NaN).
struct PositiveLine {
  RealLine line;
  const rec::FormatList& notPositive;
};

// A zero step makes every stress rate infinite, a negative one every dimensionless time.
constexpr PositiveLine DELT_LINE = {
    {&InputModel::DELT,
     rec::checkedFormat<R"f(2X, " TIME-STEP SIZE (DELT):", 12X, D12.3, " (units of time)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "DELT IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    rec::checkedFormat<R"f(3X, "TIME-STEP SIZE (DELT) IS LESS THAN OR EQUAL TO ZERO.",)f"
                       R"f( " PROGRAM STOPPED.")f">()};

constexpr PositiveLine XZERO_LINE = {
    {&InputModel::XZERO,
     rec::checkedFormat<R"f(2X, " STREAM HALF WIDTH (XZERO): ", 7X, D12.3, " (units of length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "XZERO IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    rec::checkedFormat<R"f(3X, "STREAM HALF WIDTH (XZERO) IS LESS THAN OR EQUAL",)f"
                       R"f( " TO ZERO. PROGRAM STOPPED")f">()};

// Echoed and checked only for a finite aquifer (IXL = 1).
constexpr PositiveLine XLL_LINE = {
    {&InputModel::XLL,
     rec::checkedFormat<R"f(2X, " WIDTH OF AQUIFER (XLL): ", 10X, D12.3, " (units of length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "XLL IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    rec::checkedFormat<R"f(3X, "AQUIFER WIDTH (XLL) LESS THAN OR EQUAL TO ZERO.",)f"
                       R"f( " PROGRAM STOPPED.")f">()};

// Echoed and checked only with a semipervious streambank (IXA = 1).
constexpr PositiveLine XAA_LINE = {
    {&InputModel::XAA,
     rec::checkedFormat<R"f(2X, " STREAMBANK LEAKANCE (XAA): ", 9X, D10.3, " (units of length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "XAA IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    rec::checkedFormat<R"f(3X, "STREAMBANK LEAKANCE (XAA) LESS THAN OR EQUAL", " TO ZERO.", /,)f"
                       R"f( 5X, " PROGRAM STOPPED.")f">()};

constexpr PositiveLine XSTREAM_LINE = {
    {&InputModel::XSTREAM,
     rec::checkedFormat<R"f(2X, " LENGTH OF STREAM (XSTREAM): ", 6X, D12.3, " (units of length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "XSTREAM IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    rec::checkedFormat<R"f(3X, "STREAM LENGTH (XSTREAM) IS LESS THAN OR EQUAL TO",)f"
                       R"f( " ZERO. PROGRAM STOPPED.")f">()};

// Line 6: all three are echoed, then one message if any is not positive.
constexpr RealLine AQUIFER_LINES[] = {
    {&InputModel::AK,
     rec::checkedFormat<R"f(2X, " HYDRAULIC CONDUCTIVITY (AK): ", 5X, D12.3,)f"
                        R"f( " (units of length per time)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "AK IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    {&InputModel::AS,
     rec::checkedFormat<R"f(2X, " SPECIFIC STORAGE (AS): ", 11X, D12.3,)f"
                        R"f( " (units of inverse length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "AS IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    {&InputModel::AB,
     rec::checkedFormat<R"f(2X, " SATURATED THICKNESS (AB): ", 8X, D12.3,)f"
                        R"f( " (units of length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "AB IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
};
constexpr const rec::FormatList& AQUIFER_NOT_POSITIVE =
    rec::checkedFormat<R"f(3X, "A HYDRAULIC PROPERTY OF THE AQUIFER (INPUT LINE 6)",)f"
                       R"f( " IS LESS THAN OR", /, 5X, " EQUAL TO ZERO. PROGRAM STOPPED.")f">();

// Line 7: all four are echoed whatever the aquifer type. The first three must be positive for a
// leaky aquifer, the specific yield for one under a water table.
constexpr RealLine AQUITARD_LINES[] = {
    {&InputModel::AKT,
     rec::checkedFormat<R"f(2X, " HYDRAULIC CONDUCTIVITY (AKT): ", 4X, D12.3,)f"
                        R"f( " (units of length per time)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "AKT IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    {&InputModel::AST,
     rec::checkedFormat<R"f(2X, " SPECIFIC STORAGE (AST): ", 10X, D12.3,)f"
                        R"f( " (units of inverse length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "AST IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
    {&InputModel::ABT,
     rec::checkedFormat<R"f(2X, " SATURATED THICKNESS (ABT): ", 7X, D12.3,)f"
                        R"f( " (units of length)")f",
                        double>(),
     rec::checkedFormat<R"f(3X, "ABT IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()},
};
constexpr RealLine ASYT_LINE = {
    &InputModel::ASYT,
    rec::checkedFormat<R"f(2X, " SPECIFIC YIELD (ASYT): ", 11X, D12.3, " (dimensionless)")f",
                       double>(),
    rec::checkedFormat<R"f(3X, "ASYT IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()};

// Line 8.
constexpr RealLine X_LINE = {
    &InputModel::X,
    rec::checkedFormat<R"f(2X, " DISTANCE TO OBSERVATION WELL (X): ", D10.3,)f"
                       R"f( " (units of length)")f",
                       double>(),
    rec::checkedFormat<R"f(3X, "X IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()};
constexpr RealLine HINIT_LINE = {
    &InputModel::HINIT,
    rec::checkedFormat<R"f(2X, " INITIAL HEAD AT WELL (HINIT): ", 2X, D12.3,)f"
                       R"f( " (units of length)")f",
                       double>(),
    rec::checkedFormat<R"f(3X, "HINIT IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()};
constexpr RealLine TINIT_LINE = {
    &InputModel::TINIT,
    rec::checkedFormat<R"f(2X, " START TIME OF SIMULATION (TINIT): ", D10.3,)f"
                       R"f( " (units of time)")f",
                       double>(),
    rec::checkedFormat<R"f(3X, "TINIT IS NOT A FINITE NUMBER. PROGRAM STOPPED.")f">()};
constexpr const rec::FormatList& AQUITARD_NOT_POSITIVE =
    rec::checkedFormat<R"f(3X, "A HYDRAULIC PROPERTY OF THE AQUITARD (INPUT LINE 7)",)f"
                       R"f( " IS LESS THAN OR", /, 5X, " EQUAL TO ZERO. PROGRAM STOPPED.")f">();
constexpr const rec::FormatList& ASYT_NOT_POSITIVE =
    rec::checkedFormat<R"f(3X, "SPECIFIC YIELD OF THE AQUITARD (ASYT) IS LESS THAN",)f"
                       R"f( " OR EQUAL", /, 5X, " TO ZERO. PROGRAM STOPPED.")f">();

// Echoes a code; false after the message of a value outside 0..count-1.
bool writeCode(rec::OutputUnit& out, const CodeLine& line, const InputModel& m) {
  const std::int32_t code = m.*line.code;
  if (code < 0 || code >= line.count) {
    writeMessage(out, line.invalid);
    return false;
  }
  writeLine(out, *line.echo[code], code);
  return true;
}

// Echoes a real; false after its message when it is not finite.
bool writeReal(rec::OutputUnit& out, const RealLine& line, const InputModel& m) {
  writeLine(out, line.echo, m.*line.value);
  if (!std::isfinite(m.*line.value)) {
    writeMessage(out, line.notFinite);
    return false;
  }
  return true;
}

// A NaN is not positive: every check of a property is written as !(v > 0.0).
bool isPositive(double v) {
  return v > 0.0;
}

// Echoes a real; false after its message when it is not finite or not positive.
bool writePositive(rec::OutputUnit& out, const PositiveLine& line, const InputModel& m) {
  if (!writeReal(out, line.line, m)) return false;
  if (!isPositive(m.*line.line.value)) {
    writeMessage(out, line.notPositive);
    return false;
  }
  return true;
}

// Echoes the reals of a group, each checked to be finite; false after the message of one that
// is not. `positive` tells whether all of them are positive.
template <std::size_t N>
bool writeGroup(rec::OutputUnit& out, const RealLine (&lines)[N], const InputModel& m,
                bool& positive) {
  positive = true;
  for (const RealLine& line : lines) {
    if (!writeReal(out, line, m)) return false;
    positive = positive && isPositive(m.*line.value);
  }
  return true;
}

void writeTitles(rec::OutputUnit& out, const InputModel& m) {
  const std::string_view title1(m.TITLE1, sizeof m.TITLE1);
  const std::string_view title2(m.TITLE2, sizeof m.TITLE2);
  rec::writeRecords<"(5X, A70)">(out, title1);
  rec::writeRecords<"(5X, A70)">(out, title2);
}

// Line 3 and the recharge rule.
bool writeStressCodes(rec::OutputUnit& out, const InputModel& m) {
  if (!writeCode(out, ISTRESS_LINE, m)) return false;
  // Recharge enters only through a water table; this uses IAQ as read, before its own check.
  if ((m.ISTRESS == 1 || m.ISTRESS == 2) && m.IAQ != 3) {
    writeMessage(out, rec::compiledFormat<R"f(/, 2X, " ISTRESS EQUALS 1 OR 2 (RECHARGE) AND)f"
                                          R"f( AQUIFER", " IS NOT LEAKY WITH WATER-TABLE", /,)f"
                                          R"f( 2X, " AQUITARD. RECHARGE IS",)f"
                                          R"f( " SIMULATED ONLY WHEN A WATER TABLE IS)f"
                                          R"f( PRESENT.", /, 2X, " PROGRAM STOPPED.")f">);
    return false;
  }
  return writePositive(out, DELT_LINE, m) && writeCode(out, IPRINT_LINE, m);
}

// Lines 4 and 5: the codes, then the stream and the aquifer's extent.
bool writeStreamAndBank(rec::OutputUnit& out, const InputModel& m) {
  rec::writeRecords<R"f(/, " AQUIFER AND STREAMBANK CHARACTERISTICS (INPUT LINES 4 AND 5)")f">(out);
  for (const CodeLine& line : AQUIFER_CODE_LINES) {
    if (!writeCode(out, line, m)) return false;
  }
  if (!writePositive(out, XZERO_LINE, m)) return false;
  if (m.IXL == 1) {
    if (!writePositive(out, XLL_LINE, m)) return false;
    // The far boundary must lie beyond the stream's edge: a width within the stream turns the
    // signs of the seepage and the bank storage.
    if (!(m.XLL > m.XZERO)) {
      writeMessage(out, rec::compiledFormat<R"f(3X, "AQUIFER WIDTH (XLL) IS NOT GREATER THAN)f"
                                            R"f( THE STREAM", " HALF", /, 5X, " WIDTH)f"
                                            R"f( (XZERO). PROGRAM STOPPED.")f">);
      return false;
    }
  }
  if (m.IXA == 1 && !writePositive(out, XAA_LINE, m)) return false;
  return writePositive(out, XSTREAM_LINE, m);
}

// Lines 6 and 7.
bool writeProperties(rec::OutputUnit& out, const InputModel& m) {
  rec::writeRecords<R"f(/, " AQUIFER PROPERTIES (INPUT LINE 6) ")f">(out);
  bool aquiferPositive = true;
  if (!writeGroup(out, AQUIFER_LINES, m, aquiferPositive)) return false;
  if (!aquiferPositive) {
    writeMessage(out, AQUIFER_NOT_POSITIVE);
    return false;
  }
  rec::writeRecords<R"f(/, " AQUITARD PROPERTIES (INPUT LINE 7) ")f">(out);
  bool aquitardPositive = true;
  if (!writeGroup(out, AQUITARD_LINES, m, aquitardPositive)) return false;
  if (!writeReal(out, ASYT_LINE, m)) return false;
  // A confined aquifer has no aquitard: its four values are shown but never used.
  if (m.IAQ > 0 && !aquitardPositive) {
    writeMessage(out, AQUITARD_NOT_POSITIVE);
    return false;
  }
  if (m.IAQ == 3 && !isPositive(m.ASYT)) {
    writeMessage(out, ASYT_NOT_POSITIVE);
    return false;
  }
  return true;
}

// Line 8.
bool writeWell(rec::OutputUnit& out, const InputModel& m) {
  rec::writeRecords<R"f(/, " OBSERVATION WELL DATA AND INITIAL CONDITIONS (INPUT LINE 8)")f">(out);
  if (!writeReal(out, X_LINE, m)) return false;
  // The solution holds between the stream's edge and the far boundary: a well inside the
  // stream (or at a negative distance) gives heads without meaning, up to NaN.
  if (m.X < m.XZERO) {
    writeMessage(out, rec::compiledFormat<R"f(3X, "DISTANCE TO OBSERVATION WELL (X) IS LESS)f"
                                          R"f( THAN", " THE STREAM", /, 5X, " HALF WIDTH)f"
                                          R"f( (XZERO). PROGRAM STOPPED.")f">);
    return false;
  }
  // Beyond the far boundary of a finite aquifer the head transform grows without bound.
  if (m.IXL == 1 && m.X > m.XLL) {
    writeMessage(out, rec::compiledFormat<R"f(3X, "DISTANCE TO OBSERVATION WELL (X) IS GREATER)f"
                                          R"f( THAN", " THE WIDTH", /, 5X, " OF THE AQUIFER)f"
                                          R"f( (XLL). PROGRAM STOPPED.")f">);
    return false;
  }
  return writeReal(out, HINIT_LINE, m) && writeReal(out, TINIT_LINE, m);
}

// Lines 9 and 10, and the stress lines when IPRINT asks for them and `echoStresses` is set.
bool writeSolutionAndStresses(rec::OutputUnit& out, const InputModel& m, bool echoStresses) {
  rec::writeRecords<R"f(/, " PROGRAM SOLUTION VARIABLES (INPUT LINE 9) ")f">(out);
  rec::writeRecords<R"f(2X, " NUMBER OF STEHFEST TERMS (NS): ", 12X, I5)f">(out, m.NS);
  // Below MIN_STEHFEST_TERMS the inversion yields no response at all; the weight table holds
  // MAX_STEHFEST_TERMS.
  if (m.NS < MIN_STEHFEST_TERMS || m.NS > MAX_STEHFEST_TERMS) {
    writeMessage(out, rec::compiledFormat<NS_OUT_OF_RANGE>);
    return false;
  }

  rec::writeRecords<R"f(/, /, 20X, "SUMMARY OF STRESS DATA", /, 20X, "----------------------")f">(
      out);
  // A count of six digits takes one of the blanks before its field, so that it still ends in
  // the column where every other count ends.
  if (m.NT > 99999 && m.NT <= 999999) {
    rec::writeRecords<R"f(/, 2X, " NUMBER OF SPECIFIED TIME STEPS (NT): ", 8X, I6)f">(out, m.NT);
  } else {
    rec::writeRecords<R"f(/, 2X, " NUMBER OF SPECIFIED TIME STEPS (NT): ", 9X, I5)f">(out, m.NT);
  }
  // The stress tables hold MAX_STRESS_STEPS lines; reading stopped at line 10.
  if (m.NT > MAX_STRESS_STEPS) {
    writeMessage(out, rec::compiledFormat<NT_ABOVE_CAPACITY>);
    return false;
  }

  if (m.IPRINT == 0) {
    rec::writeRecords<R"f(2X, " STRESS DATA NOT PRINTED ")f">(out);
  } else if (echoStresses) {
    rec::writeRecords<R"f(/, 10X, "TIME        STAGE         RECH", /,)f"
                      R"f( "          ----        -----         ----")f">(out);
    for (int i = 1; i <= m.NT; ++i) {
      rec::writeRecords<"(7X, D10.4, 3X, D10.4, 3X, D10.4)">(out, m.TIME[i], m.STAGE[i], m.RECH[i]);
    }
  }
  return true;
}

// Writes the titles and the input summary, checking each value after its echo line. Returns
// false after the message of the first value that fails.
bool writeSummary(rec::OutputUnit& out, const InputModel& m, bool echoStresses = true) {
  writeTitles(out, m);
  rec::writeRecords<R"f(/, /, 20X, "SUMMARY OF INPUT DATA", /, 20X, "---------------------", /)f">(
      out);
  return writeStressCodes(out, m) && writeStreamAndBank(out, m) && writeProperties(out, m) &&
         writeWell(out, m) && writeSolutionAndStresses(out, m, echoStresses);
}

// The time column is echoed but not used: step k lies at TINIT + (k-1) DELT. A column that
// strays from that grid by more than a thousandth of a step is told once, at its first stray.
void warnTimeColumn(const InputModel& m) {
  for (int k = 1; k <= m.NT; ++k) {
    const double T = static_cast<double>(k - 1) * m.DELT + m.TINIT;
    if (!(std::fabs(m.TIME[k] - T) > m.DELT / 1000.0)) continue;
    char deck[32];
    char grid[32];
    const std::string_view deckText(deck, std::to_chars(deck, deck + sizeof deck, m.TIME[k]).ptr);
    const std::string_view gridText(grid, std::to_chars(grid, grid + sizeof grid, T).ptr);
    std::string line = "kaven: warning: TIME(" + std::to_string(k) + ") is ";
    line += deckText;
    line += " in the deck, but step " + std::to_string(k) + " lies at ";
    line += gridText;
    line += " (TINIT + " + std::to_string(k - 1) + " DELT); the time column is not used";
    rec::reportLine(line);
    return;
  }
}

}  // namespace

int leadingNumbers(std::string_view line) {
  line = line.substr(0, blankTrimmedLength(line));
  int count = 0;
  std::size_t k = 0;
  while (k < line.size()) {
    const char c = line[k];
    if (c == ' ' || c == '\t' || c == ',') {
      ++k;
      continue;
    }
    if (c == '/') break;  // the end of the read
    std::size_t end = k;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',' &&
           line[end] != '/') {
      ++end;
    }
    if (!isNumber(line.substr(k, end - k))) break;
    ++count;
    k = end;
  }
  return count;
}

int readInputDeck(rec::InputUnit& input, rec::OutputUnit& results, InputModel& model) {
  MESSAGE_RECORDS.clear();
  STRESS_LINE_WARNED = false;
  writeBannerBox(results);
  // Whatever failure follows while the deck is read, the results file shows the banner box.
  rec::flushOutput(results);
  rec::InputUnit buffer = rec::bufferInput(std::string_view(LINE, sizeof LINE));
  const int failedPosition = readDeckLines(input, buffer, results, model);
  if (failedPosition != 0) {
    writeErrorLineReport(results, failedPosition);
    rec::OutputUnit copy = rec::bufferOutput(MESSAGE_RECORDS);
    writeErrorLineReport(copy, failedPosition);
    return DECK_REJECTED;
  }
  if (!writeSummary(results, model)) return DECK_REJECTED;
  warnTimeColumn(model);
  return DECK_ACCEPTED;
}

int checkInputModel(rec::OutputUnit& summary, const InputModel& model) {
  MESSAGE_RECORDS.clear();
  return writeSummary(summary, model, false) ? DECK_ACCEPTED : DECK_REJECTED;
}

std::string rejectionText() {
  // Every record trimmed and joined by one blank, runs of blanks (and of characters that would
  // break the line, tabs and NULs of a deck line among them) as one.
  std::string text;
  bool blank = true;
  for (const char c : MESSAGE_RECORDS) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f) {
      blank = true;
      continue;
    }
    if (blank && !text.empty()) text.push_back(' ');
    blank = false;
    text.push_back(c);
  }
  return text;
}

}  // namespace kaven
