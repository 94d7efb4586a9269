// Owns the format-list notation (Iw, Fw.d, Dw.d, Ew.d, Aw, nX, /, literals, repeat counts).
// Parsed at compile time by the writer's and reader's statement forms; at run time by tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rec {

enum class ItemKind : std::uint8_t {
  Integer,  // Iw
  Fixed,    // Fw.d
  DExp,     // Dw.d
  EExp,     // Ew.d
  Text,     // Aw
  Skip,     // nX
  Slash,    // /
  Literal,  // "text" or 'text'
};

constexpr bool isDataItem(ItemKind k) {
  return k <= ItemKind::Text;
}

// Twenty bytes, and no pointer: the items of every statement's list are constants of the
// program that need no relocation when it starts, so that only the pages a run reads are ever
// touched.
struct Item {
  ItemKind kind = ItemKind::Slash;
  char quote = '"';          // Literal: its delimiter; a doubled delimiter stands for one
  int w = 0;                 // field width (Iw, Fw.d, Dw.d, Ew.d, Aw) or column count (nX)
  int d = 0;                 // digits (Fw.d, Dw.d, Ew.d)
  std::uint32_t begin = 0;   // Literal: offset of its first character in the list's text
  std::uint32_t length = 0;  // Literal: number of characters before undoubling of the quote
};

// The largest list either program uses is the banner box of the results file (47 items); the
// capacity leaves room and is checked when a list is parsed.
inline constexpr int MAX_FORMAT_ITEMS = 128;

// A list as parsed, with room for the largest.
struct ParsedFormat {
  std::string_view text;  // the list as written; literals point into it
  std::array<Item, MAX_FORMAT_ITEMS> items{};
  int count = 0;                // items after repeat counts are expanded
  int dataCount = 0;            // data items among them
  const char* error = nullptr;  // null when the list is well formed
  std::size_t errorAt = 0;      // offset in text of the fault
};

// A list as the readers and writers take it: its items where they are kept, as many as it has.
// The program's lists (compiledFormat) keep theirs in constant arrays of their own length; a
// list parsed at run time is viewed where it lies, and must outlive the view.
struct FormatList {
  std::string_view text;
  const Item* items = nullptr;
  int count = 0;
  int dataCount = 0;
  const char* error = nullptr;
  std::size_t errorAt = 0;

  constexpr FormatList() = default;
  constexpr FormatList(std::string_view listText, const Item* listItems, int itemCount,
                       int dataItems)
      : text(listText), items(listItems), count(itemCount), dataCount(dataItems) {}
  // NOLINTNEXTLINE(google-explicit-constructor): a parsed list is passed where a list is taken
  constexpr FormatList(const ParsedFormat& p)
      : text(p.text),
        items(p.items.data()),
        count(p.count),
        dataCount(p.dataCount),
        error(p.error),
        errorAt(p.errorAt) {}
  FormatList(const ParsedFormat&&) = delete;  // a view of a temporary would dangle
};

namespace detail {

constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

constexpr void skipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

constexpr bool readNumber(std::string_view s, std::size_t& i, int& n) {
  if (i >= s.size() || !isDigit(s[i])) return false;
  n = 0;
  while (i < s.size() && isDigit(s[i])) {
    n = n * 10 + (s[i] - '0');
    if (n > 100000) return false;
    ++i;
  }
  return true;
}

}  // namespace detail

