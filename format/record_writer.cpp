// Formatted record writer: field rendering (I, F, D/E, A), record assembly and the three
// destinations. Called through writeRecords by every line tidegen and kaven write.
#include "format/record_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "format/file_identity.h"
#include "format/open_reason.h"

namespace rec {

namespace {

// Console and file records gather here before they are handed to the C stream in one block.
constexpr std::size_t PENDING_CAPACITY = 64 * 1024;

// The exact decimal expansion of a double ends at most 1074 digits after the point and has at
// most 767 significant digits; further digits asked for are zeros and need no conversion.
constexpr int MAX_EXACT_FRACTION_DIGITS = 1074;
constexpr int MAX_EXACT_SIGNIFICANT_DIGITS = 800;

// Room for the longest conversion: 309 integer digits, the point and 1074 fraction digits,
// or a mantissa of 800 digits with its exponent.
constexpr std::size_t DIGIT_BUFFER_SIZE = 1408;

// Powers of ten exactly representable in a double, for the cheap "certainly too wide" test.
constexpr double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MAX_EXACT_POWER = 22;

void fillStars(int w, char* field) {
  std::memset(field, '*', static_cast<std::size_t>(w));
}

// Right-justifies `n` characters in a field of w (n <= w).
void placeRight(const char* chars, int n, int w, char* field) {
  std::memset(field, ' ', static_cast<std::size_t>(w - n));
  std::memcpy(field + (w - n), chars, static_cast<std::size_t>(n));
}

void renderInteger(int w, std::int32_t v, char* field) {
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  (void)ec;  // twelve characters always suffice for a 32-bit integer
  const int n = static_cast<int>(end - digits);
  if (n > w) {
    fillStars(w, field);
    return;
  }
  placeRight(digits, n, w, field);
}

void renderText(int w, std::string_view s, char* field) {
  const int length = static_cast<int>(s.size());
  if (w >= length) {
    placeRight(s.data(), length, w, field);
  } else {
    std::memcpy(field, s.data(), static_cast<std::size_t>(w));
  }
}

// NaN and the infinities: the long word when the field holds it, then the short one, then
// asterisks. No sign is shown for a NaN.
void renderNonFinite(int w, double x, char* field) {
  const char* word = nullptr;
  if (std::isnan(x)) {
    word = "NaN";
  } else if (std::signbit(x)) {
    word = w >= 9 ? "-Infinity" : "-Inf";
  } else {
    word = w >= 8 ? "Infinity" : "Inf";
  }
  const int n = static_cast<int>(std::strlen(word));
  if (n > w) {
    fillStars(w, field);
    return;
  }
  placeRight(word, n, w, field);
}

// --- Exact digits in integer arithmetic -----------------------------------------------------
//
// A finite double is m * 2^e with an integer m below 2^53. Times a power of ten it is still an
// exact fraction whose denominator is a power of two (or a power of ten times one), so the
// integer nearest to it, exact ties to the even integer, follows from one 128-bit product and
// a shift or a 64-bit division. This gives the same digits as std::to_chars with a precision
// (which rounds the exact binary value the same way) at a fraction of its cost; the fields
// that fall outside the ranges below take std::to_chars.

__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

constexpr std::uint64_t POW10_U64[] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL,
                                       10000000000000000000ULL};
constexpr int MAX_POW10_U64 = 19;

// Powers of ten to 10^22 (below 2^74): times an m below 2^53 the product stays below 2^128.
constexpr Wide pow10Wide(int p) {
  return p <= MAX_POW10_U64 ? Wide{POW10_U64[p]}
                            : Wide{POW10_U64[MAX_POW10_U64]} * POW10_U64[p - MAX_POW10_U64];
}
constexpr int MAX_SCALE_POWER = 22;

// The fields that take the integer path: at most 17 digits after the point (F) or significant
// digits (D, E): the 17 significant digits that tell any two doubles apart, and far more than
// the programs' fields ask for (six at most). The arithmetic needs the rounded integer to stay
// within 10^19, the largest power in POW10_U64: a D or E field's has at most 17 digits (10^17
// after a carry); an F field's also holds its integer digits, which renderFixed checks apart.
constexpr int MAX_FAST_DIGITS = 17;

struct BinaryValue {
  std::uint64_t m = 0;  // below 2^53
  int e = 0;            // the value is m * 2^e
};

// A finite positive (or zero) double as m * 2^e.
BinaryValue decompose(double a) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};  // subnormal (or zero)
  return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// n / 2^s rounded to the nearest integer, an exact tie to the even one (1 <= s <= 127).
std::uint64_t shiftRounded(Wide n, int s) {
  const Wide q = n >> s;
  const Wide r = n - (q << s);
  const Wide half = Wide{1} << (s - 1);
  auto result = static_cast<std::uint64_t>(q);
  if (r > half || (r == half && (result & 1U) != 0)) ++result;
  return result;
}

// The value m * 2^e times 10^p, truncated toward zero (q) and rounded (rounded, ties to even).
// Returns false when the operands leave the ranges in which the arithmetic is exact here.
bool scaleExact(const BinaryValue& v, int p, std::uint64_t& q, std::uint64_t& rounded) {
  if (p >= 0) {
    if (p > MAX_SCALE_POWER) return false;
    const Wide n = Wide{v.m} * pow10Wide(p);
    if (v.e >= 0) {
      if (v.e > 10 || (n >> (64 - v.e)) != 0) return false;  // the product passes 2^64
      q = static_cast<std::uint64_t>(n << v.e);
      rounded = q;
      return true;
    }
    const int s = -v.e;
    if (s >= 128) {
      // Below 2^87 / 2^128: far under one half, and never a tie.
      q = 0;
      rounded = 0;
      return true;
    }
    const Wide t = n >> s;
    if ((t >> 64) != 0) return false;
    q = static_cast<std::uint64_t>(t);
    rounded = shiftRounded(n, s);
    return true;
  }
  // Division by 10^-p (times 2^-e): the denominator does not exceed m when the quotient is at
  // least 1, which is all that the callers ask for; larger ones are refused.
  if (v.e >= 0 || -p > MAX_POW10_U64 || -v.e >= 64) return false;
  const std::uint64_t ten = POW10_U64[-p];
  const int s = -v.e;
  if (ten > (~std::uint64_t{0} >> s)) return false;
  const std::uint64_t den = ten << s;
  q = v.m / den;
  const std::uint64_t r = v.m - q * den;
  // 2r against den, without overflow: r < den < 2^64.
  rounded = q;
  if (r > den - r || (r == den - r && (q & 1U) != 0)) ++rounded;
  return true;
}

