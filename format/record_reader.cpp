// Record reader: fetches records from the console, a file or a text buffer and converts the
// fields of a format list or the values of a free-form list.
#include "format/record_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>

#include "format/open_reason.h"

namespace rec {

namespace {

// ---------------------------------------------------------------------------------------------
// Records

bool isBlank(char c) {
  return c == ' ';
}

// Characters of a record as a read meets them: from a buffer's one record, or one at a time
// from a console or a file, whose line is never kept whole (a line without a line feed may be
// endless: standard input from /dev/zero).
constexpr int RECORD_END = -1;

struct CharSource {
  InputUnit& in;
  bool stream = false;    // a console or a file; else the buffer
  std::size_t pos = 0;    // buffer: the column of the next character
  int next = RECORD_END;  // stream: the next character of the record, or RECORD_END
  bool ended = false;     // stream: the data has ended
  bool failed = false;    // stream: a read failed for another reason than the end
};

CharSource sourceOf(InputUnit& in) {
  return CharSource{in, in.stream != nullptr || in.console};
}

// The next character of a stream's record, or RECORD_END at its line feed (one carriage return
// just before it is not part of the record) and at the end of the data.
int streamChar(CharSource& s) {
  std::FILE* f = s.in.stream;
  const int c = getc_unlocked(f);
  if (c == '\n') return RECORD_END;
  if (c == EOF) {
    s.ended = true;
    s.failed = std::ferror(f) != 0;
    return RECORD_END;
  }
  if (c == '\r') {
    const int after = getc_unlocked(f);
    if (after == '\n') return RECORD_END;
    if (after != EOF) {
      (void)ungetc(after, f);
    } else {
      s.ended = true;
      s.failed = std::ferror(f) != 0;
    }
  }
  return c;
}

// Begins the next record of a stream. Returns false when there is none: the data has ended,
// or the read failed. A last line without a line feed is a record too.
bool startRecord(CharSource& s) {
  if (s.in.stream == nullptr || s.ended) return false;
  if (s.in.console) flushConsoleOutput();
  std::FILE* f = s.in.stream;
  const int c = getc_unlocked(f);
  if (c == EOF) {
    s.ended = true;
    s.failed = std::ferror(f) != 0;
    return false;
  }
  (void)ungetc(c, f);
  s.next = streamChar(s);
  return true;
}

int peekChar(const CharSource& s) {
  if (s.stream) return s.next;
  const std::string_view r = s.in.buffer;
  return s.pos < r.size() ? static_cast<unsigned char>(r[s.pos]) : RECORD_END;
}

void advanceChar(CharSource& s) {
  if (!s.stream) {
    ++s.pos;
  } else if (s.next != RECORD_END) {
    s.next = streamChar(s);
  }
}

// Passes over the rest of a stream's record, so that the next read begins with a new one.
void skipRecord(CharSource& s) {
  while (s.stream && s.next != RECORD_END) s.next = streamChar(s);
}

// The status of a stream that gave no record: its end, or a failing read.
int noRecordStatus(const CharSource& s) {
  return s.failed ? ERR_READ : ERR_END_OF_FILE;
}

// Reads the next line of a console or file source into in.record, keeping only its first
// `columns` characters (at least MIN_KEPT_COLUMNS of a longer line); in.beyondRead notes
// anything but blanks after the first `columns`. Returns 0, or the status of a source that gave
// no line (24, or 39 for a failing read), or LINE_TOO_LONG as soon as the line has more than
// `bound` characters (0: no bound), the rest left unread.
int fetchLine(InputUnit& in, std::size_t columns, std::size_t bound) {
  std::string& r = in.record;
  r.clear();
  CharSource s = sourceOf(in);
  if (!startRecord(s)) return noRecordStatus(s);
  const std::size_t kept = std::max(columns, MIN_KEPT_COLUMNS);
  r.resize(kept);
  std::size_t length = 0;
  std::size_t seen = 0;  // the line's characters so far, kept or not
  // The characters of streamChar, read here in the loop: a line feed or the end of the data
  // ends the record, a carriage return goes through streamChar (it ends the record only
  // before a line feed).
  std::FILE* f = in.stream;
  for (int c = s.next; c != RECORD_END;) {
    if (bound != 0 && ++seen > bound) {
      r.resize(length);
      return LINE_TOO_LONG;
    }
    if (length < kept) r[length] = static_cast<char>(c);
    if (length >= columns && c != ' ') in.beyondRead = true;
    if (length < kept) ++length;
    c = getc_unlocked(f);
    if (c == '\n') break;
    if (c == EOF) {
      s.ended = true;
      s.failed = std::ferror(f) != 0;
      break;
    }
    if (c == '\r') {
      (void)ungetc(c, f);
      c = streamChar(s);
    }
  }
  r.resize(length);
  return s.failed ? ERR_READ : 0;
}

// The columns a format list reads from a record: as far as its fields and skips reach, up to
// its count-th data item (over all its records, where the list has slashes).
std::size_t columnsRead(const FormatList& list, int count) {
  std::size_t widest = 0;
  std::size_t pos = 0;
  int filled = 0;
  for (int k = 0; k < list.count && filled < count; ++k) {
    const Item& item = list.items[static_cast<std::size_t>(k)];
    if (isDataItem(item.kind)) {
      pos += static_cast<std::size_t>(item.w);
      ++filled;
    } else if (item.kind == ItemKind::Skip) {
      pos += static_cast<std::size_t>(item.w);
    } else if (item.kind == ItemKind::Slash) {
      widest = std::max(widest, pos);
      pos = 0;
    }
  }
  return std::max(widest, pos);
}

bool blankFrom(std::string_view record, std::size_t column) {
  for (std::size_t k = column; k < record.size(); ++k) {
    if (!isBlank(record[k])) return false;
  }
  return true;
}

// The name a failure message gives for a source and the kind of read.
std::string_view reportName(const InputUnit& in, bool freeForm) {
  if (in.stream == nullptr && !in.console) return freeForm ? LIST_READ_NAME : FORMATTED_READ_NAME;
  return in.name;
}

// Settles a failed read: the status the caller takes back, or the I/O error report.
int failRead(const InputUnit& in, bool freeForm, int number, const ReadOptions& options) {
  if (number == ERR_END_OF_FILE) {
    if (options.takeBackEnd) return END_OF_DATA;
  } else if (options.takeBackErrors) {
    return number;
  }
  failIo(number, in.unit, reportName(in, freeForm));
}

// ---------------------------------------------------------------------------------------------
// Decimal numbers

// Significant digits kept of a decimal number. A value halfway between two doubles has at most
// 767 significant digits, so the first 780 digits and one nonzero digit standing for all the
// dropped ones round exactly as the full string does.
constexpr int MAX_KEPT_DIGITS = 780;

// Exponents beyond this overflow or underflow any target; clamping keeps the arithmetic small.
constexpr long long EXPONENT_CLAMP = 99999;

// Integers of up to 15 digits and the powers of ten to 10^22 are exact doubles.
constexpr int MAX_EXACT_DIGITS = 15;
constexpr int MAX_EXACT_TEN = 22;
constexpr double EXACT_TENS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal number as it was typed: value = (-1)^negative * digits * 10^exponent.
struct DecimalNumber {
  bool negative = false;
  bool hasPoint = false;
  bool hasExponent = false;
  bool anyDigit = false;  // at least one mantissa digit, zero or not
  int count = 0;          // significant digits kept in `digits`
  long long exponent = 0;
  char digits[MAX_KEPT_DIGITS + 1];
};

// Scans a number: optional sign, digits with at most one point, optional exponent ("E", "D" and,
// with allowQ, "Q" in either case, then an optionally signed integer; or a sign directly
// followed by digits). Blanks are passed over anywhere (a fixed field ignores them; a free-form
// value holds none). Returns false on any other character or a form left incomplete.
bool scanDecimal(std::string_view s, bool allowQ, DecimalNumber& n) {
  n.negative = false;
  n.hasPoint = false;
  n.hasExponent = false;
  n.anyDigit = false;
  n.count = 0;
  n.exponent = 0;
  bool signSeen = false;
  bool sticky = false;
  bool exponentFollows = false;
  std::size_t i = 0;
  const std::size_t size = s.size();
  // Mantissa.
  for (; i < size && !exponentFollows; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      n.anyDigit = true;
      if (n.count == 0 && c == '0') {
        if (n.hasPoint) --n.exponent;  // a leading zero after the point only scales
      } else if (n.count < MAX_KEPT_DIGITS) {
        n.digits[n.count++] = c;
        if (n.hasPoint) --n.exponent;
      } else {
        if (c != '0') sticky = true;
        if (!n.hasPoint) ++n.exponent;  // a dropped integer digit still counts its place
      }
    } else if (c == '.') {
      if (n.hasPoint) return false;
      n.hasPoint = true;
    } else if (c == '+' || c == '-') {
      if (n.anyDigit) {
        exponentFollows = true;  // "1.5-3": the sign starts the exponent
        --i;                     // and is read as the exponent's sign
      } else if (!n.hasPoint && !signSeen) {
        signSeen = true;
        n.negative = c == '-';
      } else {
        return false;
      }
    } else if (isBlank(c)) {
      continue;
    } else {
      const char u = static_cast<char>(c & ~0x20);
      if (!(u == 'E' || u == 'D' || (allowQ && u == 'Q')) || !n.anyDigit) return false;
      exponentFollows = true;
    }
  }
  if (exponentFollows) {
    // Exponent: an optional sign, then at least one digit.
    n.hasExponent = true;
    bool expNegative = false;
    bool expSign = false;
    bool expDigit = false;
    long long e = 0;
    for (; i < size; ++i) {
      const char c = s[i];
      if (c >= '0' && c <= '9') {
        expDigit = true;
        if (e < EXPONENT_CLAMP) e = e * 10 + (c - '0');
      } else if ((c == '+' || c == '-') && !expSign && !expDigit) {
        expSign = true;
        expNegative = c == '-';
      } else if (!isBlank(c)) {
        return false;
      }
    }
    if (!expDigit) return false;
    n.exponent += expNegative ? -e : e;
  }
  if (sticky) {
    n.digits[n.count++] = '1';
    --n.exponent;
  }
  return true;
}

// Rounds a scanned decimal number to the nearest value of T (float or double). The digit
// string goes straight to from_chars of the target type: a float is never rounded through a
// double first, which could round twice.
template <class T>
void toBinary(const DecimalNumber& n, T& v) {
  if (n.count == 0) {
    v = n.negative ? -T(0) : T(0);
    return;
  }
  if constexpr (std::is_same_v<T, double>) {
    // The decks' numbers: at most 15 digits and a power of ten to 22. The digits' integer and
    // the power are then both exact doubles, so one multiplication or division rounds the
    // value once, to nearest, as from_chars does with the whole text.
    if (n.count <= MAX_EXACT_DIGITS && n.exponent >= -MAX_EXACT_TEN &&
        n.exponent <= MAX_EXACT_TEN) {
      std::uint64_t whole = 0;
      for (int i = 0; i < n.count; ++i)
        whole = whole * 10 + static_cast<unsigned>(n.digits[i] - '0');
      const auto w = static_cast<double>(whole);
      const double r = n.exponent < 0 ? w / EXACT_TENS[-n.exponent] : w * EXACT_TENS[n.exponent];
      v = n.negative ? -r : r;
      return;
    }
  }
  long long e = n.exponent;
  if (e > EXPONENT_CLAMP) e = EXPONENT_CLAMP;
  if (e < -EXPONENT_CLAMP) e = -EXPONENT_CLAMP;
  // sign, digits, 'e', exponent sign and up to six digits
  char text[1 + MAX_KEPT_DIGITS + 1 + 1 + 1 + 8];
  char* p = text;
  if (n.negative) *p++ = '-';
  std::memcpy(p, n.digits, static_cast<std::size_t>(n.count));
  p += n.count;
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, e).ptr;
  T result{};
  const std::from_chars_result r = std::from_chars(text, p, result);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of T: rounds to an infinity above it, to zero below it.
    const bool overflow = e + n.count > 0;
    result = overflow ? std::numeric_limits<T>::infinity() : T(0);
    if (n.negative) result = -result;
  }
  v = result;
}

