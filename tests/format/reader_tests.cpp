// Record reader: fields of a format list, free-form lists, records from files and buffers, and
// the statuses a caller takes back. Expected values are the decimal values typed, rounded by the
// compiler from the same literal, or exact integers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>

#include "format/io_error.h"
#include "format/record_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr rec::ReadOptions TAKE_BACK_ALL{.takeBackErrors = true, .takeBackEnd = true};

// A sentinel that no read of the cases produces: a variable still holding it was left alone.
constexpr double UNTOUCHED = -777.0;

// ---------------------------------------------------------------------------------------------
// Iw

TEST(IntegerField, BlanksSignsAndDigits) {
  struct Case {
    const char* field;
    bool ok;
    std::int32_t value;
  };
  const Case cases[] = {
      {"     ", true, 0},   // blanks only
      {"", true, 0},        // beyond the end of the record
      {"1 2  ", true, 12},  // blanks among and after the digits are ignored
      {"  -12", true, -12},
      {"8 ", true, 8},
      {"  +  ", true, 0},  // a sign with blanks only
      {"-", true, 0},
      {"- 1 2", true, -12},  // blanks after the sign
      {"00042", true, 42},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},  // just outside the 32-bit range
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"00000000000000000007", true, 7},  // leading zeros do not overflow
      {"12A45", false, 0},                // a letter
      {"1.0", false, 0},                  // a point
      {"+-1", false, 0},                  // a second sign
      {"1-", false, 0},                   // a sign after a digit
      {"1\t2", false, 0},                 // a tab is no blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("field \"") + c.field + "\"");
    std::int32_t v = 99;
    EXPECT_EQ(rec::convertInteger(c.field, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 99);
  }
}

// ---------------------------------------------------------------------------------------------
// Fw.d

struct FixedCase {
  const char* field;
  int d;
  double value;  // the same decimal written as a literal: the compiler rounds it correctly
};

TEST(FixedField, ImpliedPointExponentsAndBlanks) {
  const FixedCase cases[] = {
      {"         1", 5, 0.00001},  // no point: the last d digits are the fraction
      {"       1.0", 5, 1.0},      // a point overrides d
      {"12345", 5, 0.12345},
      {"   100", 1, 10.0},
      {"  100.", 1, 100.0},
      {"    45", 2, 0.45},
      {"", 5, 0.0},  // beyond the end of the record
      {"          ", 5, 0.0},
      {" 1 . 5  ", 3, 1.5},  // blanks inside are ignored
      {"-1.25", 0, -1.25},
      {"+.5", 0, 0.5},
      {"1.5E3", 1, 1500.0},
      {"1.5e+3", 1, 1500.0},
      {"1.5D-3", 1, 0.0015},
      {"1.5d3", 1, 1500.0},
      {"1.5-3", 1, 0.0015},  // a sign directly followed by digits is an exponent
      {"1.5+3", 1, 1500.0},
      {"15E2", 1, 150.0},     // the implied point applies to the mantissa
      {"1.5E 3", 1, 1500.0},  // a blank inside the exponent is ignored too
      {"0.000000000000000000000000000001", 0, 1e-30},
      {"123456789012345678901234567890", 10, 12345678901234567890.1234567890},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(std::string("field \"") + c.field + "\" d=" + std::to_string(c.d));
    double v = UNTOUCHED;
    ASSERT_TRUE(rec::convertFixed(c.field, c.d, v));
    EXPECT_EQ(v, c.value);
  }
}

TEST(FixedField, SignsOfZeroAndOutOfRange) {
  double v = 1.0;
  ASSERT_TRUE(rec::convertFixed("-0.0", 2, v));
  EXPECT_TRUE(v == 0.0 && std::signbit(v));
  ASSERT_TRUE(rec::convertFixed("    ", 2, v));
  EXPECT_TRUE(v == 0.0 && !std::signbit(v));
  ASSERT_TRUE(rec::convertFixed("1E400", 0, v));  // rounds to the infinity above the range
  EXPECT_EQ(v, HUGE_VAL);
  ASSERT_TRUE(rec::convertFixed("-1E-400", 0, v));  // rounds to zero, keeping the sign
  EXPECT_TRUE(v == 0.0 && std::signbit(v));
  ASSERT_TRUE(rec::convertFixed("1E999999999999999999999", 0, v));  // a huge exponent
  EXPECT_EQ(v, HUGE_VAL);
  float f = 0.0F;
  ASSERT_TRUE(rec::convertFixed("1E39", 0, f));
  EXPECT_EQ(f, HUGE_VALF);
  ASSERT_TRUE(rec::convertFixed("1.4E-45", 0, f));  // the smallest subnormal float
  EXPECT_EQ(f, 0x1p-149F);
}