// "00" to "99": two digits per step of the conversions below.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last `count` decimal digits of n, 0 <= count <= 8, at p (leading zeros where n is
// shorter).
void putDigitsShort(std::uint32_t n, int count, char* p) {
  int k = count;
  while (k >= 2) {
    const std::uint32_t pair = n % 100;
    n /= 100;
    k -= 2;
    std::memcpy(p + k, DIGIT_PAIRS + 2 * pair, 2);
  }
  if (k == 1) p[0] = static_cast<char>('0' + n % 10);
}

// Decimal digits of n, exactly `count` of them (leading zeros where n is shorter). The low
// eight digits and the rest are converted apart, so the two chains of divisions overlap.
void putDigits(std::uint64_t n, int count, char* p) {
  if (count <= 8) {
    putDigitsShort(static_cast<std::uint32_t>(n % 100000000), count, p);
    return;
  }
  const std::uint64_t high = n / 100000000;
  const auto low = static_cast<std::uint32_t>(n - high * 100000000);
  if (count <= 16) {
    putDigitsShort(static_cast<std::uint32_t>(high), count - 8, p);
  } else {
    const std::uint64_t top = high / 100000000;
    putDigitsShort(static_cast<std::uint32_t>(top), count - 16, p);
    putDigitsShort(static_cast<std::uint32_t>(high - top * 100000000), 8, p + count - 16);
  }
  putDigitsShort(low, 8, p + count - 8);
}

// Fw.d. The digits are the exact binary value rounded to d places, to nearest with exact ties
// to the even digit: from the integer path above where the field allows it, otherwise from
// std::to_chars with a precision, which rounds the same way. This routine lays out the field.
void renderFixed(int w, int d, double x, char* field) {
  const bool negative = std::signbit(x);  // the sign bit, not the rounded result's sign
  const double a = std::fabs(x);
  const int sign = negative ? 1 : 0;
  const int maxIntDigits = w - sign - 1 - d;
  if (maxIntDigits < 0 || (maxIntDigits <= MAX_EXACT_POWER && a >= POWERS_OF_TEN[maxIntDigits])) {
    fillStars(w, field);  // at least maxIntDigits + 1 integer digits: cannot fit
    return;
  }
  std::uint64_t truncated = 0;
  std::uint64_t scaled = 0;
  // Below 10^maxIntDigits, the value times 10^d has at most 19 digits when rounded.
  if (d <= MAX_FAST_DIGITS && maxIntDigits + d <= MAX_POW10_U64 &&
      scaleExact(decompose(a), d, truncated, scaled)) {
    // Only a carry to 10^maxIntDigits can still overflow the field.
    if (scaled >= POW10_U64[maxIntDigits + d]) {
      fillStars(w, field);
      return;
    }
    // Right to left: the d fraction digits, the point, the integer digits (none for a value
    // that rounds below 1), then the zero before the point where there is room, the sign and
    // the blanks.
    char* p = field + w;
    std::uint64_t v = scaled;
    int k = d;
    for (; k >= 2; k -= 2) {
      p -= 2;
      std::memcpy(p, DIGIT_PAIRS + 2 * (v % 100), 2);
      v /= 100;
    }
    if (k == 1) {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    *--p = '.';
    if (v == 0) {
      if (p - field > sign) *--p = '0';
    } else {
      for (; v >= 10; v /= 100) {
        p -= 2;
        std::memcpy(p, DIGIT_PAIRS + 2 * (v % 100), 2);
      }
      if (v != 0) *--p = static_cast<char>('0' + v);
    }
    if (negative) *--p = '-';
    while (p > field) *--p = ' ';
    return;
  }
  char buf[DIGIT_BUFFER_SIZE];
  const int precision = std::min(d, MAX_EXACT_FRACTION_DIGITS);  // the rest are zeros
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, precision);
  (void)ec;  // the buffer holds the longest expansion
  const int n = static_cast<int>(end - buf);
  // Integer digits: everything before the point (all of it when d = 0); a lone "0" is none.
  int intDigits = precision > 0 ? n - 1 - precision : n;
  if (intDigits == 1 && buf[0] == '0') intDigits = 0;
  const int needed = sign + intDigits + 1 + d;
  if (needed > w) {
    fillStars(w, field);
    return;
  }
  const bool leadingZero = intDigits == 0 && needed < w;
  char* p = field;
  const int lead = w - needed - (leadingZero ? 1 : 0);
  std::memset(p, ' ', static_cast<std::size_t>(lead));
  p += lead;
  if (negative) *p++ = '-';
  if (leadingZero) *p++ = '0';
  std::memcpy(p, buf, static_cast<std::size_t>(intDigits));
  p += intDigits;
  *p++ = '.';
  if (precision > 0) {
    std::memcpy(p, end - precision, static_cast<std::size_t>(precision));
    p += precision;
  }
  std::memset(p, '0', static_cast<std::size_t>(d - precision));
}