// ---------------------------------------------------------------------------------------------
// Fields of a format list

// The text of one Aw field into a text of length L: w >= L takes the last L characters of the
// field, w < L the w characters followed by blanks. Columns beyond the record are blanks.
void convertText(std::string_view record, std::size_t begin, std::size_t w, char* text,
                 std::size_t length) {
  std::size_t from = begin;
  std::size_t n = w;
  if (w >= length) {
    from = begin + (w - length);
    n = length;
  }
  // The record's characters in [from, from + n), then blanks.
  const std::size_t inside = from < record.size() ? std::min(n, record.size() - from) : 0;
  if (inside > 0) std::memcpy(text, record.data() + from, inside);
  std::memset(text + inside, ' ', length - inside);
}

// The part of the record that a field [begin, begin + w) covers; columns beyond the end are
// blanks, and a numeric field ignores blanks, so the part inside the record stands for it.
std::string_view fieldOf(std::string_view record, std::size_t begin, std::size_t w) {
  if (begin >= record.size()) return {};
  return record.substr(begin, w);
}

// Fills one target from its field. Returns 0 or the error number.
int convertField(const Item& item, std::string_view record, std::size_t begin, const Target& t) {
  const std::size_t w = static_cast<std::size_t>(item.w);
  switch (item.kind) {
    case ItemKind::Integer: {
      if (t.kind != Target::Kind::Integer) return ERR_CONVERSION;
      std::int32_t v = 0;
      if (!convertInteger(fieldOf(record, begin, w), v)) return ERR_CONVERSION;
      *static_cast<std::int32_t*>(t.address) = v;
      return 0;
    }
    case ItemKind::Fixed:
    case ItemKind::DExp:
    case ItemKind::EExp: {
      // On input D and E fields read exactly as F fields do.
      const std::string_view field = fieldOf(record, begin, w);
      if (t.kind == Target::Kind::Single) {
        float v = 0.0F;
        if (!convertFixed(field, item.d, v)) return ERR_CONVERSION;
        *static_cast<float*>(t.address) = v;
        return 0;
      }
      if (t.kind == Target::Kind::Double) {
        double v = 0.0;
        if (!convertFixed(field, item.d, v)) return ERR_CONVERSION;
        *static_cast<double*>(t.address) = v;
        return 0;
      }
      return ERR_CONVERSION;
    }
    case ItemKind::Text:
      if (t.kind != Target::Kind::Text) return ERR_CONVERSION;
      convertText(record, begin, w, static_cast<char*>(t.address), t.length);
      return 0;
    default:
      return 0;
  }
}