// Parses a comma-separated item list, optionally inside one pair of parentheses. A slash
// needs no comma around it ("/, /" and "//" are both two slashes).
constexpr ParsedFormat parseFormat(std::string_view s) {
  ParsedFormat f;
  f.text = s;
  std::size_t i = 0;
  auto fail = [&f](const char* why, std::size_t at) {
    if (f.error == nullptr) {
      f.error = why;
      f.errorAt = at;
    }
  };
  auto push = [&f, &fail](const Item& it, std::size_t at) {
    if (f.count >= MAX_FORMAT_ITEMS) {
      fail("too many items", at);
      return;
    }
    f.items[static_cast<std::size_t>(f.count++)] = it;
    if (isDataItem(it.kind)) ++f.dataCount;
  };
  detail::skipBlanks(s, i);
  bool paren = false;
  if (i < s.size() && s[i] == '(') {
    paren = true;
    ++i;
  }
  // What came last: an item wants a comma or a slash next; after a slash a comma is optional.
  enum class Prev { Start, Item, Comma, Slash } prev = Prev::Start;
  while (f.error == nullptr) {
    detail::skipBlanks(s, i);
    if (i >= s.size()) {
      if (paren) fail("missing closing parenthesis", i);
      if (prev == Prev::Comma) fail("empty item", i);
      break;
    }
    const char c = s[i];
    if (c == ')') {
      if (!paren) fail("unbalanced parenthesis", i);
      if (prev == Prev::Comma) fail("empty item", i);
      ++i;
      detail::skipBlanks(s, i);
      if (i != s.size()) fail("text after closing parenthesis", i);
      break;
    }
    if (c == ',') {
      if (prev == Prev::Start || prev == Prev::Comma) fail("empty item", i);
      prev = Prev::Comma;
      ++i;
      continue;
    }
    if (c == '/') {
      push(Item{ItemKind::Slash}, i);
      prev = Prev::Slash;
      ++i;
      continue;
    }
    if (prev == Prev::Item) {
      fail("missing comma", i);
      break;
    }
    const std::size_t at = i;
    if (c == '"' || c == '\'') {
      Item it{ItemKind::Literal};
      it.quote = c;
      ++i;
      it.begin = static_cast<std::uint32_t>(i);
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {
            i += 2;
            continue;
          }
          closed = true;
          break;
        }
        ++i;
      }
      if (!closed) {
        fail("unterminated literal", at);
        break;
      }
      it.length = static_cast<std::uint32_t>(i - it.begin);
      ++i;
      push(it, at);
      prev = Prev::Item;
      continue;
    }
    int repeat = 1;
    bool hasRepeat = detail::readNumber(s, i, repeat);
    if (i >= s.size()) {
      fail("item expected", at);
      break;
    }
    const char letter = detail::upper(s[i]);
    ++i;
    Item it;
    if (letter == 'X') {
      it.kind = ItemKind::Skip;
      it.w = hasRepeat ? repeat : 1;
      if (it.w < 1) fail("bad column count", at);
      push(it, at);
      prev = Prev::Item;
      continue;
    }
    if (hasRepeat && repeat < 1) {
      fail("bad repeat count", at);
      break;
    }
    switch (letter) {
      case 'I':
        it.kind = ItemKind::Integer;
        break;
      case 'F':
        it.kind = ItemKind::Fixed;
        break;
      case 'D':
        it.kind = ItemKind::DExp;
        break;
      case 'E':
        it.kind = ItemKind::EExp;
        break;
      case 'A':
        it.kind = ItemKind::Text;
        break;
      default:
        fail("unknown item", at);
        break;
    }
    if (f.error != nullptr) break;
    if (!detail::readNumber(s, i, it.w) || it.w < 1) {
      fail("field width expected", i);
      break;
    }
    const bool real =
        it.kind == ItemKind::Fixed || it.kind == ItemKind::DExp || it.kind == ItemKind::EExp;
    if (real) {
      if (i >= s.size() || s[i] != '.') {
        fail("'.d' expected", i);
        break;
      }
      ++i;
      if (!detail::readNumber(s, i, it.d)) {
        fail("digit count expected", i);
        break;
      }
      // An exponent form shows d significant digits: it needs at least one.
      if (it.kind != ItemKind::Fixed && it.d < 1) {
        fail("digit count expected", i - 1);
        break;
      }
    }
    for (int r = 0; r < repeat; ++r) push(it, at);
    prev = Prev::Item;
  }
  return f;
}

// The characters of a literal item, with doubled delimiters still doubled; the writer
// undoubles them while copying.
constexpr std::string_view literalText(const FormatList& f, const Item& it) {
  return f.text.substr(it.begin, it.length);
}

// A string literal usable as a template argument, so that a program's format lists are parsed
// and checked against the values of each statement at compile time.
template <std::size_t N>
struct FixedString {
  char chars[N]{};
  consteval FixedString(const char (&s)[N]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t k = 0; k < N; ++k) chars[k] = s[k];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

namespace detail {

template <FixedString S>
inline constexpr ParsedFormat parsedFormat = parseFormat(S.view());

// The first N items of a parsed list (at least one array element, so that every list has
// storage of its own).
template <std::size_t N>
constexpr std::array<Item, N> firstItems(const ParsedFormat& p) {
  std::array<Item, N> items{};
  for (std::size_t k = 0; k < N && k < static_cast<std::size_t>(p.count); ++k) {
    items[k] = p.items[k];
  }
  return items;
}

template <FixedString S>
inline constexpr std::size_t itemStorage = parsedFormat<S>.count == 0
                                               ? 1
                                               : static_cast<std::size_t>(parsedFormat<S>.count);

template <FixedString S>
inline constexpr std::array<Item, itemStorage<S>> compiledItems =
    firstItems<itemStorage<S>>(parsedFormat<S>);

}  // namespace detail

// A program's list, parsed at compile time. A malformed one keeps its fault (error and
// errorAt) for the statement forms' checks to report.
template <FixedString S>
inline constexpr FormatList compiledFormat = [] {
  constexpr const ParsedFormat& p = detail::parsedFormat<S>;
  FormatList list(S.view(), detail::compiledItems<S>.data(), p.count, p.dataCount);
  list.error = p.error;
  list.errorAt = p.errorAt;
  return list;
}();

}  // namespace rec