// The d significant digits of a finite a > 0 from the integer path: digits is the integer
// nearest to a * 10^(d-1-k), exact ties to even, with 10^k <= a < 10^(k+1); a carry to 10^d
// gives 10^(d-1) and k + 1. Returns false where the path does not apply (subnormal values,
// values of 2^52 and more with few digits asked for).
bool exponentDigitsExact(double a, int d, std::uint64_t& digits, int& k) {
  const BinaryValue v = decompose(a);
  if (v.m < (std::uint64_t{1} << 52)) return false;
  // 2^b <= a < 2^(b+1), so k is floor(b log10 2) or one more; the estimate is checked below.
  const int b = v.e + 52;
  int estimate = (b * 78913) >> 18;  // 78913 / 2^18 is log10 2 to 8 digits
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::uint64_t truncated = 0;
    std::uint64_t rounded = 0;
    if (!scaleExact(v, d - 1 - estimate, truncated, rounded)) return false;
    if (truncated >= POW10_U64[d]) {
      ++estimate;  // a >= 10^(estimate + 1)
      continue;
    }
    if (truncated < POW10_U64[d - 1]) {
      --estimate;  // a < 10^estimate
      continue;
    }
    if (rounded == POW10_U64[d]) {
      rounded = POW10_U64[d - 1];  // 9.99... rounded up to the next power of ten
      ++estimate;
    }
    digits = rounded;
    k = estimate;
    return true;
  }
  return false;
}

// Dw.d and Ew.d: 0.ddd times 10^e with 0.1 <= mantissa < 1. The digits come from the integer
// path where it applies; otherwise std::to_chars in scientific form gives the correctly
// rounded d significant digits as d.dd...e+XX (a carry to the next power
// of ten already shows there as 1.00...), so e is XX + 1.
void renderExponent(int w, int d, double x, char letter, char* field) {
  const bool negative = std::signbit(x);
  const double a = std::fabs(x);
  const int sign = negative ? 1 : 0;
  const int needed = sign + 1 + d + 4;  // sign, point, digits, four-character exponent part
  if (d < 1 || needed > w) {
    fillStars(w, field);
    return;
  }
  char* p = field;
  const bool leadingZero = needed < w;
  const int lead = w - needed - (leadingZero ? 1 : 0);
  std::memset(p, ' ', static_cast<std::size_t>(lead));
  p += lead;
  if (negative) *p++ = '-';
  if (leadingZero) *p++ = '0';
  *p++ = '.';
  int e = 0;
  std::uint64_t digits = 0;
  int k = 0;
  if (a == 0.0) {
    std::memset(p, '0', static_cast<std::size_t>(d));
    p += d;
  } else if (d <= MAX_FAST_DIGITS && exponentDigitsExact(a, d, digits, k)) {
    putDigits(digits, d, p);
    p += d;
    e = k + 1;  // 0.ddd form: one more than for d.dd
  } else {
    char buf[DIGIT_BUFFER_SIZE];
    const int significant = std::min(d, MAX_EXACT_SIGNIFICANT_DIGITS);
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, significant - 1);
    (void)ec;
    // buf: first digit, then (when significant > 1) the point and significant - 1 digits,
    // then 'e', the exponent's sign and at least two digits.
    *p++ = buf[0];
    const char* q = buf + 1;
    if (significant > 1) {
      ++q;  // the point
      std::memcpy(p, q, static_cast<std::size_t>(significant - 1));
      p += significant - 1;
      q += significant - 1;
    }
    std::memset(p, '0', static_cast<std::size_t>(d - significant));
    p += d - significant;
    ++q;  // 'e'
    const bool expNegative = *q == '-';
    ++q;
    int magnitude = 0;
    for (; q < end; ++q) magnitude = magnitude * 10 + (*q - '0');
    e = (expNegative ? -magnitude : magnitude) + 1;
  }
  const int m = e < 0 ? -e : e;
  if (m <= 99) {
    *p++ = letter;
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + m / 10);
    *p = static_cast<char>('0' + m % 10);
  } else {
    // Three-digit exponents (every finite double has |e| <= 324) drop the letter.
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + m / 100);
    *p++ = static_cast<char>('0' + m / 10 % 10);
    *p = static_cast<char>('0' + m % 10);
  }
}

// --- Destinations ---------------------------------------------------------------------------

// The files open for writing, run-wide, and (AllAtEnd) those closed but not yet committed. A
// program that ends by an I/O error report (a read that fails after part of a results file was
// written) or that never closes a file still gets every record it wrote into the file, in the
// dialogs: the records gathered here are handed over at exit. The table grows with the run; a
// unit knows its entry, so that opening, closing and committing cost the same for the last of
// 100,000 files as for the first. Worker threads close their files, and the signal thread
// removes the temporaries: the table is theirs under its lock.
struct FileEntry {
  enum class State : std::uint8_t { Free, Open, Closed, Failed };
  State state = State::Free;
  OutputUnit* unit = nullptr;  // while open
  int number = 0;              // the unit number and name the reports give
  std::string name;
  std::string temporary;  // empty: written in place
  std::string target;     // the file the temporary replaces (links followed)
  bool existed = false;   // a file was there at the open
  bool regular = false;   // a regular file, or a name where none was yet
  bool inPlace = false;   // written in place: no temporary to remove
};
std::mutex tableLock;
std::vector<FileEntry> fileTable;
std::vector<std::size_t> freeEntries;
CommitMode commitMode = CommitMode::AtClose;
constexpr std::size_t NO_SLOT = static_cast<std::size_t>(-1);

// Files that failed when a unit went out of use unclosed. A destructor cannot end the program,
// so their reports wait for the hand-over at exit.
struct LateFailure {
  int unit = 0;
  std::string name;
};
#ifndef REC_LIBRARY
std::vector<LateFailure> lateFailures;
bool exitHandOverSet = false;
#endif