template <class T>
bool convertFixedTo(std::string_view field, int d, T& v) {
  DecimalNumber n;
  if (!scanDecimal(field, false, n)) return false;
  // A mantissa written without a point takes the field's implied point: its last d digits are
  // the fraction ("1" in F10.5 is 0.00001).
  if (!n.hasPoint) n.exponent -= d;
  toBinary(n, v);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Free-form values

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/';
}

// An integer value of a free-form list: sign and digits, or a real truncated toward zero.
bool listInteger(std::string_view s, std::int32_t& v) {
  DecimalNumber n;
  if (!scanDecimal(s, true, n) || !n.anyDigit) return false;
  if (!n.hasPoint && !n.hasExponent) return convertInteger(s, v);
  double real = 0.0;
  toBinary(n, real);
  // Truncation toward zero; anything outside the 32-bit range (infinities included) fails.
  if (!(real > -2147483649.0 && real < 2147483648.0)) return false;
  v = static_cast<std::int32_t>(real);
  return true;
}

template <class T>
bool listReal(std::string_view s, T& v) {
  DecimalNumber n;
  if (!scanDecimal(s, true, n) || !n.anyDigit) return false;
  toBinary(n, v);
  return true;
}

// Stores one free-form value into a target. Returns false on a syntax error.
bool storeListValue(std::string_view s, const Target& t) {
  switch (t.kind) {
    case Target::Kind::Integer: {
      std::int32_t v = 0;
      if (!listInteger(s, v)) return false;
      *static_cast<std::int32_t*>(t.address) = v;
      return true;
    }
    case Target::Kind::Single: {
      float v = 0.0F;
      if (!listReal(s, v)) return false;
      *static_cast<float*>(t.address) = v;
      return true;
    }
    case Target::Kind::Double: {
      double v = 0.0;
      if (!listReal(s, v)) return false;
      *static_cast<double*>(t.address) = v;
      return true;
    }
    case Target::Kind::Text:
      return false;  // the programs read no text free-form
  }
  return false;
}