TEST(FixedField, InvalidCharacters) {
  const char* const fields[] = {"1.2.3", "12A", "1.5E", "1.5E+", "1.5-", "+-1",    "1E5E5",
                                "E5",    "1,5", "1\t5", "1.5Q3", "--1",  "1.5E3.0"};
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    double v = UNTOUCHED;
    EXPECT_FALSE(rec::convertFixed(field, 2, v));
    EXPECT_EQ(v, UNTOUCHED);
  }
}

TEST(FixedField, SinglePrecisionRoundsTheDecimalOnce) {
  // 1 + 2^-24 + 8.7e-26 lies just above the midpoint between the floats 1 and 1 + 2^-23. Rounded
  // to double first it would become the midpoint exactly and then go to even, down to 1.
  const char* field = "1.000000059604644775390625867361737988403547205962240695953369140625";
  float f = 0.0F;
  ASSERT_TRUE(rec::convertFixed(field, 0, f));
  EXPECT_EQ(f, 0x1.000002p0F);
  // The exact midpoint goes to the even neighbour.
  ASSERT_TRUE(rec::convertFixed("1.000000059604644775390625", 0, f));
  EXPECT_EQ(f, 1.0F);
}

TEST(FixedField, ManyDigitsKeepTheirPlace) {
  // 2000 digits before the point and 2000 after it: the dropped digits still count.
  std::string field(1, '1');
  field.append(1999, '0');
  field += '.';
  field.append(1999, '0');
  field += '1';
  double v = 0.0;
  ASSERT_TRUE(rec::convertFixed(field, 0, v));
  EXPECT_EQ(v, HUGE_VAL);  // 10^1999 is beyond the double range
  std::string small = "0.";
  small.append(300, '0');
  small += "123456789";
  ASSERT_TRUE(rec::convertFixed(small, 0, v));
  EXPECT_EQ(v, 0.123456789e-300);
}

// ---------------------------------------------------------------------------------------------
// Reading by a format list

TEST(FormattedRead, EachFieldTakesItsColumns) {
  {
    // (I5, F10.5) of "100 1.0": I5 holds "100 1", F10.5 holds ".0".
    rec::InputUnit in = rec::bufferInput("100 1.0");
    std::int32_t n = -1;
    double x = UNTOUCHED;
    EXPECT_EQ(rec::readRecords<"(I5, F10.5)">(in, {}, n, x), 0);
    EXPECT_EQ(n, 1001);
    EXPECT_EQ(x, 0.0);
  }
  struct DateCase {
    const char* line;
    std::int32_t a, b, c, d;
  };
  const DateCase dates[] = {
      {"08050321990", 8, 5, 32, 1990},
      {"8050321990", 80, 50, 321, 990},
      {"0805", 8, 5, 0, 0},  // fields beyond the end of the record are blanks
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.line);
    rec::InputUnit in = rec::bufferInput(c.line);
    std::int32_t a = -1, b = -1, cc = -1, d = -1;
    EXPECT_EQ(rec::readRecords<"(2I2, I3, I4)">(in, {}, a, b, cc, d), 0);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, c.c);
    EXPECT_EQ(d, c.d);
  }
}

TEST(FormattedRead, SkipColumnsAndSinglePrecision) {
  rec::InputUnit in = rec::bufferInput("xx  12.5yyy  7.25");
  float a = 0.0F;
  double b = 0.0;
  EXPECT_EQ(rec::readRecords<"(2X, F6.1, 3X, F6.2)">(in, {}, a, b), 0);
  EXPECT_EQ(a, 12.5F);
  EXPECT_EQ(b, 7.25);
}