bool isRegistered(const OutputUnit& u) {
  return u.slot != NO_SLOT;
}

// Takes the unit's entry out of the table (the caller holds the lock); the entry is free again.
void releaseEntry(OutputUnit& u) {
  if (u.slot == NO_SLOT) return;
  FileEntry& e = fileTable[u.slot];
  e = FileEntry{};
  freeEntries.push_back(u.slot);
  u.slot = NO_SLOT;
}

void removeTemporary(const FileEntry& e) {
  if (!e.temporary.empty()) (void)::unlink(e.temporary.c_str());
}

// An existing file written in place is emptied only when its first record goes into it (or at a
// normal close), so that a run that fails before writing to it leaves it as it was. Returns false
// when the file cannot be emptied.
bool emptyBeforeFirstRecord(OutputUnit& out) {
  if (!out.emptyOnFirstRecord) return true;
  out.emptyOnFirstRecord = false;
  return ::ftruncate(::fileno(out.stream), 0) == 0;
}

// Writes out what an open file unit holds and closes its stream, without a report. Returns false
// when the records could not all be written or the close failed.
bool closeStreamQuietly(OutputUnit& out) {
  bool ok = !out.failed;
  if (!out.pending.empty()) {
    ok = ok && emptyBeforeFirstRecord(out) &&
         std::fwrite(out.pending.data(), 1, out.pending.size(), out.stream) == out.pending.size();
    out.pending.clear();
  }
  if (out.ownsStream) {
    if (std::fclose(out.stream) != 0) ok = false;
  } else if (std::fflush(out.stream) != 0) {
    ok = false;
  }
  out.stream = nullptr;
  return ok;
}

// The temporary takes the place of its file (the caller holds the lock). Returns false when the
// rename failed; the temporary is gone then too. An old file is exchanged with the temporary and
// then removed under the temporary's name: the name holds the old file or the new one at every
// instant, as with a rename over it, but the
// kernel is not asked to start writing the new file out first (ext4 does that for a rename onto
// an existing file, which made replacing files several times slower than creating them). Where
// the file system cannot exchange, a plain rename.
bool commitEntry(FileEntry& e) {
  if (e.temporary.empty()) return true;
  if (e.existed && ::renameat2(AT_FDCWD, e.temporary.c_str(), AT_FDCWD, e.target.c_str(),
                               RENAME_EXCHANGE) == 0) {
    removeTemporary(e);
    return true;
  }
  if (::rename(e.temporary.c_str(), e.target.c_str()) == 0) return true;
  removeTemporary(e);
  return false;
}

// An unclosed file at the dialogs' early end: written out and kept when it got a record or is
// new, as it would have been written in place; an old file that got none keeps what it held.
bool keepAtEarlyEnd(OutputUnit& out, FileEntry& e) {
  const bool keep = out.gotRecord || !e.existed;
  if (!keep) out.emptyOnFirstRecord = false;
  bool ok = closeStreamQuietly(out);
  if (keep && ok) {
    ok = commitEntry(e);
  } else {
    removeTemporary(e);
  }
  return ok;
}

// Closes a registered unit that goes out of use; a failure is kept for the hand-over at exit.
void closeUnused(OutputUnit& out) noexcept {
  if (!isRegistered(out)) {
    if (out.stream != nullptr && !out.ownsStream) (void)closeStreamQuietly(out);
    return;
  }
  const std::lock_guard<std::mutex> lock(tableLock);
  FileEntry& e = fileTable[out.slot];
  bool ok = true;
  if (commitMode == CommitMode::AtClose) {
    ok = keepAtEarlyEnd(out, e);
  } else {
    (void)closeStreamQuietly(out);
    removeTemporary(e);
  }
  releaseEntry(out);
#ifndef REC_LIBRARY
  if (!ok) lateFailures.push_back(LateFailure{out.unit, out.name});
#else
  // The library build: only a failed call leaves a unit unclosed, and its failure is what the
  // caller hears of.
  (void)ok;
#endif
}

// Removes the temporary of every file of the run that was not committed and closes the streams
// still open; with `name`, "<program>: not written, left as it was: NAME" for each.
void discardAll(bool name) {
  std::vector<std::string> names;
  std::vector<std::string> changed;  // written in place: what was there is gone already
  {
    const std::lock_guard<std::mutex> lock(tableLock);
    for (std::size_t k = 0; k < fileTable.size(); ++k) {
      FileEntry& e = fileTable[k];
      if (e.state == FileEntry::State::Free) continue;
      const bool touched = e.inPlace && (e.unit == nullptr || e.unit->gotRecord);
      if (e.unit != nullptr) {
        OutputUnit& out = *e.unit;
        out.pending.clear();  // nothing of a failed run goes into an old file
        if (out.emptyOnFirstRecord) out.emptyOnFirstRecord = false;
        if (out.stream != nullptr) (void)closeStreamQuietly(out);
        out.slot = NO_SLOT;
      }
      removeTemporary(e);
      if (e.regular) (touched ? changed : names).push_back(e.name);
      e = FileEntry{};
      freeEntries.push_back(k);
    }
  }
  if (!name) return;
  for (const std::string& n : names) printProgramLine("not written, left as it was: " + n);
  for (const std::string& n : changed) printProgramLine("written in place, not complete: " + n);
}

