// Text fields: plain loops over the characters; the splitter allocates only when a line holds
// quotes (and then once for the line: the scratch text is reserved to its length).
#include "series/text_fields.h"

namespace series {

namespace {

// The carriage return counts as blank, so the CR of a CR LF line end disappears when the last
// field is trimmed.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Does not depend on the locale; bytes outside A to Z, those of UTF-8 letters included, pass
// unchanged.
char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The result is a view into text, valid only as long as its characters are. Text of blanks alone
// gives an empty view, as the second loop stops at first.
std::string_view trimmed(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && isBlank(text[first])) ++first;
  std::size_t end = text.size();
  while (end > first && isBlank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, std::int32_t& value) {
  // Compared by subtraction, as at + count could wrap round; the first test keeps the subtraction
  // from doing so.
  if (at > text.size() || count > text.size() - at) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // Nothing checks for overflow: up to 9 digits always fit in 32 bits.
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool splitFields(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                 std::string& scratch) {
  fields.clear();
  // Without quotes the fields are views into line itself, so line must outlive them as well as
  // scratch.
  const bool quoted = line.find('"') != std::string_view::npos;
  if (quoted) {
    scratch.clear();
    // Unquoted text is never longer than the line, so scratch does not reallocate while it grows.
    // Without this reserve, views pushed for earlier fields could be left dangling.
    scratch.reserve(line.size());
  }
  const bool blanks = delimiter == BLANKS;
  if (!quoted && !blanks) {
    // Each field up to the next delimiter, trimmed: the blanks the loop below steps over before a
    // field are those the trimming takes.
    std::size_t from = 0;
    for (;;) {
      const std::size_t to = line.find(delimiter, from);
      if (to == std::string_view::npos) {
        fields.push_back(trimmed(line.substr(from)));
        return true;
      }
      fields.push_back(trimmed(line.substr(from, to - from)));
      from = to + 1;
    }
  }
  const auto isDelimiter = [&](char c) { return blanks ? c == ' ' || c == '\t' : c == delimiter; };
  std::size_t k = 0;
  if (blanks) {
    while (k < line.size() && isBlank(line[k])) ++k;
    // A blank line has no fields here, whereas with any other delimiter an empty line gives one
    // empty field.
    if (k == line.size()) return true;
  }
  for (;;) {
    std::size_t start = k;
    while (start < line.size() && isBlank(line[start]) && !isDelimiter(line[start])) ++start;
    if (quoted && start < line.size() && line[start] == '"') {
      const std::size_t from = scratch.size();
      k = start + 1;
      for (;;) {
        if (k >= line.size()) return false;
        if (line[k] == '"') {
          if (k + 1 < line.size() && line[k + 1] == '"') {
            scratch += '"';
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        scratch += line[k++];
      }
      while (k < line.size() && isBlank(line[k]) && !isDelimiter(line[k])) ++k;
      if (blanks) {
        while (k < line.size() && isBlank(line[k])) ++k;
        fields.push_back(trimmed(std::string_view(scratch).substr(from)));
        if (k >= line.size()) return true;
        continue;
      }
      if (k < line.size() && line[k] != delimiter) return false;
      fields.push_back(trimmed(std::string_view(scratch).substr(from)));
    } else {
      k = start;
      while (k < line.size() && !isDelimiter(line[k])) ++k;
      fields.push_back(trimmed(line.substr(start, k - start)));
      if (blanks) {
        while (k < line.size() && isBlank(line[k])) ++k;
        if (k >= line.size()) return true;
        continue;
      }
    }
    if (k >= line.size()) return true;
    ++k;  // the delimiter
  }
}

}  // namespace series