TEST(FormattedRead, TextFields) {
  {
    char t[6];
    rec::InputUnit empty = rec::bufferInput("");
    EXPECT_EQ(rec::readRecords<"(A6)">(empty, {}, t), 0);
    EXPECT_EQ(std::string(t, 6), "      ");
    rec::InputUnit seven = rec::bufferInput("STATION");
    EXPECT_EQ(rec::readRecords<"(A6)">(seven, {}, t), 0);
    EXPECT_EQ(std::string(t, 6), "STATIO");
    rec::InputUnit odd = rec::bufferInput(std::string_view("a\0\t\"' ", 6));
    EXPECT_EQ(rec::readRecords<"(A6)">(odd, {}, t), 0);
    EXPECT_EQ(std::string(t, 6), std::string("a\0\t\"' ", 6));  // taken as they are
  }
  // w >= L takes the last L characters of the field; w < L pads the w characters.
  rec::InputUnit in = rec::bufferInput("ABCDEFGH");
  char four[4];
  char eight[8];
  EXPECT_EQ(rec::readRecords<"(A6)">(in, {}, four), 0);
  EXPECT_EQ(std::string(four, 4), "CDEF");
  EXPECT_EQ(rec::readRecords<"(A3)">(in, {}, eight), 0);
  EXPECT_EQ(std::string(eight, 8), "ABC     ");
}

TEST(FormattedRead, ConversionErrorTakenBackKeepsLaterVariables) {
  rec::InputUnit in = rec::bufferInput("   12  3A4   56");
  std::int32_t a = -1, b = -1, c = -1;
  EXPECT_EQ(rec::readRecords<"(3I5)">(in, {.takeBackErrors = true}, a, b, c), rec::ERR_CONVERSION);
  EXPECT_EQ(a, 12);  // filled before the fault
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c, -1);
  double x = UNTOUCHED;
  rec::InputUnit bad = rec::bufferInput("1.2.3");
  EXPECT_EQ(rec::readRecords<"(F10.5)">(bad, {.takeBackErrors = true}, x), rec::ERR_CONVERSION);
  EXPECT_EQ(x, UNTOUCHED);
}

// ---------------------------------------------------------------------------------------------
// Free-form reading

struct FreeCase {
  const char* line;
  double a, b, c;  // UNTOUCHED: the variable keeps its value
};

TEST(FreeForm, SeparatorsRepeatsNullsAndSlash) {
  const FreeCase cases[] = {
      {"1.5, 2.0 3E2", 1.5, 2.0, 300.0},
      {"2*1.0,5", 1.0, 1.0, 5.0},
      {"1.0,,3.0", 1.0, UNTOUCHED, 3.0},
      {"1.0 /", 1.0, UNTOUCHED, UNTOUCHED},
      {"1.0/2.0 3.0", 1.0, UNTOUCHED, UNTOUCHED},  // the slash needs no blank before it
      {",2.0,3.0", UNTOUCHED, 2.0, 3.0},           // a leading comma is a null value
      {" , , 3.0", UNTOUCHED, UNTOUCHED, 3.0},
      {"2*,7", UNTOUCHED, UNTOUCHED, 7.0},  // r* is r null values
      {"2* 7", UNTOUCHED, UNTOUCHED, 7.0},
      {"3*", UNTOUCHED, UNTOUCHED, UNTOUCHED},
      {"3*2.5", 2.5, 2.5, 2.5},
      {"5*2.5", 2.5, 2.5, 2.5},  // copies beyond the variables are not used
      {"1\t2\t\t3", 1.0, 2.0, 3.0},
      {"  1 ,  2  ,3   ", 1.0, 2.0, 3.0},
      {"1.0D2 1q1 -2.5e-1", 100.0, 10.0, -0.25},
      {"1.5-3 +4 .5", 0.0015, 4.0, 0.5},
      {"25 2.5E+01 250D-1", 25.0, 25.0, 25.0},
      {"1 2 3 4 junk", 1.0, 2.0, 3.0},  // the rest of the record is ignored
  };
  for (const FreeCase& c : cases) {
    SCOPED_TRACE(c.line);
    rec::InputUnit in = rec::bufferInput(c.line);
    double a = UNTOUCHED, b = UNTOUCHED, cc = UNTOUCHED;
    EXPECT_EQ(rec::readFreeForm(in, TAKE_BACK_ALL, a, b, cc), 0);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(cc, c.c);
  }
}