#ifndef REC_LIBRARY
// Runs at exit, before the destructors of the programs' run-wide units. A failure here can no
// longer take over the exit, so it gives its report and ends at once with its own status. The
// library build (REC_LIBRARY) hands nothing over at the exit of a process it does not own.
void handOverAtExit() {
  int failed = 0;
  for (const LateFailure& late : lateFailures) {
    printIoError(ERR_WRITE, late.unit, late.name);
    failed = ERR_WRITE;
  }
  lateFailures.clear();
  if (commitMode == CommitMode::AllAtEnd) {
    discardAll(true);
  } else {
    std::vector<LateFailure> failures;
    {
      const std::lock_guard<std::mutex> lock(tableLock);
      for (FileEntry& e : fileTable) {
        if (e.state != FileEntry::State::Open || e.unit == nullptr) continue;
        OutputUnit& out = *e.unit;
        if (!keepAtEarlyEnd(out, e)) failures.push_back(LateFailure{out.unit, out.name});
        out.slot = NO_SLOT;
        e = FileEntry{};
      }
      fileTable.clear();
      freeEntries.clear();
    }
    for (const LateFailure& f : failures) {
      printIoError(ERR_WRITE, f.unit, f.name);
      failed = ERR_WRITE;
    }
  }
  if (failed != 0) std::_Exit(failed);
}
#endif

// A failed write. The unit is given up first, so that nothing it still holds is tried again:
// its temporary goes, and the old file stays as it was. Then the write-error report ends the
// program; with holdFailures the unit is only marked failed and the caller reports it.
void failWrite(OutputUnit& out) {
  out.pending.clear();
  if (out.holdFailures) {
    out.failed = true;
    if (out.stream != nullptr && !out.console) {
      if (isRegistered(out)) {
        const std::lock_guard<std::mutex> lock(tableLock);
        FileEntry& e = fileTable[out.slot];
        if (out.ownsStream) (void)std::fclose(out.stream);
        removeTemporary(e);
        e.temporary.clear();
        e.state = FileEntry::State::Failed;
        e.unit = nullptr;
        out.slot = NO_SLOT;
      } else if (out.ownsStream) {
        (void)std::fclose(out.stream);
      }
      out.stream = nullptr;
    }
    return;
  }
  if (!out.console && out.stream != nullptr) {
    {
      const std::lock_guard<std::mutex> lock(tableLock);
      if (isRegistered(out)) {
        removeTemporary(fileTable[out.slot]);
        releaseEntry(out);
      }
    }
    if (out.ownsStream) (void)std::fclose(out.stream);
    out.stream = nullptr;
  }
  failIo(ERR_WRITE, out.unit, out.name);
}

// Hands the buffered bytes to the stream in one block.
void drainPending(OutputUnit& out) {
  if (out.pending.empty()) return;
  if (out.failed) {
    out.pending.clear();
    return;
  }
  if (out.stream == nullptr || !emptyBeforeFirstRecord(out)) {
    failWrite(out);
    return;
  }
  const std::size_t n = std::fwrite(out.pending.data(), 1, out.pending.size(), out.stream);
  if (n != out.pending.size()) {
    failWrite(out);
    return;
  }
  out.pending.clear();
}

// Writing to a pipe whose reader has gone (the console piped into `head -c 320`, say) is a
// failed write with its report 38, not a death by SIGPIPE without a word; set up with the
// first console or file unit.
// The library build leaves the signals to the program it is part of (Python ignores SIGPIPE).
void ignoreBrokenPipes() {
#ifndef REC_LIBRARY
  static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
#endif
}

// The string that receives this destination's characters.
std::string& sinkOf(OutputUnit& out) {
  return out.buffer != nullptr ? *out.buffer : out.pending;
}

// Makes room for n more characters in the sink and returns where they go. A stream's block is
// handed on when it is full, so that the reserved storage is never outgrown (only a single
// field wider than the whole block makes it grow).
char* room(OutputUnit& out, std::size_t n) {
  std::string& s = sinkOf(out);
  if (out.buffer == nullptr && s.size() + n > s.capacity()) drainPending(out);
  const std::size_t at = s.size();
  s.resize(at + n);
  return s.data() + at;
}

// A statement's characters gather here, on the stack, and go to the sink a block at a time
// (for the short records of the programs: once per statement), so that a field costs no call
// into the sink's string.
constexpr std::size_t STATEMENT_BLOCK = 512;

struct StatementBuffer {
  std::size_t used = 0;
  char chars[STATEMENT_BLOCK];
};

// Hands the gathered characters to the sink; a stream's block is handed on first when they
// would not fit beside what it holds, so that the reserved storage is never outgrown.
void handOver(OutputUnit& out, StatementBuffer& b) {
  if (b.used == 0) return;
  std::string& s = sinkOf(out);
  if (out.buffer == nullptr && s.size() + b.used > s.capacity()) drainPending(out);
  s.append(b.chars, b.used);
  b.used = 0;
}

// Where the next n characters of the statement go.
char* place(OutputUnit& out, StatementBuffer& b, std::size_t n) {
  if (b.used + n > STATEMENT_BLOCK) {
    handOver(out, b);
    if (n > STATEMENT_BLOCK) return room(out, n);  // a field wider than the whole block
  }
  char* p = b.chars + b.used;
  b.used += n;
  return p;
}

void appendFill(OutputUnit& out, StatementBuffer& b, char c, std::size_t n) {
  while (n > 0) {
    const std::size_t chunk = std::min(n, STATEMENT_BLOCK);
    std::memset(place(out, b, chunk), c, chunk);
    n -= chunk;
  }
}

// A record under construction: characters go to the statement buffer, left to right. The
// position never moves left, so the record is the characters written so far plus the blanks
// of any skip that was later written past.
struct RecordState {
  std::size_t position = 0;   // columns before the current position
  std::size_t highWater = 0;  // columns written
};

void advanceTo(OutputUnit& out, StatementBuffer& b, RecordState& r) {
  if (r.position > r.highWater) appendFill(out, b, ' ', r.position - r.highWater);
  r.highWater = r.position;
}