// Takes the value that starts at the source's next character, up to a separator or the end of
// the record: a view into a buffer, or a stream's characters gathered in in.record. Returns
// false for a stream's value longer than MAX_LIST_VALUE (passed over whole).
bool takeListValue(CharSource& s, std::string_view& value) {
  if (!s.stream) {
    const std::string_view r = s.in.buffer;
    std::size_t end = s.pos;
    while (end < r.size() && !isSeparator(r[end])) ++end;
    value = r.substr(s.pos, end - s.pos);
    s.pos = end;
    return true;
  }
  std::string& v = s.in.record;
  v.clear();
  bool fits = true;
  for (int c = s.next; c != RECORD_END && !isSeparator(static_cast<char>(c)); c = s.next) {
    if (v.size() < MAX_LIST_VALUE) {
      v.push_back(static_cast<char>(c));
    } else {
      fits = false;
    }
    s.next = streamChar(s);
  }
  value = v;
  return fits;
}

// Fills the targets from the values of the source's records. Returns 0, or the error number:
// 59, 24 when the values run out, 39 when a stream's read fails.
int readListValues(CharSource& s, const Target* targets, int count) {
  int filled = 0;
  bool valueSinceComma = false;  // a comma right after a comma, or first of all, is a null
  while (filled < count) {
    // Pass over blanks and tabs; the end of a record acts as a blank, and records of blanks
    // only are passed over in turn.
    int c = peekChar(s);
    while (c == ' ' || c == '\t') {
      advanceChar(s);
      c = peekChar(s);
    }
    if (c == RECORD_END) {
      if (s.failed) return ERR_READ;
      if (!s.stream || !startRecord(s)) return s.stream ? noRecordStatus(s) : ERR_END_OF_FILE;
      continue;
    }
    if (c == '/') return 0;  // the slash ends the read; the rest keep their values
    if (c == ',') {
      if (!valueSinceComma) ++filled;  // null value
      valueSinceComma = false;
      advanceChar(s);
      continue;
    }
    std::string_view token;
    if (!takeListValue(s, token)) return ERR_LIST_SYNTAX;
    valueSinceComma = true;
    // r*v and r*: a repeat count of copies of v, or of null values.
    int repeat = 1;
    const std::size_t star = token.find('*');
    if (star != std::string_view::npos) {
      std::int32_t r = 0;
      const std::string_view countText = token.substr(0, star);
      if (countText.empty() ||
          countText.find_first_not_of("0123456789") != std::string_view::npos ||
          !convertInteger(countText, r) || r < 1) {
        return ERR_LIST_SYNTAX;
      }
      repeat = r;
      token = token.substr(star + 1);
      if (token.empty()) {
        filled = repeat >= count - filled ? count : filled + repeat;
        continue;
      }
    }
    for (int k = 0; k < repeat && filled < count; ++k) {
      if (!storeListValue(token, targets[filled])) return ERR_LIST_SYNTAX;
      ++filled;
    }
  }
  return 0;
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// Sources

InputUnit::InputUnit(InputUnit&& other) noexcept
    : unit(other.unit),
      name(std::move(other.name)),
      stream(other.stream),
      console(other.console),
      buffer(other.buffer),
      record(std::move(other.record)),
      beyondRead(other.beyondRead) {
  other.stream = nullptr;
  other.console = false;
}

InputUnit& InputUnit::operator=(InputUnit&& other) noexcept {
  if (this == &other) return *this;
  closeInput(*this);
  unit = other.unit;
  name = std::move(other.name);
  stream = other.stream;
  console = other.console;
  buffer = other.buffer;
  record = std::move(other.record);
  beyondRead = other.beyondRead;
  other.stream = nullptr;
  other.console = false;
  return *this;
}

InputUnit::~InputUnit() {
  closeInput(*this);
}

InputUnit& consoleInput() {
  static InputUnit console;
  static const bool made = [] {
    console.unit = CONSOLE_INPUT_UNIT;
    console.name = CONSOLE_INPUT_NAME;
    console.stream = stdin;
    console.console = true;
    return true;
  }();
  (void)made;
  return console;
}

InputUnit bufferInput(std::string_view text) {
  InputUnit in;
  in.unit = BUFFER_UNIT;
  in.stream = nullptr;
  in.console = false;
  in.buffer = text;
  return in;
}

void openForReading(InputUnit& in, int unit, std::string_view name) {
  closeInput(in);
  in.unit = unit;
  in.name.assign(trimmedName(name));
  in.console = false;
  in.buffer = {};
  in.record.clear();
  if (in.name.find('\0') != std::string::npos) failIo(ERR_OPEN_FAILURE, unit, in.name);
  errno = 0;
  std::FILE* f = std::fopen(in.name.c_str(), "rb");
  if (f == nullptr) {
    const int error = errno;
    failOpen(openFailureNumber(error), unit, in.name, error, false);
  }
  // Opening a directory for reading succeeds; reading it would fail, so it is refused here.
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(in.name), ec)) {
    std::fclose(f);
    failOpen(ERR_OPEN_FAILURE, unit, in.name, EISDIR, false);
  }
  in.stream = f;
}

