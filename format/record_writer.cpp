// Formatted record writer: field rendering (I, F, D/E, A), record assembly and the three
// destinations. Called through writeRecords by every line tidegen and kaven write. The run's
// table of output files (opening, committing, signals) is in output_files.cpp.
#include "format/record_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "format/output_files.h"

namespace rec {

namespace {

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

// Writes the last N decimal digits of n at p (leading zeros where n is shorter), two at a time
// from the right, with no loop to run.
template <int N>
void putDigitsFixed(std::uint32_t n, char* p) {
  if constexpr (N >= 2) {
    std::memcpy(p + N - 2, DIGIT_PAIRS + 2 * (n % 100), 2);
    putDigitsFixed<N - 2>(n / 100, p);
  } else if constexpr (N == 1) {
    p[0] = static_cast<char>('0' + n % 10);
  }
}

// Writes the last `count` decimal digits of n, 0 <= count <= 8, at p (leading zeros where n is
// shorter).
void putDigitsShort(std::uint32_t n, int count, char* p) {
  switch (count) {
    case 1:
      putDigitsFixed<1>(n, p);
      break;
    case 2:
      putDigitsFixed<2>(n, p);
      break;
    case 3:
      putDigitsFixed<3>(n, p);
      break;
    case 4:
      putDigitsFixed<4>(n, p);
      break;
    case 5:
      putDigitsFixed<5>(n, p);
      break;
    case 6:
      putDigitsFixed<6>(n, p);
      break;
    case 7:
      putDigitsFixed<7>(n, p);
      break;
    case 8:
      putDigitsFixed<8>(n, p);
      break;
    default:
      break;  // no digits
  }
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

// A value times a power of ten, split into its integer part and where the rest lies: zero,
// below one half, exactly one half or above it.
struct ScaledValue {
  std::uint64_t whole = 0;
  bool restZero = true;
  int restAgainstHalf = -1;  // -1 below one half, 0 one half, +1 above
};

// The value m * 2^e times 10^p as a whole part and a rest, from one product or one division.
// Returns false when the operands leave the ranges in which the arithmetic is exact here (the
// whole part must stay below 2^64).
bool scaleSplit(const BinaryValue& v, int p, ScaledValue& out) {
  if (p >= 0) {
    if (p > MAX_SCALE_POWER) return false;
    const Wide n = Wide{v.m} * pow10Wide(p);
    if (v.e >= 0) {
      if (v.e > 10 || (n >> (64 - v.e)) != 0) return false;  // the product passes 2^64
      out.whole = static_cast<std::uint64_t>(n << v.e);
      return true;  // no rest
    }
    const int s = -v.e;
    if (s >= 128) return false;  // below 2^87 / 2^128: no digits from this path
    const Wide t = n >> s;
    if ((t >> 64) != 0) return false;
    const Wide r = n - (t << s);
    const Wide half = Wide{1} << (s - 1);
    out.whole = static_cast<std::uint64_t>(t);
    out.restZero = r == 0;
    out.restAgainstHalf = r < half ? -1 : (r == half ? 0 : 1);
    return true;
  }
  // Division by 10^-p (times 2^-e).
  if (-p > MAX_POW10_U64) return false;
  const std::uint64_t ten = POW10_U64[-p];
  if (v.e >= 0) {
    // m * 2^e below 2^64: an exact numerator.
    if (v.e > 10) return false;
    const std::uint64_t num = v.m << v.e;
    out.whole = num / ten;
    const std::uint64_t r = num - out.whole * ten;
    out.restZero = r == 0;
    out.restAgainstHalf = r < ten - r ? -1 : (r == ten - r ? 0 : 1);
    return true;
  }
  const int s = -v.e;
  if (s >= 64 || ten > (~std::uint64_t{0} >> s)) return false;
  const std::uint64_t den = ten << s;
  out.whole = v.m / den;
  const std::uint64_t r = v.m - out.whole * den;
  // 2r against den, without overflow: r < den < 2^64.
  out.restZero = r == 0;
  out.restAgainstHalf = r < den - r ? -1 : (r == den - r ? 0 : 1);
  return true;
}

// The d significant digits of a finite a > 0 from the integer path: digits is the integer
// nearest to a * 10^(d-1-k), exact ties to even, with 10^k <= a < 10^(k+1); a carry to 10^d
// gives 10^(d-1) and k + 1. Returns false where the path does not apply (subnormal values,
// magnitudes whose scaling leaves 64 bits).
bool exponentDigitsExact(double a, int d, std::uint64_t& digits, int& k) {
  const BinaryValue v = decompose(a);
  if (v.m < (std::uint64_t{1} << 52)) return false;
  // 2^b <= a < 2^(b+1), so k is floor(b log10 2) or one more: scaled for the lower one, the
  // value has d or d + 1 integer digits, and the one division by ten the larger k asks for
  // keeps the rounding exact (the dropped digit and whether anything follows it decide it).
  const int b = v.e + 52;
  const int estimate = (b * 78913) >> 18;  // 78913 / 2^18 is log10 2 to 8 digits
  ScaledValue x;
  if (!scaleSplit(v, d - 1 - estimate, x)) return false;
  std::uint64_t rounded = 0;
  if (x.whole >= POW10_U64[d]) {
    if (x.whole >= POW10_U64[d + 1]) return false;  // not reached: the estimate is a floor
    k = estimate + 1;
    rounded = x.whole / 10;
    const std::uint64_t dropped = x.whole - rounded * 10;
    if (dropped > 5 || (dropped == 5 && (!x.restZero || (rounded & 1U) != 0))) ++rounded;
  } else {
    if (x.whole < POW10_U64[d - 1]) return false;  // not reached: a >= 2^b
    k = estimate;
    rounded = x.whole;
    if (x.restAgainstHalf > 0 || (x.restAgainstHalf == 0 && (rounded & 1U) != 0)) ++rounded;
  }
  if (rounded == POW10_U64[d]) {
    rounded = POW10_U64[d - 1];  // 9.99... rounded up to the next power of ten
    ++k;
  }
  digits = rounded;
  return true;
}

// The d digits of a field the integer path does not take, from std::to_chars in scientific
// form: it gives the correctly rounded d significant digits as d.dd...e+XX (a carry to the next
// power of ten already shows there as 1.00...), so e is XX + 1. Kept out of line: the tables'
// fields never come here.
[[gnu::noinline]] char* convertedExponentDigits(double a, int d, char* p, int& e) {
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
  return p;
}

// Dw.d and Ew.d: 0.ddd times 10^e with 0.1 <= mantissa < 1. The digits come from the integer
// path where it applies, otherwise from std::to_chars (convertedExponentDigits).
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
  // Mostly none or one (the tables' fields are as wide as their values need).
  for (int k = 0; k < lead; ++k) *p++ = ' ';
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
    p = convertedExponentDigits(a, d, p, e);
  }
  const int m = e < 0 ? -e : e;
  if (m <= 99) {
    p[0] = letter;
    p[1] = e < 0 ? '-' : '+';
    std::memcpy(p + 2, DIGIT_PAIRS + 2 * m, 2);
  } else {
    // Three-digit exponents (every finite double has |e| <= 324) drop the letter.
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + m / 100);
    *p++ = static_cast<char>('0' + m / 10 % 10);
    *p = static_cast<char>('0' + m % 10);
  }
}

}  // namespace