void endRecord(OutputUnit& out, StatementBuffer& b, RecordState& r) {
  if (out.buffer == nullptr && out.crlf) {
    char* p = place(out, b, 2);
    p[0] = '\r';
    p[1] = '\n';
  } else {
    *place(out, b, 1) = '\n';  // the console, and a text buffer
  }
  r = RecordState{};
}

// Copies a literal's characters, a doubled delimiter standing for one.
void appendLiteral(OutputUnit& out, StatementBuffer& b, RecordState& r, std::string_view text,
                   char quote) {
  std::size_t k = 0;
  while (k < text.size()) {
    std::size_t run = k;
    while (run < text.size() && text[run] != quote) ++run;
    if (run < text.size()) ++run;  // keep the first of the pair
    std::size_t n = run - k;
    r.highWater += n;
    while (n > 0) {
      const std::size_t chunk = std::min(n, STATEMENT_BLOCK);
      std::memcpy(place(out, b, chunk), text.data() + k, chunk);
      k += chunk;
      n -= chunk;
    }
    if (k < text.size() && text[k] == quote) ++k;  // drop the second
  }
  r.position = r.highWater;
}

}  // namespace

// True when `name` is the regular file that standard input reads: the answers being read,
// which the open would overwrite. A device or a terminal may serve both.
bool isConsoleInputFile(const std::string& name) {
  struct stat answers {};
  struct stat file {};
  if (::fstat(STDIN_FILENO, &answers) != 0 || !S_ISREG(answers.st_mode)) return false;
  if (::stat(name.c_str(), &file) != 0) return false;
  return file.st_dev == answers.st_dev && file.st_ino == answers.st_ino;
}

void renderField(const Item& item, const Value& v, char* field) {
  const int w = item.w;
  switch (item.kind) {
    case ItemKind::Integer:
      if (v.kind != Value::Kind::Integer) break;
      renderInteger(w, v.i, field);
      return;
    case ItemKind::Text:
      if (v.kind != Value::Kind::Text) break;
      renderText(w, v.s, field);
      return;
    case ItemKind::Fixed:
    case ItemKind::DExp:
    case ItemKind::EExp:
      if (v.kind != Value::Kind::Real) break;
      if (!std::isfinite(v.r)) {
        renderNonFinite(w, v.r, field);
      } else if (item.kind == ItemKind::Fixed) {
        renderFixed(w, item.d, v.r, field);
      } else {
        renderExponent(w, item.d, v.r, item.kind == ItemKind::DExp ? 'D' : 'E', field);
      }
      return;
    default:
      return;  // control items have no field
  }
  fillStars(w, field);  // a value of the wrong kind for its item
}

OutputUnit& consoleOutput() {
  static OutputUnit console;
  static const bool made = [] {
    console.unit = CONSOLE_OUTPUT_UNIT;
    console.name = CONSOLE_OUTPUT_NAME;
    console.stream = stdout;
    console.console = true;
    console.pending.reserve(PENDING_CAPACITY);
    ignoreBrokenPipes();
    // Reading the console hands these records on first.
    tieConsoleOutput(console.pending, console.stream);
    return true;
  }();
  (void)made;
  return console;
}

OutputUnit bufferOutput(std::string& text) {
  OutputUnit u;
  u.unit = BUFFER_UNIT;
  u.name = FORMATTED_WRITE_NAME;
  u.buffer = &text;
  return u;
}

namespace {

std::atomic<unsigned> temporaryCount{0};

// A name beside the target's for its temporary: hidden, and unique to this process and open. A
// name without a slash stays without one.
std::string temporaryNameFor(const FileIdentity& id) {
  std::string name;
  const std::size_t slash = id.resolved.rfind('/');
  if (slash != std::string::npos) name = id.resolved.substr(0, slash + 1);
  name += '.';
  name += slash == std::string::npos ? id.resolved : id.resolved.substr(slash + 1);
  name += '.';
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(temporaryCount.fetch_add(1));
  name += ".part";
  return name;
}

// Opens the temporary for a regular file or a name where none is yet: null where the folder takes
// none (read-only, a name too long for another part), and the file is written in place.
std::FILE* openTemporary(const FileIdentity& id, const struct stat& old, std::string& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporary = temporaryNameFor(id);
    errno = 0;
    std::FILE* stream = std::fopen(temporary.c_str(), "wbx");
    if (stream != nullptr) {
      struct stat made {};
      if (::fstat(::fileno(stream), &made) != 0 || !S_ISREG(made.st_mode)) {
        temporary.clear();  // not a file of its own after all: written in place
        return stream;
      }
      if (id.exists) {
        // The old file's mode, and its owner where the process may give it.
        (void)::fchmod(::fileno(stream), old.st_mode & 07777);
        if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
          (void)!::fchown(::fileno(stream), old.st_uid, old.st_gid);
        }
      }
      return stream;
    }
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return nullptr;
}

// A unit set up to take a file's records, CR LF at their ends, under its number and name.
void startFileUnit(OutputUnit& out, int unit, std::string_view name) {
  out.unit = unit;
  out.name.assign(name);
  out.crlf = true;
  out.console = false;
  out.buffer = nullptr;
  out.ownsStream = true;
  out.gotRecord = false;
  out.failed = false;
  out.emptyOnFirstRecord = false;
  out.pending.clear();
  out.pending.reserve(PENDING_CAPACITY);
  ignoreBrokenPipes();
}

}  // namespace