void closeInput(InputUnit& in) noexcept {
  if (in.stream != nullptr && !in.console) (void)std::fclose(in.stream);
  if (!in.console) in.stream = nullptr;
}

// -----------------------------------------------------------------------------------------------
// Field conversions

bool convertInteger(std::string_view field, std::int32_t& v) {
  std::size_t i = 0;
  const std::size_t size = field.size();
  while (i < size && isBlank(field[i])) ++i;
  bool negative = false;
  if (i < size && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  // Blanks after the sign and among the digits are ignored: the digits read pushed together.
  // The magnitude is gathered negative, where the 32-bit range has room for -2147483648.
  std::int64_t m = 0;
  for (; i < size; ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      m = m * 10 - (c - '0');
      if (m < -2147483648LL) return false;
    } else if (!isBlank(c)) {
      return false;
    }
  }
  if (!negative) {
    if (m < -2147483647LL) return false;
    m = -m;
  }
  v = static_cast<std::int32_t>(m);
  return true;
}

bool convertFixed(std::string_view field, int d, double& v) {
  return convertFixedTo(field, d, v);
}

bool convertFixed(std::string_view field, int d, float& v) {
  return convertFixedTo(field, d, v);
}

// -----------------------------------------------------------------------------------------------
// Reads

int readRecords(InputUnit& in, const FormatList& list, const Target* targets, int count,
                ReadOptions options) {
  const bool fromBuffer = in.stream == nullptr && !in.console;
  const std::size_t columns = columnsRead(list, count);
  in.beyondRead = false;
  std::string_view record;
  // Returns 0, or the status of a source with no further record.
  auto nextRecord = [&in, fromBuffer, columns, &record, &options](bool first) {
    if (fromBuffer) {
      if (!first) return ERR_END_OF_FILE;  // a buffer is one record with none after it
      record = in.buffer;
      if (!blankFrom(record, columns)) in.beyondRead = true;
      return 0;
    }
    const int status = fetchLine(in, columns, options.lineBound);
    record = in.record;
    return status;
  };
  // Every read begins with a new record.
  int status = nextRecord(true);
  if (status == LINE_TOO_LONG) return status;
  if (status != 0) return failRead(in, false, status, options);
  std::size_t pos = 0;
  int filled = 0;
  for (int k = 0; k < list.count && filled < count; ++k) {
    const Item& item = list.items[static_cast<std::size_t>(k)];
    if (isDataItem(item.kind)) {
      status = convertField(item, record, pos, targets[filled]);
      if (status != 0) return failRead(in, false, status, options);
      pos += static_cast<std::size_t>(item.w);
      ++filled;
    } else if (item.kind == ItemKind::Skip) {
      pos += static_cast<std::size_t>(item.w);
    } else if (item.kind == ItemKind::Slash) {
      status = nextRecord(false);
      if (status == LINE_TOO_LONG) return status;
      if (status != 0) return failRead(in, false, status, options);
      pos = 0;
    }
    // A literal in an input list has nothing to take; it is passed over.
  }
  return 0;
}

int readFreeForm(InputUnit& in, const Target* targets, int count, ReadOptions options) {
  CharSource s = sourceOf(in);
  if (s.stream && !startRecord(s)) return failRead(in, true, noRecordStatus(s), options);
  int status = readListValues(s, targets, count);
  // The rest of the record is passed over, whatever ended the read.
  skipRecord(s);
  if (s.failed) status = ERR_READ;
  if (status != 0) return failRead(in, true, status, options);
  return 0;
}

}  // namespace rec