TEST(FreeForm, IntegerTargets) {
  struct Case {
    const char* line;
    int status;
    std::int32_t value;
  };
  const Case cases[] = {
      {"16.0", 0, 16},
      {"1.9", 0, 1},
      {"-2.9", 0, -2},  // truncated toward zero
      {"2.5E1", 0, 25},
      {"1-3", 0, 0},
      {"+12", 0, 12},
      {"2147483647", 0, 2147483647},
      {"-2147483648", 0, -2147483647 - 1},
      {"2147483648", rec::ERR_LIST_SYNTAX, -1},  // outside the 32-bit range
      {"-2147483649", rec::ERR_LIST_SYNTAX, -1},
      // At the 32-bit edges a real is in range when its truncation toward zero is.
      {"2147483647.9", 0, 2147483647},
      {"-2147483648.5", 0, -2147483647 - 1},
      {"-2147483648.9", 0, -2147483647 - 1},
      {"2.147483647E9", 0, 2147483647},
      {"-2.147483648E9", 0, -2147483647 - 1},
      {"2147483648.0", rec::ERR_LIST_SYNTAX, -1},
      {"-2147483649.0", rec::ERR_LIST_SYNTAX, -1},
      {"2.147483648E9", rec::ERR_LIST_SYNTAX, -1},
      {"-2.147483649E9", rec::ERR_LIST_SYNTAX, -1},
      {"1E10", rec::ERR_LIST_SYNTAX, -1},
      {"ABC", rec::ERR_LIST_SYNTAX, -1},
      {"1..2", rec::ERR_LIST_SYNTAX, -1},
      {"+-1", rec::ERR_LIST_SYNTAX, -1},
      {"12A", rec::ERR_LIST_SYNTAX, -1},
      {"1.0E", rec::ERR_LIST_SYNTAX, -1},
      {".", rec::ERR_LIST_SYNTAX, -1},
      {"-", rec::ERR_LIST_SYNTAX, -1},
      {"0*5", rec::ERR_LIST_SYNTAX, -1},  // a repeat count is positive
      {"x*5", rec::ERR_LIST_SYNTAX, -1},
      {"2*5*5", rec::ERR_LIST_SYNTAX, -1},
      {"'12'", rec::ERR_LIST_SYNTAX, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    rec::InputUnit in = rec::bufferInput(c.line);
    std::int32_t v = -1;
    EXPECT_EQ(rec::readFreeForm(in, {.takeBackErrors = true}, v), c.status);
    EXPECT_EQ(v, c.value);
  }
}

TEST(FreeForm, SinglePrecisionTarget) {
  rec::InputUnit in = rec::bufferInput("0.1 3*");
  float f = 0.0F;
  EXPECT_EQ(rec::readFreeForm(in, {}, f), 0);
  EXPECT_EQ(f, 0.1F);
}

TEST(FreeForm, BufferRunningOutIsEndOfData) {
  // An 80-character line buffer holding three values, read into four variables.
  std::string line = " 1.0 2.0 3.0";
  line.resize(80, ' ');
  rec::InputUnit in = rec::bufferInput(line);
  double a = UNTOUCHED, b = UNTOUCHED, c = UNTOUCHED, d = UNTOUCHED;
  EXPECT_EQ(rec::readFreeForm(in, TAKE_BACK_ALL, a, b, c, d), rec::END_OF_DATA);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(c, 3.0);
  EXPECT_EQ(d, UNTOUCHED);
  // A buffer is read from its first column at every read.
  double e = UNTOUCHED;
  EXPECT_EQ(rec::readFreeForm(in, TAKE_BACK_ALL, e), 0);
  EXPECT_EQ(e, 1.0);
}

// ---------------------------------------------------------------------------------------------
// Records from files

class FileRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "reader_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
  }
  void TearDown() override {
    rec::closeInput(in);
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  void openWith(const std::string& bytes) {
    const fs::path p = scratch / "deck.dat";
    std::ofstream(p, std::ios::binary) << bytes;
    rec::openForReading(in, 15, p.string());
  }

  fs::path scratch;
  rec::InputUnit in;
};

static_assert(!std::is_copy_constructible_v<rec::InputUnit>);
static_assert(!std::is_copy_assignable_v<rec::InputUnit>);
static_assert(std::is_nothrow_move_constructible_v<rec::InputUnit>);
static_assert(std::is_nothrow_move_assignable_v<rec::InputUnit>);

TEST_F(FileRecords, AMovedUnitReadsOnWhereTheOtherStopped) {
  openWith("    1\n    2\n    3\n");
  std::int32_t v = 0;
  EXPECT_EQ(rec::readRecords<"(I5)">(in, {}, v), 0);
  rec::InputUnit moved(std::move(in));
  EXPECT_EQ(rec::readRecords<"(I5)">(moved, {}, v), 0);
  EXPECT_EQ(v, 2);
  in = std::move(moved);
  EXPECT_EQ(rec::readRecords<"(I5)">(in, {}, v), 0);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(moved.stream, nullptr);  // NOLINT(bugprone-use-after-move): left closed on purpose
}

