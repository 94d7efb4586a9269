// Formatted record writer: field rendering by item, record assembly, the three destinations
// and the write and open failures. Expected fields are worked out by hand from the rules of
// each field (the exact binary value rounded to d places or digits, an exact tie to the even
// digit; the zero before the point only where the field has room for it; asterisks for a value
// that does not fit) and from exact decimal expansions of the binary inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"

namespace {

using rec::value;

// Renders the single data item of `list` (first item) for one value.
std::string field(std::string_view list, const rec::Value& v) {
  const rec::ParsedFormat f = rec::parseFormat(list);
  EXPECT_EQ(f.error, nullptr) << list;
  if (f.error != nullptr || f.count < 1) return "<bad list>";
  const rec::Item& item = f.items[0];
  std::string s(static_cast<std::size_t>(item.w), '?');
  rec::renderField(item, v, s.data());
  return s;
}

// Writes one statement with a list parsed at run time into a text buffer.
std::string records(std::string_view list, const std::vector<rec::Value>& values) {
  const rec::ParsedFormat f = rec::parseFormat(list);
  EXPECT_EQ(f.error, nullptr) << list;
  std::string text;
  rec::OutputUnit out = rec::bufferOutput(text);
  rec::writeRecords(out, f, values.data(), static_cast<int>(values.size()));
  return text;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty when equal, else the offset and a little of both texts around the first difference.
std::string firstDifference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t k = 0;
  while (k < got.size() && k < want.size() && got[k] == want[k]) ++k;
  const std::size_t from = k < 20 ? 0 : k - 20;
  return "at byte " + std::to_string(k) + " of " + std::to_string(got.size()) + "/" +
         std::to_string(want.size()) + ": got \"" + got.substr(from, 40) + "\" want \"" +
         want.substr(from, 40) + "\"";
}

class WriterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/writer_tests.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

struct FieldCase {
  const char* about;
  const char* list;
  double x;
  const char* expected;
};

// Every case's field is given whole, so its edges show. Inputs that are not exact decimals are
// commented with their exact binary expansion where the result depends on it.
const FieldCase kFixedCases[] = {
    {"F12.4 of -12.34567 to four places", "F12.4", -12.34567, "    -12.3457"},
    {"F10.6 of 0.5 with room for the zero", "F10.6", 0.5, "  0.500000"},
    {"no room for the zero", "F5.3", -0.5, "-.500"},
    {"too wide: asterisks", "F5.2", 123.456, "*****"},
    {"negative rounding to zero keeps its sign", "F8.3", -0.0001, "  -0.000"},
    {"negative rounding to zero, F12.4", "F12.4", -0.00004, "     -0.0000"},
    {"negative rounding to zero, tiny", "F6.2", -0x1p-60, " -0.00"},
    {"negative zero", "F6.2", -0.0, " -0.00"},
    {"negative zero without room for 0", "F4.2", -0.0, "-.00"},
    {"negative zero too narrow", "F3.2", -0.0, "***"},
    {"zero fills the field", "F4.2", 0.0, "0.00"},
    {"zero without room for 0", "F3.2", 0.0, ".00"},
    // Exact ties go to the even digit.
    {"tie goes down: 0.125", "F5.2", 0x1p-3, " 0.12"},
    {"tie goes up: 0.375", "F5.2", 0x1.8p-2, " 0.38"},
    {"tie goes down: 0.625", "F4.2", 0x1.4p-1, "0.62"},
    {"tie at d = 0 goes down: 12.5", "F4.0", 12.5, " 12."},
    {"tie at d = 0 goes up: 13.5", "F4.0", 13.5, " 14."},
    {"tie at d = 0 to zero: 0.5", "F3.0", 0.5, " 0."},
    {"d = 0, negative to zero", "F2.0", -0.4, "-."},
    {"d = 0, negative to zero, room for 0", "F4.0", -0.4, " -0."},
    // 2.675 is 2.67499999999999982236431605997495353221893310546875 in binary: not a tie.
    {"looks like a tie, is below it", "F5.2", 2.675, " 2.67"},
    // 9.99995 is 9.9999500000000001165290086646564304828643798828125: above the tie.
    {"carry across a power of ten", "F7.4", 9.99995, "10.0000"},
    {"carry makes it too wide", "F6.4", 9.99995, "******"},
    // 0.99996 is 0.99995999999999995999644397670635953545570373535156250.
    {"carry into the integer part", "F6.4", 0.99996, "1.0000"},
    {"carry leaves no room", "F5.4", 0.99996, "*****"},
    {"just fits", "F6.2", -99.994, "-99.99"},
    {"rounding makes it too wide", "F6.2", -99.995, "******"},
    {"exact large integer", "F25.1", 1e20, "  100000000000000000000.0"},
    {"far too large", "F10.1", 1e300, "**********"},
    {"smallest subnormal", "F10.4", 0x1p-1074, "    0.0000"},
    {"many digits: 2^-10 exactly", "F14.12", 0x1p-10, "0.000976562500"},
    {"width equals the digits exactly", "F3.1", 9.95, "9.9"},  // 9.9499999999999992894572642...
};

const FieldCase kExponentCases[] = {
    {"D10.4 of 0.5", "D10.4", 0.5, "0.5000D+00"},
    {"D10.4 of -0.5 drops the 0", "D10.4", -0.5, "-.5000D+00"},
    {"D13.6 of 0.5", "D13.6", 0.5, " 0.500000D+00"},
    {"D13.6 of -0.5 keeps the 0", "D13.6", -0.5, "-0.500000D+00"},
    {"D12.3 of 25.0", "D12.3", 25.0, "   0.250D+02"},
    {"carry 0.99996", "D10.4", 0.99996, "0.1000D+01"},
    {"three-digit exponent", "D10.4", 1.5e-120, "0.1500-119"},
    {"negative drops the zero", "D10.4", -1.23456e-4, "-.1235D-03"},
    {"negative, D13.6 keeps the zero", "D13.6", -1.23456e-4, "-0.123456D-03"},
    {"carry 9.99995 at four digits", "D10.4", 9.99995, "0.1000D+02"},
    {"tie goes down: 0.125", "D8.2", 0x1p-3, "0.12D+00"},
    {"tie goes up: 0.375", "D8.2", 0x1.8p-2, "0.38D+00"},
    {"looks like a tie, is below it", "D10.3", 2.675, " 0.267D+01"},
    // 12.5 lies in a binade (8 to 16) that starts below 10: its last digit is dropped from
    // three, 125, and decides the rounding with what lies beyond it.
    {"dropped digit a tie, goes down: 12.5", "D8.2", 12.5, "0.12D+02"},
    {"dropped digit a tie, goes up: 13.5", "D8.2", 13.5, "0.14D+02"},
    {"dropped five with more beyond: 12.5 + 2^-49", "D8.2", 0x1.9000000000001p3, "0.13D+02"},
    {"dropped digit below five: 1023.5", "D9.3", 1023.5, "0.102D+04"},
    {"zero", "D10.4", 0.0, "0.0000D+00"},
    {"negative zero", "D10.4", -0.0, "-.0000D+00"},
    {"zero, E", "E10.4", 0.0, "0.0000E+00"},
    {"letter E", "E13.6", -12.34567, "-0.123457E+02"},
    {"E11.5", "E11.5", 0.001, "0.10000E-02"},
    {"exactly fits without the zero", "D9.4", 0.5, ".5000D+00"},
    {"sign does not fit", "D9.4", -0.5, "*********"},
    {"largest two-digit exponent", "D10.4", 9.9e98, "0.9900D+99"},
    // 1e99 is 9.99999999999999967e98: it rounds up to 10^99, whose exponent needs three digits.
    {"rounds up to a three-digit exponent", "D10.4", 1e99, "0.1000+100"},
    {"1e-99 is 0.1 x 10^-98", "D10.4", 1e-99, "0.1000D-98"},
    {"1e-100 is 0.1 x 10^-99", "D10.4", 1e-100, "0.1000D-99"},
    {"1e-101 needs three digits", "D10.4", 1e-101, "0.1000-100"},
    {"three digits, positive", "E10.4", 1.5e100, "0.1500+101"},
    {"largest double", "D10.4", 1.7976931348623157e308, "0.1798+309"},
    {"smallest subnormal", "D10.4", 0x1p-1074, "0.4941-323"},
    {"negative three-digit", "D10.4", -1.5e-120, "-.1500-119"},
    {"negative three-digit keeps the zero", "D11.4", -1.5e-120, "-0.1500-119"},
    {"one digit", "E7.1", 0.96, "0.1E+01"},
};

const FieldCase kNonFiniteCases[] = {
    {"long word", "F12.4", std::numeric_limits<double>::infinity(), "    Infinity"},
    {"long word just fits", "F8.1", std::numeric_limits<double>::infinity(), "Infinity"},
    {"short word", "F7.1", std::numeric_limits<double>::infinity(), "    Inf"},
    {"short word just fits", "F3.1", std::numeric_limits<double>::infinity(), "Inf"},
    {"too narrow", "F2.0", std::numeric_limits<double>::infinity(), "**"},
    {"negative long word", "D10.4", -std::numeric_limits<double>::infinity(), " -Infinity"},
    {"negative long word just fits", "F9.1", -std::numeric_limits<double>::infinity(), "-Infinity"},
    {"negative short word", "F8.1", -std::numeric_limits<double>::infinity(), "    -Inf"},
    {"negative short just fits", "F4.0", -std::numeric_limits<double>::infinity(), "-Inf"},
    {"negative too narrow", "F3.0", -std::numeric_limits<double>::infinity(), "***"},
    {"NaN", "E13.6", std::numeric_limits<double>::quiet_NaN(), "          NaN"},
    {"NaN just fits", "F3.1", std::numeric_limits<double>::quiet_NaN(), "NaN"},
    {"NaN with its sign bit set shows no sign", "F6.1", -std::numeric_limits<double>::quiet_NaN(),
     "   NaN"},
    {"NaN too narrow", "F2.1", std::numeric_limits<double>::quiet_NaN(), "**"},
};

void checkCases(const FieldCase* begin, const FieldCase* end) {
  for (const FieldCase* c = begin; c != end; ++c) {
    EXPECT_EQ(field(c->list, value(c->x)), c->expected)
        << c->about << ": " << c->list << " of " << std::hexfloat << c->x;
  }
}

TEST(WriterFixed, RoundsTheExactBinaryValueAndLaysOutTheField) {
  checkCases(std::begin(kFixedCases), std::end(kFixedCases));
}

TEST(WriterExponent, RoundsToSignificantDigitsAndFormsTheExponent) {
  checkCases(std::begin(kExponentCases), std::end(kExponentCases));
}

TEST(WriterNonFinite, ShowsTheWordThatFitsElseAsterisks) {
  checkCases(std::begin(kNonFiniteCases), std::end(kNonFiniteCases));
}

TEST(WriterFixed, SinglePrecisionIsWidenedExactly) {
  // 0.1f is 0.100000001490116119384765625.
  EXPECT_EQ(field("F14.10", value(0.1f)), "  0.1000000015");
  EXPECT_EQ(field("F14.10", value(0.1)), "  0.1000000000");
  EXPECT_EQ(field("D13.6", value(-0.1f)), "-0.100000D+00");
  EXPECT_EQ(field("F12.4", value(0x1.8p-2f)), "      0.3750");
}

TEST(WriterFixed, DigitsBeyondTheExactExpansionAreZeros) {
  // 2^-1074 has exactly 1074 digits after the point, the last a 5 (it ends ...5625 x 10^-1074).
  const std::string f = field("F1100.1080", value(0x1p-1074));
  ASSERT_EQ(f.size(), 1100U);
  EXPECT_EQ(f.substr(0, 20), std::string(18, ' ') + "0.");
  const std::string fraction = f.substr(20);
  EXPECT_EQ(fraction.substr(0, 323), std::string(323, '0'));
  EXPECT_EQ(fraction.substr(323, 4), "4940");
  EXPECT_EQ(fraction.substr(1073, 1), "5");
  EXPECT_EQ(fraction.substr(1074), std::string(6, '0'));
  const std::string e = field("D1000.990", value(0.5));
  EXPECT_EQ(e, std::string(4, ' ') + "0.5" + std::string(989, '0') + "D+00");
}

TEST(WriterInteger, RightJustifiesOrFillsWithAsterisks) {
  struct Case {
    const char* list;
    std::int32_t v;
    const char* expected;
  };
  const Case cases[] = {
      {"I5", 100000, "*****"},
      {"I5", -9999, "-9999"},
      {"I5", -10000, "*****"},
      {"I5", 16, "   16"},
      {"I5", 0, "    0"},
      {"I1", 0, "0"},
      {"I1", -1, "*"},
      {"I11", std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {"I10", std::numeric_limits<std::int32_t>::min(), "**********"},
      {"I12", std::numeric_limits<std::int32_t>::max(), "  2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field(c.list, value(c.v)), c.expected) << c.list << " of " << c.v;
  }
}

TEST(WriterText, PadsOnTheLeftOrKeepsTheFirstCharacters) {
  EXPECT_EQ(field("A6", value(std::string_view("abc"))), "   abc");
  EXPECT_EQ(field("A2", value(std::string_view("abc"))), "ab");
  EXPECT_EQ(field("A3", value(std::string_view("abc"))), "abc");
  EXPECT_EQ(field("A3", value(std::string_view(""))), "   ");
  // A 70-character title with trailing blanks keeps them: the record is 70 characters long.
  const std::string title = "STREAM-AQUIFER TEST" + std::string(51, ' ');
  const std::string text = records("(A70)", {value(std::string_view(title))});
  EXPECT_EQ(text, title + "\n");
}

TEST(WriterField, ValueOfTheWrongKindShowsAsterisks) {
  EXPECT_EQ(records("(I5, 1X, F6.2, 1X, A3)",
                    {value(1.5), value(std::int32_t{2}), value(std::int32_t{3})}),
            "***** ****** ***\n");
}

TEST(WriterRecords, LinesOfTheInputSummary) {
  std::string text;
  rec::OutputUnit out = rec::bufferOutput(text);
  rec::writeRecords<R"f(2X, " STRESS TYPE (ISTRESS): ", 10X, I5, " (recharge/leakage)")f">(
      out, std::int32_t{1});
  rec::writeRecords<R"f(2X, " NUMBER OF STEHFEST TERMS (NS): ", 12X, I5)f">(out, std::int32_t{16});
  rec::writeRecords<R"f(2X, " HYDRAULIC CONDUCTIVITY (AK): ", 5X, D12.3, )f"
                    R"f(" (units of length per time)")f">(out, 25.0);
  EXPECT_EQ(text,
            "   STRESS TYPE (ISTRESS):               1 (recharge/leakage)\n"
            "   NUMBER OF STEHFEST TERMS (NS):                16\n"
            "   HYDRAULIC CONDUCTIVITY (AK):         0.250D+02 (units of length per time)\n");
}

TEST(WriterRecords, SlashesSkipsLiteralsAndRepeats) {
  struct Case {
    const char* about;
    const char* list;
    std::vector<rec::Value> values;
    const char* expected;
  };
  const std::int32_t one = 1;
  const std::int32_t two = 2;
  const std::int32_t three = 3;
  const Case cases[] = {
      {"a leading slash writes an empty line first", "(/, ' A')", {}, "\n A\n"},
      {"a trailing '/, /' writes two empty lines", "(' A', /, /)", {}, " A\n\n\n"},
      {"'/, /' leaves one empty line between texts", "('A', /, /, 'B')", {}, "A\n\nB\n"},
      {"slashes need no commas", "('A'//'B')", {}, "A\n\nB\n"},
      {"k slashes write k + 1 records", "(/,/,/)", {}, "\n\n\n\n"},
      {"an empty list writes one empty record", "()", {}, "\n"},
      {"nX at the end adds nothing", "('AB', 3X)", {}, "AB\n"},
      {"nX before a slash adds nothing", "('AB', 3X, /, 'C')", {}, "AB\nC\n"},
      {"skipped columns written past are blanks", "(2X, 'A', 3X, I2)", {value(one)}, "  A    1\n"},
      {"consecutive skips add up", "(1X, 2X, 'A')", {}, "   A\n"},
      {"a record may start with a blank", "(' Enter')", {}, " Enter\n"},
      {"doubled apostrophe", "('it''s')", {}, "it's\n"},
      {"doubled quote", R"(("say ""hi"""))", {}, "say \"hi\"\n"},
      {"the other quote needs no doubling", R"(('a "b" c'))", {}, "a \"b\" c\n"},
      {"blanks inside a literal stay", "('  a  ')", {}, "  a  \n"},
      {"repeat count", "(3I2)", {value(one), value(two), value(three)}, " 1 2 3\n"},
      {"repeat and slash", "(2I2/I2)", {value(one), value(two), value(three)}, " 1 2\n 3\n"},
      {"lower-case items", "(i2, f5.1)", {value(one), value(2.25)}, " 1  2.2\n"},
      {"values run out: the statement ends at the next data item",
       "(I2, ' x', I2, ' y')",
       {value(one)},
       " 1 x\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records(c.list, c.values), c.expected) << c.about << ": " << c.list;
  }
}

TEST(WriterRecords, WideRecordsAndLongSkipsAreWhole) {
  // Wider than the 64 KiB block that gathers a stream's records.
  const std::string text = records("(70000X, 'A', A3)", {value(std::string_view("xyz"))});
  ASSERT_EQ(text.size(), 70000U + 5U);
  EXPECT_EQ(text, std::string(70000, ' ') + "Axyz\n");
}

TEST(WriterBuffer, AppendsEachRecordWithALineFeed) {
  std::string text = "kept|";
  rec::OutputUnit out = rec::bufferOutput(text);
  rec::writeRecords<"(I3, /, F5.1)">(out, std::int32_t{7}, 2.5);
  rec::writeRecords<"('end')">(out);
  EXPECT_EQ(text, "kept|  7\n  2.5\nend\n");
}

TEST_F(WriterFile, FileRecordsEndWithCarriageReturnAndLineFeed) {
  const std::filesystem::path p = dir / "tide.out";
  rec::OutputUnit out;
  rec::openForWriting(out, 11, "  " + p.string() + "   ");  // the blanks are not the name's
  EXPECT_EQ(out.name, p.string());
  rec::writeRecords<"(F10.6, F12.4)">(out, 32.041667, 12.3456f);
  rec::writeRecords<"(/, 'A', 2X, /)">(out);
  rec::closeOutput(out);
  // 12.3456f is 12.345600128173828125.
  EXPECT_EQ(readFile(p), " 32.041667     12.3456\r\n\r\nA\r\n\r\n");
}

// A statement of blanks and real fields alone is laid out in one piece: the bytes of the same
// list written field by field, in a buffer (LF) and in a file (CR LF). Among them a skip at the
// end (no blanks written), values that do not fit or are not finite, and a record wider than
// the statement's block.
TEST_F(WriterFile, RealRecordsAreTheListsFieldByField) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> rows = {
      {0.0, -1.5e-300, 1e300}, {nan, -inf, 5.0 / 3.0}, {123456.0, -2.5e-5, 0.125}};
  const std::filesystem::path p = dir / "table.out";
  rec::OutputUnit file;
  rec::openForWriting(file, 11, p.string());
  std::string buffered;
  rec::OutputUnit buffer = rec::bufferOutput(buffered);
  std::string expected;
  for (const std::vector<double>& r : rows) {
    for (rec::OutputUnit* out : {&file, &buffer}) {
      rec::writeRecords<"(1X, D13.6, 2X, E11.5, 2X, F10.4, 3X)">(*out, r[0], r[1], r[2]);
      rec::writeRecords<"(F4.1, D8.2, E9.1)">(*out, r[0], r[1], r[2]);
      rec::writeRecords<"(600X, F5.1, 2X, F6.2, D9.2)">(*out, r[0], r[1], r[2]);
    }
    for (const std::string_view list : {"(1X, D13.6, 2X, E11.5, 2X, F10.4, 3X)",
                                        "(F4.1, D8.2, E9.1)", "(600X, F5.1, 2X, F6.2, D9.2)"}) {
      expected += records(list, {value(r[0]), value(r[1]), value(r[2])});
    }
  }
  rec::closeOutput(file);
  EXPECT_EQ(firstDifference(buffered, expected), "");
  std::string crlf;
  for (const char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(firstDifference(readFile(p), crlf), "");
  // The first by hand: a three-digit exponent drops its letter; 1e300 does not fit F10.4; the
  // skip at the end writes nothing.
  EXPECT_EQ(expected.substr(0, expected.find('\n') + 1),
            "  0.000000D+00  -.15000-299  **********\n");
}

TEST_F(WriterFile, OpeningTruncatesAnExistingFile) {
  const std::filesystem::path p = dir / "results.out";
  {
    std::ofstream old(p, std::ios::binary);
    old << std::string(1000, 'x');
  }
  rec::OutputUnit out;
  rec::openForWriting(out, 16, p.string());
  rec::writeRecords<"('new')">(out);
  rec::closeOutput(out);
  EXPECT_EQ(readFile(p), "new\r\n");
}

TEST_F(WriterFile, ManyRecordsCrossTheBlockBoundaryIntact) {
  const std::filesystem::path p = dir / "many.out";
  rec::OutputUnit out;
  rec::openForWriting(out, 11, p.string());
  std::string expected;
  char line[64];
  for (int k = 0; k < 20000; ++k) {
    const double t = k / 128.0;  // exact, so the expected line is plain decimal arithmetic
    rec::writeRecords<"(F10.6, I8)">(out, t, k);
    std::snprintf(line, sizeof line, "%10.6f%8d\r\n", t, k);
    expected += line;
  }
  rec::flushOutput(out);
  // Until it closes the file is a temporary beside its name; then it takes the name's place.
  EXPECT_FALSE(std::filesystem::exists(p));
  rec::closeOutput(out);
  // Compared as a whole, reported by its first difference: the file is 400 kB.
  EXPECT_EQ(firstDifference(readFile(p), expected), "");
}

// A program that ends by an I/O error report after writing part of a file (a read failing
// halfway through an input deck) leaves every record it wrote in that file.
TEST_F(WriterFile, RecordsReachTheFileWhenAReportEndsTheProgram) {
  const std::filesystem::path p = dir / "results.out";
  auto writeThenFailARead = [&p] {
    rec::OutputUnit out;
    rec::openForWriting(out, 16, p.string());
    rec::writeRecords<"('banner', /, I5)">(out, std::int32_t{42});
    rec::failIo(rec::ERR_END_OF_FILE, rec::CONSOLE_INPUT_UNIT, "stdin");
  };
  EXPECT_EXIT(writeThenFailARead(), ::testing::ExitedWithCode(24), "severe \\(24\\)");
  EXPECT_EQ(readFile(p), "banner\r\n   42\r\n");
}

TEST_F(WriterFile, AUnitGoingOutOfUseUnclosedIsClosed) {
  const std::filesystem::path p = dir / "tide.out";
  {
    rec::OutputUnit out;
    rec::openForWriting(out, 11, p.string());
    rec::writeRecords<"(F10.6, F12.4)">(out, 1.5, -2.0);
  }
  EXPECT_EQ(readFile(p), "  1.500000     -2.0000\r\n");
}

// A unit owns its file. A copy would close the file twice (once for each unit), so units
// cannot be copied; a move hands the file over, and a destructor never ends the program.
static_assert(!std::is_copy_constructible_v<rec::OutputUnit>);
static_assert(!std::is_copy_assignable_v<rec::OutputUnit>);
static_assert(std::is_nothrow_move_constructible_v<rec::OutputUnit>);
static_assert(std::is_nothrow_move_assignable_v<rec::OutputUnit>);
static_assert(std::is_nothrow_destructible_v<rec::OutputUnit>);

TEST_F(WriterFile, AMovedUnitKeepsItsFileAndItsRecords) {
  const std::filesystem::path a = dir / "a.out";
  const std::filesystem::path b = dir / "b.out";
  rec::OutputUnit first;
  rec::openForWriting(first, 11, a.string());
  rec::writeRecords<"('one')">(first);
  rec::OutputUnit second(std::move(first));
  rec::writeRecords<"('two')">(second);
  EXPECT_EQ(second.name, a.string());
  // A move onto an open unit closes that unit's file first, its records written.
  rec::OutputUnit third;
  rec::openForWriting(third, 16, b.string());
  rec::writeRecords<"('three')">(third);
  third = std::move(second);
  EXPECT_EQ(readFile(b), "three\r\n");
  rec::writeRecords<"('four')">(third);
  rec::closeOutput(third);
  EXPECT_EQ(readFile(a), "one\r\ntwo\r\nfour\r\n");
  // The units moved from hold no file: leaving the scope closes nothing twice.
}

// The hand-over at exit follows a unit to where it was moved: the records of a moved unit
// still reach its file when the program ends without closing it.
TEST_F(WriterFile, AMovedUnitLeftOpenIsWrittenAtExit) {
  const std::filesystem::path p = dir / "plot.out";
  auto moveThenExit = [&p] {
    rec::OutputUnit local;
    rec::openForWriting(local, 17, p.string());
    rec::writeRecords<"('heading')">(local);
    static rec::OutputUnit kept;
    kept = std::move(local);
    rec::writeRecords<"(I5)">(kept, std::int32_t{7});
    std::exit(0);
  };
  EXPECT_EXIT(moveThenExit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readFile(p), "heading\r\n    7\r\n");
}

// The console's records reach the standard output stream with LF when the statement returns,
// before anything else flushes it: a prompt stands on the screen while the program waits.
TEST_F(WriterFile, ConsoleRecordsEndWithLineFeedAndAreFlushedAtOnce) {
  const std::filesystem::path p = dir / "console.txt";
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  rec::writeRecords<R"f(" Enter file name for output of tide", /, " >")f">(rec::consoleOutput());
  const std::string seen = readFile(p);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(seen, " Enter file name for output of tide\n >\n");
}

// --- Failures: each runs in a child process and ends it with the I/O error report. ----------

TEST(WriterFailureDeathTest, OpenFailuresMapToTheirReports) {
  rec::OutputUnit out;
  EXPECT_EXIT(rec::openForWriting(out, 11, " /nonexistent-dir-7f3a/tide.out "),
              ::testing::ExitedWithCode(29),
              R"(severe \(29\): file not found, unit 11, file /nonexistent-dir-7f3a/tide\.out)");
  EXPECT_EXIT(rec::openForWriting(out, 16, "/etc/passwd/results.out"),
              ::testing::ExitedWithCode(29),
              R"(severe \(29\): file not found, unit 16, file /etc/passwd/results\.out)");
  EXPECT_EXIT(rec::openForWriting(out, 17, "/tmp"), ::testing::ExitedWithCode(30),
              R"(severe \(30\): open failure, unit 17, file /tmp)");
  // Not the file "/tmp/a": the whole name is the name.
  EXPECT_EXIT(rec::openForWriting(out, 11, std::string_view("/tmp/a\0b", 8)),
              ::testing::ExitedWithCode(30),
              R"(severe \(30\): open failure, unit 11, file /tmp/a)");
}

TEST_F(WriterFile, OpenWithoutPermissionReportsNine) {
  // A read-only directory stops any user but root; for root, a file the kernel refuses.
  const std::filesystem::path ro = dir / "ro";
  std::filesystem::create_directory(ro);
  std::filesystem::permissions(
      ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::string denied;
  for (const std::string& candidate : {(ro / "x.out").string(), std::string("/sys/kernel/notes")}) {
    std::FILE* probe = std::fopen(candidate.c_str(), "ab");
    if (probe == nullptr && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      denied = candidate;
      break;
    }
    if (probe != nullptr) std::fclose(probe);
  }
  if (denied.empty()) GTEST_SKIP() << "no path here refuses writing";
  rec::OutputUnit out;
  EXPECT_EXIT(rec::openForWriting(out, 16, denied), ::testing::ExitedWithCode(9),
              "severe \\(9\\): permission to access file denied, unit 16, file " + denied);
}

// /dev/full accepts the open and refuses every byte: the failure must not pass silently,
// wherever it shows.
TEST(WriterFailureDeathTest, AFullDeviceEndsTheProgramWithReport38) {
  auto writeThenClose = [] {
    rec::OutputUnit out;
    rec::openForWriting(out, 16, "/dev/full");
    rec::writeRecords<"('one record')">(out);
    rec::closeOutput(out);
    std::exit(0);
  };
  EXPECT_EXIT(writeThenClose(), ::testing::ExitedWithCode(38),
              R"(severe \(38\): error during write, unit 16, file /dev/full)");
  auto writeThenFlush = [] {
    rec::OutputUnit out;
    rec::openForWriting(out, 17, "/dev/full");
    rec::writeRecords<"('one record')">(out);
    rec::flushOutput(out);
    std::exit(0);
  };
  EXPECT_EXIT(writeThenFlush(), ::testing::ExitedWithCode(38),
              R"(severe \(38\): error during write, unit 17, file /dev/full)");
  auto writeMoreThanABlock = [] {
    rec::OutputUnit out;
    rec::openForWriting(out, 11, "/dev/full");
    for (int k = 0; k < 10000; ++k) rec::writeRecords<"(F10.6, F12.4)">(out, 1.0, 2.0);
    std::_Exit(0);  // never closed: the block handed over while writing must fail
  };
  EXPECT_EXIT(writeMoreThanABlock(), ::testing::ExitedWithCode(38),
              R"(severe \(38\): error during write, unit 11, file /dev/full)");
}

TEST(WriterFailureDeathTest, AFailureWhenUnclosedFilesAreWrittenAtExitIsReported) {
  auto writeThenExit = [] {
    static rec::OutputUnit out;
    rec::openForWriting(out, 17, "/dev/full");
    rec::writeRecords<"('plot heading')">(out);
    std::exit(0);
  };
  EXPECT_EXIT(writeThenExit(), ::testing::ExitedWithCode(38),
              R"(severe \(38\): error during write, unit 17, file /dev/full)");
}

TEST(WriterFailureDeathTest, AConsoleThatCannotBeWrittenEndsWithReport38) {
  auto promptToFullDevice = [] {
    if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(99);
    rec::writeRecords<"(' Enter the year')">(rec::consoleOutput());
    std::_Exit(0);
  };
  EXPECT_EXIT(promptToFullDevice(), ::testing::ExitedWithCode(38),
              R"(severe \(38\): error during write, unit -1, file stdout)");
}

}  // namespace

namespace {

namespace fs = std::filesystem;

bool anyTemporaryIn(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".part") return true;
  }
  return false;
}

// A file written through a symbolic link replaces the file the link reaches, with that file's
// mode, and the link stays a link; until the close, the old file is untouched. A new file gets
// 0666 less the umask.
TEST_F(WriterFile, AClosedFileTakesTheOldOnesPlaceKeepingItsModeAndTheLink) {
  const fs::path real = dir / "real.txt";
  const fs::path link = dir / "link.txt";
  std::ofstream(real, std::ios::binary) << "old\r\n";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.txt", link);
  rec::OutputUnit out;
  rec::openForWriting(out, 11, link.string());
  rec::writeRecords<"('new')">(out);
  rec::flushOutput(out);
  EXPECT_EQ(readFile(real), "old\r\n");
  EXPECT_TRUE(anyTemporaryIn(dir));
  rec::closeOutput(out);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(real), "new\r\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(anyTemporaryIn(dir));

  const mode_t was = ::umask(027);
  rec::OutputUnit fresh;
  rec::openForWriting(fresh, 11, (dir / "fresh.txt").string());
  rec::closeOutput(fresh);
  ::umask(was);
  EXPECT_EQ(fs::status(dir / "fresh.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// AllAtEnd: closed files wait for the commit; a discard leaves every old file as it was.
TEST_F(WriterFile, AllAtEndFilesReplaceTheOldOnesOnlyAtTheCommit) {
  const fs::path a = dir / "a.txt";
  const fs::path b = dir / "b.txt";
  std::ofstream(a, std::ios::binary) << "old a\r\n";
  rec::setCommitMode(rec::CommitMode::AllAtEnd);
  for (const bool commit : {false, true}) {
    rec::OutputUnit ua;
    rec::OutputUnit ub;
    rec::openForWriting(ua, 11, a.string());
    rec::openForWriting(ub, 12, b.string());
    rec::writeRecords<"('new a')">(ua);
    rec::writeRecords<"('new b')">(ub);
    rec::closeOutput(ua);
    rec::closeOutput(ub);
    EXPECT_EQ(readFile(a), "old a\r\n");
    EXPECT_FALSE(fs::exists(b));
    if (commit) {
      EXPECT_TRUE(rec::commitOutputs());
      EXPECT_EQ(readFile(a), "new a\r\n");
      EXPECT_EQ(readFile(b), "new b\r\n");
    } else {
      rec::discardOutputs();
      EXPECT_EQ(readFile(a), "old a\r\n");
      EXPECT_FALSE(fs::exists(b));
    }
    EXPECT_FALSE(anyTemporaryIn(dir));
  }
  rec::setCommitMode(rec::CommitMode::AtClose);
}

}  // namespace
