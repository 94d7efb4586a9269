// The text fields of tables read line by line: trimming, fixed-width digits, and the splitting of
// a line into fields at a delimiter with quoting as spreadsheets write it. Called by the observed
// series' reader, the stations table and the calendar times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace series {

// The longest line that the tables read line by line (observed series, stations tables) take:
// far more than any row's fields and a file name of PATH_MAX. A longer one (a file that is no
// text, /dev/zero) is refused as soon as it is met, never held whole.
constexpr std::size_t MAX_LINE = 65536;

// The text without the blanks, tabs and carriage returns at either end.
std::string_view trimmed(std::string_view text);

// The `count` decimal digits at `at` as a number; false (value unspecified) where the text is
// shorter or any of them is not a digit.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, std::int32_t& value);

// ASCII letters compared without regard to case.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The delimiter ' ' stands for runs of blanks and tabs (leading and trailing ones ignored).
constexpr char BLANKS = ' ';

// Splits one line (without its line end) into fields at `delimiter`, each trimmed. A field that
// starts with a double quote runs to the closing quote, delimiters inside it included, and a
// doubled quote inside stands for one; such a field's text is kept in `scratch`, which the views
// point into until the next call. False for a quote left open or text after a closing quote.
bool splitFields(std::string_view line, char delimiter, std::vector<std::string_view>& fields,
                 std::string& scratch);

}  // namespace series