TEST_F(FileRecords, LineEndsAndLastLineWithoutLineFeed) {
  // CR LF and LF ends; a CR not just before the LF stays; a last line without an LF.
  openWith("ab\r\ncd\n\r\nx\ry\r\r\nlast");
  char t[4];
  // Of the two CRs that end "x\ry\r\r\n" only the one just before the LF goes.
  const char* const expected[] = {"ab  ", "cd  ", "    ", "x\ry\r", "last"};
  for (const char* e : expected) {
    SCOPED_TRACE(e);
    EXPECT_EQ(rec::readRecords<"(A4)">(in, TAKE_BACK_ALL, t), 0);
    EXPECT_EQ(std::string(t, 4), e);
  }
  EXPECT_EQ(rec::readRecords<"(A4)">(in, TAKE_BACK_ALL, t), rec::END_OF_DATA);
}

TEST_F(FileRecords, EveryReadStartsANewRecord) {
  openWith("   12   34\n   56\n");
  std::int32_t a = 0, b = 0;
  EXPECT_EQ(rec::readRecords<"(I5)">(in, {}, a), 0);
  EXPECT_EQ(rec::readRecords<"(I5)">(in, {}, b), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 56);  // the 34 left on the first line is not carried over
}

TEST_F(FileRecords, LongLinesKeepOnlyTheColumnsRead) {
  std::string big(5 * 1024 * 1024, 'x');
  big[0] = '7';
  big[big.size() - 1] = 'z';
  openWith(big + "\r\n" + std::string("a\0b", 3) + "\n" + big + "\nshor" +
           std::string(100000, ' ') + "\nshort\n");
  std::int32_t v = 0;
  EXPECT_EQ(rec::readRecords<"(I1)">(in, {}, v), 0);
  EXPECT_EQ(v, 7);
  // Of 5 MB, the column read and the rest of the first 80, to show what was typed.
  EXPECT_EQ(in.record, big.substr(0, rec::MIN_KEPT_COLUMNS));
  EXPECT_TRUE(in.beyondRead);
  char t[4];
  EXPECT_EQ(rec::readRecords<"(A4)">(in, {}, t), 0);
  EXPECT_EQ(std::string(t, 4), std::string("a\0b ", 4));
  EXPECT_FALSE(in.beyondRead);
  EXPECT_EQ(rec::readRecords<"(I1)">(in, {}, v), 0);
  EXPECT_LT(in.record.capacity(), std::size_t{1024});  // the storage never held the line
  // Blanks after the columns read are nothing beyond them; a letter is.
  EXPECT_EQ(rec::readRecords<"(A4)">(in, {}, t), 0);
  EXPECT_EQ(std::string(t, 4), "shor");
  EXPECT_FALSE(in.beyondRead);
  EXPECT_EQ(rec::readRecords<"(A4)">(in, {}, t), 0);
  EXPECT_EQ(std::string(t, 4), "shor");
  EXPECT_TRUE(in.beyondRead);
}

TEST_F(FileRecords, LineLengthsAroundTheColumnsRead) {
  // Lines of lengths around the 80 columns of (A80), with LF, with CR LF (the CR in column 81
  // is the line end's, not text beyond) and last lines without a line feed; a NUL is text.
  const std::size_t lengths[] = {0, 1, 79, 80, 81, 82, 4095, 4096, 4097};
  for (const char* end : {"\n", "\r\n", ""}) {
    for (std::size_t n : lengths) {
      SCOPED_TRACE(std::to_string(n) + (end[0] == '\0' ? " at the end" : " with a line end"));
      std::string text;
      for (std::size_t k = 0; k < n; ++k) text += static_cast<char>('a' + k % 26);
      if (n > 80) text[80] = '\0';
      const std::string content = end[0] == '\0' ? "first\n" + text : text + end + "next\n";
      if (content == "first\n") continue;  // no last line at all
      rec::closeInput(in);
      openWith(content);
      char t[80];
      if (end[0] == '\0') {
        EXPECT_EQ(rec::readRecords<"(A80)">(in, {}, t), 0);  // the first line
      }
      EXPECT_EQ(rec::readRecords<"(A80)">(in, {}, t), 0);
      std::string want = text.substr(0, 80);
      want.resize(80, ' ');
      EXPECT_EQ(std::string(t, 80), want);
      EXPECT_EQ(in.beyondRead, n > 80);
      const int next = rec::readRecords<"(A80)">(in, TAKE_BACK_ALL, t);
      if (end[0] == '\0') {
        EXPECT_EQ(next, rec::END_OF_DATA);
      } else {
        EXPECT_EQ(std::string(t, 4), "next");
      }
    }
  }
  // A CR in column 81 that no LF follows is text beyond the columns read.
  rec::closeInput(in);
  openWith(std::string(80, 'x') + "\ry\n");
  char t[80];
  EXPECT_EQ(rec::readRecords<"(A80)">(in, {}, t), 0);
  EXPECT_TRUE(in.beyondRead);
}