int tryOpenForWriting(OutputUnit& out, int unit, std::string_view name, int& error) {
  if (out.stream != nullptr && !out.console) closeOutput(out);
  startFileUnit(out, unit, trimmedName(name));
  error = 0;
  // A name holding a NUL would open the file named by its first part.
  if (out.name.find('\0') != std::string::npos) return ERR_OPEN_FAILURE;
  if (isConsoleInputFile(out.name)) return ERR_OPEN_FAILURE;

  const FileIdentity id = identifyTarget(out.name);
  struct stat old {};
  const bool existed = id.exists && ::stat(id.resolved.c_str(), &old) == 0;
  // A file the user may not write is not replaced either: refused as its open in place would be.
  if (existed && S_ISREG(old.st_mode) && ::access(id.resolved.c_str(), W_OK) != 0) {
    error = errno;
    return openFailureNumber(error);
  }
  const bool replaceable = !existed || (S_ISREG(old.st_mode) && old.st_nlink == 1);
  std::string temporary;
  std::FILE* stream = nullptr;
  // The temporary is made and entered in the table under the lock, so that a signal taken in
  // between cannot leave it behind.
  std::unique_lock<std::mutex> lock(tableLock);
  if (replaceable) stream = openTemporary(id, old, temporary);
  if (stream == nullptr) {
    // In place: opened without being emptied, so that an existing file loses its contents only
    // when the first record goes into it. Until then every write goes to the end, which is then
    // its start.
    errno = 0;
    stream = std::fopen(out.name.c_str(), "ab");
    if (stream == nullptr) {
      error = errno;
      return openFailureNumber(error);
    }
    struct stat file {};
    out.emptyOnFirstRecord =
        ::fstat(::fileno(stream), &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0;
  }
  out.stream = stream;
  // The records are gathered in `pending` and handed over a block at a time; a second buffer
  // in the C stream would only delay a write failure to the close.
  std::setvbuf(out.stream, nullptr, _IONBF, 0);
  std::size_t slot = 0;
  if (!freeEntries.empty()) {
    slot = freeEntries.back();
    freeEntries.pop_back();
  } else {
    slot = fileTable.size();
    fileTable.emplace_back();
  }
  FileEntry& e = fileTable[slot];
  e.state = FileEntry::State::Open;
  e.unit = &out;
  e.number = unit;
  e.name = out.name;
  e.temporary = std::move(temporary);
  e.target = id.resolved;
  e.existed = existed;
  e.regular = !existed || S_ISREG(old.st_mode);
  e.inPlace = e.temporary.empty();
  out.slot = slot;
  lock.unlock();
#ifndef REC_LIBRARY
  if (!exitHandOverSet) {
    exitHandOverSet = true;
    std::atexit(handOverAtExit);
  }
#endif
  return 0;
}

void openForWriting(OutputUnit& out, int unit, std::string_view name) {
  int error = 0;
  const int number = tryOpenForWriting(out, unit, name, error);
  if (number == 0) return;
  flushConsoleOutput();
  printIoError(number, unit, out.name);
  printOpenReason(out.name, error, true);
  if (error == EMFILE) {
    std::size_t open = 1;
    {
      const std::lock_guard<std::mutex> lock(tableLock);
      for (const FileEntry& e : fileTable) open += e.state == FileEntry::State::Open ? 1 : 0;
    }
    printTooManyOpenFiles(open);
  }
  endProgram(number);
}

void standardOutputAsFile(OutputUnit& out) {
  startFileUnit(out, CONSOLE_OUTPUT_UNIT, CONSOLE_OUTPUT_NAME);
  out.stream = stdout;
  out.ownsStream = false;
}

void setCommitMode(CommitMode mode) {
  commitMode = mode;
}

CommitMode currentCommitMode() {
  return commitMode;
}

bool commitOutputs() {
  std::vector<LateFailure> failures;
  {
    const std::lock_guard<std::mutex> lock(tableLock);
    for (std::size_t k = 0; k < fileTable.size(); ++k) {
      FileEntry& e = fileTable[k];
      if (e.state != FileEntry::State::Closed) continue;
      if (!commitEntry(e)) failures.push_back(LateFailure{e.number, e.name});
      e = FileEntry{};
      freeEntries.push_back(k);
    }
  }
  for (const LateFailure& f : failures) printIoError(ERR_WRITE, f.unit, f.name);
  return failures.empty();
}

void discardOutputs() {
  discardAll(false);
}

void printTooManyOpenFiles(std::size_t outputs) {
  rlimit files{};
  std::string line = "too many open files: " + std::to_string(outputs) + " output";
  if (outputs != 1) line += 's';
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    line += ", limit " + std::to_string(files.rlim_cur);
  }
  printProgramLine(line);
}