// --- Destinations ---------------------------------------------------------------------------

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
// failed write with its report 38, not a death by SIGPIPE without a word; so is a file that
// reaches the limit on file size (`ulimit -f`), not a death by SIGXFSZ that leaves its
// temporary behind. Set up with the first console or file unit.
// The library build leaves the signals to the program it is part of (Python ignores SIGPIPE).
void ignoreWriteSignals() {
#ifndef REC_LIBRARY
  static const bool ignored =
      std::signal(SIGPIPE, SIG_IGN) != SIG_ERR && std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)ignored;
#endif
}

namespace {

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
constexpr std::size_t BLANKS_AT_ONCE = 8;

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
    ignoreWriteSignals();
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

void flushOutput(OutputUnit& out) {
  if (out.buffer != nullptr || out.failed) return;
  drainPending(out);
  if (out.stream != nullptr && std::fflush(out.stream) != 0) failWrite(out);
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

void writeRealRecord(OutputUnit& out, const FormatList& list, const double* values,
                     std::size_t columns) {
  if (out.failed) return;
  if (out.buffer == nullptr && out.stream == nullptr) {
    failWrite(out);  // not open
    return;
  }
  StatementBuffer b;
  // The record's end, and room for the eight blanks written at once below.
  if (columns + 2 + BLANKS_AT_ONCE > STATEMENT_BLOCK) {
    // Wider than the statement buffer: the general path hands it on in pieces.
    Value v[MAX_FORMAT_ITEMS];
    int count = 0;
    for (int k = 0; k < list.count; ++k) {
      if (list.items[static_cast<std::size_t>(k)].kind != ItemKind::Skip) {
        v[count] = value(values[count]);
        ++count;
      }
    }
    writeRecords(out, list, v, count);
    return;
  }
  out.gotRecord = true;
  // Blanks before a field, as the position moves past them; a skip at the end writes none.
  // The tables' runs of blanks are short: eight are written, and the field that follows
  // covers those beyond the run.
  char* p = b.chars;
  std::size_t blanks = 0;
  int next = 0;
  for (int k = 0; k < list.count; ++k) {
    const Item& item = list.items[static_cast<std::size_t>(k)];
    if (item.kind == ItemKind::Skip) {
      blanks += static_cast<std::size_t>(item.w);
      continue;
    }
    if (blanks > 0) {
      if (blanks <= BLANKS_AT_ONCE) {
        std::memcpy(p, "        ", BLANKS_AT_ONCE);
      } else {
        std::memset(p, ' ', blanks);
      }
      p += blanks;
      blanks = 0;
    }
    const double x = values[next++];
    if (!std::isfinite(x)) {
      renderNonFinite(item.w, x, p);
    } else if (item.kind == ItemKind::Fixed) {
      renderFixed(item.w, item.d, x, p);
    } else {
      renderExponent(item.w, item.d, x, item.kind == ItemKind::DExp ? 'D' : 'E', p);
    }
    p += item.w;
  }
  if (out.buffer == nullptr && out.crlf) *p++ = '\r';
  *p++ = '\n';
  b.used = static_cast<std::size_t>(p - b.chars);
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