TEST_F(FileRecords, ABoundedReadRefusesALongerLineAtOnce) {
  // A line of exactly the bound is read (CR LF not counted); one character more is refused,
  // the targets untouched, and an unbounded read of the same line passes it over.
  constexpr std::size_t BOUND = 65536;
  const rec::ReadOptions bounded{.lineBound = BOUND};
  std::string fits(BOUND, 'x');
  fits.front() = '7';
  openWith(fits + "\r\n" + fits + "\n" + fits + "y\n");
  std::int32_t v = 0;
  EXPECT_EQ(rec::readRecords<"(I1)">(in, bounded, v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(rec::readRecords<"(I1)">(in, bounded, v), 0);
  v = 0;
  EXPECT_EQ(rec::readRecords<"(I1)">(in, bounded, v), rec::LINE_TOO_LONG);
  EXPECT_EQ(v, 0);
  rec::closeInput(in);
  openWith(fits + "y\n    8\n");
  EXPECT_EQ(rec::readRecords<"(I1)">(in, {}, v), 0);
  EXPECT_EQ(rec::readRecords<"(I5)">(in, {}, v), 0);
  EXPECT_EQ(v, 8);
}

TEST_F(FileRecords, FreeFormPassesOverBlankRecords) {
  openWith("  1.0\r\n\r\n   \t \n 2.0,\n  , 4.0 ignored\n 5\n");
  double a = UNTOUCHED, b = UNTOUCHED, c = UNTOUCHED, d = UNTOUCHED;
  EXPECT_EQ(rec::readFreeForm(in, {}, a, b, c, d), 0);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, 2.0);
  EXPECT_EQ(c, UNTOUCHED);  // the comma after 2.0 and the comma opening the next line
  EXPECT_EQ(d, 4.0);
  std::int32_t n = 0;
  EXPECT_EQ(rec::readFreeForm(in, {}, n), 0);  // the next read takes the next line
  EXPECT_EQ(n, 5);
  EXPECT_EQ(rec::readFreeForm(in, TAKE_BACK_ALL, n), rec::END_OF_DATA);
}

TEST_F(FileRecords, FreeFormFromAStreamKeepsOneValueOnly) {
  // 3 MB of blanks before the value and 5 MB of text after it; then a value of MAX_LIST_VALUE
  // characters (leading zeros) and one a character longer, a syntax error that passes over its
  // line.
  const std::string longest = std::string(rec::MAX_LIST_VALUE - 1, '0') + "3";
  openWith(std::string(3000000, ' ') + "42 " + std::string(5000000, 'x') + "\n" + longest + "\n0" +
           longest + " 8\n9\n");
  std::int32_t n = 0;
  EXPECT_EQ(rec::readFreeForm(in, {}, n), 0);
  EXPECT_EQ(n, 42);
  EXPECT_LE(in.record.capacity(), 2 * rec::MAX_LIST_VALUE);
  EXPECT_EQ(rec::readFreeForm(in, {}, n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rec::readFreeForm(in, TAKE_BACK_ALL, n), rec::ERR_LIST_SYNTAX);
  EXPECT_EQ(rec::readFreeForm(in, {}, n), 0);
  EXPECT_EQ(n, 9);
}

TEST(ReadFailure, ANonEndFailureIsError39) {
  // /proc/self/mem opens, but reading its first page fails with EIO: not the end of the data.
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem on this machine";
  rec::InputUnit in;
  rec::openForReading(in, 15, "/proc/self/mem");
  char t[80];
  EXPECT_EQ(rec::readRecords<"(A80)">(in, TAKE_BACK_ALL, t), rec::ERR_READ);
  double x = 0.0;
  EXPECT_EQ(rec::readFreeForm(in, TAKE_BACK_ALL, x), rec::ERR_READ);
  rec::closeInput(in);
}

}  // namespace
