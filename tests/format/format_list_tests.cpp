// Format-list notation: items, repeat counts, slashes, literals with doubled delimiters, and
// the malformed lists that the parser refuses (at compile time for the programs' own lists).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "format/format_list.h"

namespace {

using rec::ItemKind;

// A compact picture of the parsed items, e.g. "I5 F10.5 X2 / L'ab'".
std::string picture(const rec::FormatList& f) {
  std::string s;
  for (int k = 0; k < f.count; ++k) {
    const rec::Item& it = f.items[static_cast<std::size_t>(k)];
    if (!s.empty()) s += ' ';
    switch (it.kind) {
      case ItemKind::Integer:
        s += 'I';
        s += std::to_string(it.w);
        break;
      case ItemKind::Fixed:
        s += 'F';
        s += std::to_string(it.w) + '.' + std::to_string(it.d);
        break;
      case ItemKind::DExp:
        s += 'D';
        s += std::to_string(it.w) + '.' + std::to_string(it.d);
        break;
      case ItemKind::EExp:
        s += 'E';
        s += std::to_string(it.w) + '.' + std::to_string(it.d);
        break;
      case ItemKind::Text:
        s += 'A';
        s += std::to_string(it.w);
        break;
      case ItemKind::Skip:
        s += 'X';
        s += std::to_string(it.w);
        break;
      case ItemKind::Slash:
        s += "/";
        break;
      case ItemKind::Literal:
        s += "L";
        s += it.quote;
        s += rec::literalText(f, it);
        s += it.quote;
        break;
    }
  }
  return s;
}

TEST(FormatList, ParsesItemsRepeatsSlashesAndLiterals) {
  struct Case {
    const char* list;
    const char* items;
    int dataCount;
  };
  const Case cases[] = {
      {"(I5, F10.5)", "I5 F10.5", 2},
      {"I5,F10.5", "I5 F10.5", 2},  // the parentheses are optional
      {"  ( 2I2 , I3, I4 )  ", "I2 I2 I3 I4", 4},
      {"(3D13.6)", "D13.6 D13.6 D13.6", 3},
      {"(E11.5, A40, 12X)", "E11.5 A40 X12", 2},
      {"(X, 1X)", "X1 X1", 0},
      {"(i2, f6.2, d10.4, e10.4, a6, 2x)", "I2 F6.2 D10.4 E10.4 A6 X2", 5},
      {"(/, /)", "/ /", 0},
      {"(//)", "/ /", 0},
      {"(I2/I3)", "I2 / I3", 2},
      {"(/I2)", "/ I2", 1},
      {"(I2, /, /)", "I2 / /", 1},
      {"(F6.0)", "F6.0", 1},
      {"()", "", 0},
      {"", "", 0},
      {R"(("a ""b"" c", 'it''s'))", R"(L"a ""b"" c" L'it''s')", 0},
      {R"(('say "x"'))", R"(L'say "x"')", 0},
      {"(' ', '')", "L' ' L''", 0},
      {"(2X, ' NS: ', 12X, I5)", "X2 L' NS: ' X12 I5", 1},
  };
  for (const Case& c : cases) {
    const rec::ParsedFormat f = rec::parseFormat(c.list);
    EXPECT_EQ(f.error, nullptr) << c.list << ": " << (f.error ? f.error : "");
    EXPECT_EQ(picture(f), c.items) << c.list;
    EXPECT_EQ(f.dataCount, c.dataCount) << c.list;
  }
}

TEST(FormatList, RefusesMalformedLists) {
  struct Case {
    const char* list;
    std::size_t at;  // offset of the fault
  };
  const Case cases[] = {
      {"(I5", 3},        // missing closing parenthesis
      {"I5)", 2},        // unbalanced parenthesis
      {"(I5) I3", 5},    // text after closing parenthesis
      {"(,I5)", 1},      // empty item
      {"(I5,)", 4},      // empty item
      {"(I5,,I3)", 4},   // empty item
      {"(I5 I3)", 4},    // missing comma
      {"(I5 'x')", 4},   // missing comma before a literal
      {"('abc)", 1},     // unterminated literal
      {"('it''s)", 1},   // a doubled delimiter does not close it
      {"(Q5)", 1},       // unknown item
      {"(I)", 2},        // field width expected
      {"(I0)", 3},       // field width expected
      {"(F10)", 4},      // '.d' expected
      {"(F10.)", 5},     // digit count expected
      {"(D10.0)", 5},    // an exponent form needs a digit
      {"(E10.0)", 5},    // likewise
      {"(0I5)", 1},      // bad repeat count
      {"(0X)", 1},       // bad column count
      {"(2/)", 1},       // a slash takes no repeat count
      {"(5)", 1},        // item expected after a count
      {"(I999999)", 7},  // width out of range
  };
  for (const Case& c : cases) {
    const rec::ParsedFormat f = rec::parseFormat(c.list);
    EXPECT_NE(f.error, nullptr) << c.list;
    EXPECT_EQ(f.errorAt, c.at) << c.list << ": " << (f.error ? f.error : "");
  }
}

TEST(FormatList, CapacityIsCheckedAfterRepeatsExpand) {
  EXPECT_EQ(rec::parseFormat("(128I1)").error, nullptr);
  const rec::ParsedFormat f = rec::parseFormat("(100I1, 29I1)");
  ASSERT_NE(f.error, nullptr);
  EXPECT_EQ(std::string_view(f.error), "too many items");
}

// The programs' lists are parsed while compiling: a malformed one cannot be built.
static_assert(rec::compiledFormat<"(F10.6, F12.4)">.count == 2);
static_assert(rec::compiledFormat<"(F10.6, F12.4)">.items[1].d == 4);
static_assert(rec::compiledFormat<"(2X, 'A''B', /)">.items[1].length == 4);
static_assert(rec::compiledFormat<"(I5 I3)">.error != nullptr);
static_assert(rec::compiledFormat<"(D10.0)">.error != nullptr);

}  // namespace