#if !defined(REC_END_THROWS) && !defined(REC_LIBRARY)
namespace {

// The signal thread: waits for a stopping signal, removes every temporary, then lets the signal
// end the program as it would have without it.
void takeSignals(sigset_t signals) {
  int signal = 0;
  while (::sigwait(&signals, &signal) != 0) {
  }
  {
    // Held to the end: no file is opened, committed or removed after this.
    tableLock.lock();
    for (const FileEntry& e : fileTable) {
      if (e.state != FileEntry::State::Free) removeTemporary(e);
    }
  }
  (void)std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  (void)::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  (void)::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace
#endif

void removeTemporariesOnSignals() {
#if !defined(REC_END_THROWS) && !defined(REC_LIBRARY)
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  try {
    std::thread(takeSignals, signals).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the signals end the program as before, temporaries left behind.
    (void)::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
#endif
}

OutputUnit::OutputUnit(OutputUnit&& other) noexcept
    : unit(other.unit),
      name(std::move(other.name)),
      stream(other.stream),
      crlf(other.crlf),
      console(other.console),
      buffer(other.buffer),
      pending(std::move(other.pending)),
      emptyOnFirstRecord(other.emptyOnFirstRecord),
      ownsStream(other.ownsStream),
      gotRecord(other.gotRecord),
      holdFailures(other.holdFailures),
      failed(other.failed),
      slot(other.slot) {
  if (slot != NO_SLOT) {
    const std::lock_guard<std::mutex> lock(tableLock);
    fileTable[slot].unit = this;  // the open file now belongs here
  }
  other.slot = NO_SLOT;
  other.stream = nullptr;
  other.buffer = nullptr;
}

OutputUnit& OutputUnit::operator=(OutputUnit&& other) noexcept {
  if (this == &other) return *this;
  closeUnused(*this);
  unit = other.unit;
  name = std::move(other.name);
  stream = other.stream;
  crlf = other.crlf;
  console = other.console;
  buffer = other.buffer;
  pending = std::move(other.pending);
  emptyOnFirstRecord = other.emptyOnFirstRecord;
  ownsStream = other.ownsStream;
  gotRecord = other.gotRecord;
  holdFailures = other.holdFailures;
  failed = other.failed;
  slot = other.slot;
  if (slot != NO_SLOT) {
    const std::lock_guard<std::mutex> lock(tableLock);
    fileTable[slot].unit = this;
  }
  other.slot = NO_SLOT;
  other.stream = nullptr;
  other.buffer = nullptr;
  return *this;
}

OutputUnit::~OutputUnit() {
  // A file unit that goes out of use unclosed is closed, so its records are not lost; as at a
  // failed run's end, a file that got none keeps what it held.
  closeUnused(*this);
}

void flushOutput(OutputUnit& out) {
  if (out.buffer != nullptr || out.failed) return;
  drainPending(out);
  if (out.stream != nullptr && std::fflush(out.stream) != 0) failWrite(out);
}

namespace {

// Writes out what is buffered and closes the file. A file that got no record is emptied (the
// normal end: it then holds what the run wrote, nothing) or, after a failed run, kept. The
// temporary then takes the old file's place, now (AtClose) or at the commit (AllAtEnd).
void closeFile(OutputUnit& out, bool failedRun) {
  if (out.buffer != nullptr) return;
  if (out.console) {
    flushOutput(out);
    return;
  }
  if (out.stream == nullptr) return;
  drainPending(out);
  if (out.stream == nullptr) return;  // the write failed, and the failure is held
  if (failedRun) out.emptyOnFirstRecord = false;
  if (!emptyBeforeFirstRecord(out)) {
    failWrite(out);
    return;
  }
  std::FILE* stream = out.stream;
  const bool closed = out.ownsStream ? std::fclose(stream) == 0 : std::fflush(stream) == 0;
  out.stream = nullptr;
  bool committed = true;
  if (isRegistered(out)) {
    const std::lock_guard<std::mutex> lock(tableLock);
    FileEntry& e = fileTable[out.slot];
    e.unit = nullptr;
    const bool discard =
        !closed ||
        (failedRun && (commitMode == CommitMode::AllAtEnd || (!out.gotRecord && e.existed)));
    if (discard) {
      removeTemporary(e);
      releaseEntry(out);
    } else if (commitMode == CommitMode::AllAtEnd) {
      e.state = FileEntry::State::Closed;
      out.slot = NO_SLOT;
    } else {
      committed = commitEntry(e);
      releaseEntry(out);
    }
  }
  if (closed && committed) return;
  if (out.holdFailures) {
    out.failed = true;
    return;
  }
  failIo(ERR_WRITE, out.unit, out.name);
}

}  // namespace

void closeOutput(OutputUnit& out) {
  closeFile(out, false);
}

void closeAfterFailure(OutputUnit& out) {
  closeFile(out, true);
}

void writeRecords(OutputUnit& out, const FormatList& list, const Value* values, int count) {
  if (out.failed) return;
  if (out.buffer == nullptr && out.stream == nullptr) {
    failWrite(out);  // not open
    return;
  }
  out.gotRecord = true;
  StatementBuffer b;
  RecordState r;
  int next = 0;
  for (int k = 0; k < list.count; ++k) {
    const Item& item = list.items[static_cast<std::size_t>(k)];
    switch (item.kind) {
      case ItemKind::Literal:
        advanceTo(out, b, r);
        appendLiteral(out, b, r, literalText(list, item), item.quote);
        break;
      case ItemKind::Skip:
        r.position += static_cast<std::size_t>(item.w);
        break;
      case ItemKind::Slash:
        endRecord(out, b, r);
        break;
      default: {
        if (next >= count) {
          k = list.count;  // no value left: the statement ends here
          break;
        }
        advanceTo(out, b, r);
        renderField(item, values[next++], place(out, b, static_cast<std::size_t>(item.w)));
        r.highWater += static_cast<std::size_t>(item.w);
        r.position = r.highWater;
        break;
      }
    }
  }
  endRecord(out, b, r);
  handOver(out, b);
  if (out.console) flushOutput(out);
}

void writeRecordBlock(OutputUnit& out, std::string_view records) {
  if (out.failed) return;
  if (out.buffer == nullptr && out.stream == nullptr) {
    failWrite(out);  // not open
    return;
  }
  out.gotRecord = true;
  std::string& s = sinkOf(out);
  if (out.buffer == nullptr && s.size() + records.size() > s.capacity()) {
    drainPending(out);
    if (out.failed) return;
  }
  s.append(records);
  if (out.console) flushOutput(out);
}

void writeText(OutputUnit& out, std::string_view text) {
  if (out.failed) return;
  if (out.buffer == nullptr && out.stream == nullptr) {
    failWrite(out);  // not open
    return;
  }
  out.gotRecord = true;
  StatementBuffer b;
  RecordState r;
  if (!text.empty()) std::memcpy(place(out, b, text.size()), text.data(), text.size());
  endRecord(out, b, r);
  handOver(out, b);
  if (out.console) flushOutput(out);
}

}  // namespace rec
