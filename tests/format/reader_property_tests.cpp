// Reading numbers against the C library: many random decimal strings, in every form a field or
// a free-form value may take, are read by the reader and, rewritten in the C library's own
// notation, by std::strtod and std::strtof; the results must agree bit for bit. Exact ties and
// near-ties come from the exact decimal expansions of midpoints between neighbouring values.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "format/record_reader.h"

namespace {

// One number in the reader's notation and the same number in the C library's.
struct Pair {
  std::string field;  // as typed in a field or a free-form list
  std::string c;      // for strtod / strtof
  int d = 0;          // the field's implied decimal digits
};

template <class T>
std::uint64_t bitsOf(T v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof v);
  return b;
}

std::string digitsOf(std::mt19937_64& rng, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += static_cast<char>('0' + rng() % 10);
  return s;
}

// A random number: sign, digits with or without a point, exponent in one of its forms. A
// free-form value has no implied point, no blanks and may use the letter Q.
Pair randomPair(std::mt19937_64& rng, bool freeForm) {
  Pair p;
  const int lengthClass = static_cast<int>(rng() % 10);
  const int n = lengthClass < 6   ? 1 + static_cast<int>(rng() % 20)
                : lengthClass < 9 ? 20 + static_cast<int>(rng() % 100)
                                  : 700 + static_cast<int>(rng() % 400);
  std::string digits = digitsOf(rng, n);
  if (rng() % 4 == 0) digits.insert(0, std::string(rng() % 30, '0'));  // leading zeros
  const std::string sign = rng() % 3 == 0 ? "-" : (rng() % 5 == 0 ? "+" : "");
  std::string cSign = sign == "-" ? "-" : "";
  std::string mantissa;
  std::string cMantissa;
  if (rng() % 2 == 0) {
    // A point somewhere: the field's d does not matter.
    const std::size_t at = rng() % (digits.size() + 1);
    mantissa = digits.substr(0, at) + "." + digits.substr(at);
    cMantissa = mantissa;
    p.d = static_cast<int>(rng() % 10);
  } else {
    // No point: the last d digits are the fraction.
    p.d = freeForm ? 0 : static_cast<int>(rng() % 25);
    mantissa = digits;
    std::string padded = digits;
    if (padded.size() < static_cast<std::size_t>(p.d) + 1) {
      padded.insert(0, static_cast<std::size_t>(p.d) + 1 - padded.size(), '0');
    }
    cMantissa = padded.substr(0, padded.size() - static_cast<std::size_t>(p.d)) + "." +
                padded.substr(padded.size() - static_cast<std::size_t>(p.d));
  }
  std::string exponent;
  std::string cExponent;
  const int form = static_cast<int>(rng() % 6);
  if (form > 0) {
    const int e = static_cast<int>(rng() % 700) - 350;
    const std::string magnitude = std::to_string(e < 0 ? -e : e);
    const char* letters = "EeDdQq";
    const char letter = letters[rng() % (freeForm ? 6 : 4)];
    if (form == 1) {
      exponent = (e < 0 ? "-" : "+") + magnitude;  // sign directly followed by digits
    } else if (form == 2) {
      exponent = std::string(1, letter) + (e < 0 ? "-" : "") + magnitude;
    } else {
      exponent = std::string(1, letter) + (e < 0 ? "-" : "+") + magnitude;
    }
    cExponent = std::string("e") + std::to_string(e);
  }
  p.field = sign + mantissa + exponent;
  p.c = cSign + cMantissa + cExponent;
  if (!freeForm && rng() % 4 == 0) {
    // Blanks anywhere in a fixed field are ignored.
    const std::size_t at = rng() % (p.field.size() + 1);
    p.field.insert(at, std::string(1 + rng() % 3, ' '));
    p.field.insert(0, std::string(rng() % 4, ' '));
  }
  return p;
}

void expectSame(const Pair& p) {
  double d = 1.0;
  ASSERT_TRUE(rec::convertFixed(p.field, p.d, d)) << '"' << p.field << '"';
  EXPECT_EQ(bitsOf(d), bitsOf(std::strtod(p.c.c_str(), nullptr)))
      << '"' << p.field << "\" d=" << p.d << " as " << p.c;
  float f = 1.0F;
  ASSERT_TRUE(rec::convertFixed(p.field, p.d, f));
  EXPECT_EQ(bitsOf(f), bitsOf(std::strtof(p.c.c_str(), nullptr)))
      << '"' << p.field << "\" d=" << p.d << " as " << p.c;
}

TEST(ReadAgainstCLibrary, RandomFixedFields) {
  std::mt19937_64 rng(20260101);
  for (int k = 0; k < 50000; ++k) {
    expectSame(randomPair(rng, false));
    if (HasFailure()) return;  // one counterexample is enough to read
  }
}

TEST(ReadAgainstCLibrary, RandomFreeFormValues) {
  std::mt19937_64 rng(7);
  for (int k = 0; k < 20000; ++k) {
    const Pair p = randomPair(rng, true);
    // The value, then a second one for the float, separated by a comma.
    const std::string line = p.field + ", " + p.field;
    rec::InputUnit in = rec::bufferInput(line);
    double d = 1.0;
    float f = 1.0F;
    ASSERT_EQ(rec::readFreeForm(in, {}, d, f), 0) << line;
    EXPECT_EQ(bitsOf(d), bitsOf(std::strtod(p.c.c_str(), nullptr))) << p.field << " as " << p.c;
    EXPECT_EQ(bitsOf(f), bitsOf(std::strtof(p.c.c_str(), nullptr))) << p.field << " as " << p.c;
    if (HasFailure()) return;
  }
}

// An exact decimal expansion "d.ddd...e±x" printed with far more digits than it needs (its
// tail is zeros), moved off its value: nudge +1 puts a 1 in the last digit, just above it;
// nudge -1 lowers its last nonzero digit and fills the rest with 9s, just below it.
std::string nudged(const std::string& exact, int nudge) {
  const std::size_t e = exact.find('e');
  std::string mant = exact.substr(0, e);
  if (nudge > 0) {
    mant.back() = '1';
  } else if (nudge < 0) {
    const std::size_t last = mant.find_last_not_of(".0");
    mant[last] = static_cast<char>(mant[last] - 1);
    for (std::size_t j = last + 1; j < mant.size(); ++j) {
      if (mant[j] != '.') mant[j] = '9';
    }
  }
  return mant + exact.substr(e);
}

// Values halfway between neighbouring floats and doubles, written out exactly: ties (to even)
// and values just off them. The double midpoints have up to 767 significant digits, printed
// with 1100: beyond the digits the reader keeps, where only the rest's being nonzero counts.
TEST(ReadAgainstCLibrary, TiesAndNearTies) {
  if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "no extended long double to hold double midpoints";
  std::mt19937_64 rng(99);
  char text[1200];
  for (int k = 0; k < 4000; ++k) {
    // A float midpoint is a double.
    const std::uint32_t fb = static_cast<std::uint32_t>(rng()) & 0x7f7fffffU;
    float lo = 0.0F;
    std::memcpy(&lo, &fb, sizeof lo);
    const float hi = std::nextafter(lo, FLT_MAX);
    const double mid = (static_cast<double>(lo) + static_cast<double>(hi)) / 2.0;
    std::snprintf(text, sizeof text, "%.*e", 1100, mid);
    // A double midpoint is exact in the x87 extended format.
    const std::uint64_t db = rng() & 0x7fefffffffffffffULL;
    double dlo = 0.0;
    std::memcpy(&dlo, &db, sizeof dlo);
    const double dhi = std::nextafter(dlo, DBL_MAX);
    const long double dmid = (static_cast<long double>(dlo) + static_cast<long double>(dhi)) / 2.0L;
    char dtext[1200];
    std::snprintf(dtext, sizeof dtext, "%.*Le", 1100, dmid);
    for (int nudge = -1; nudge <= 1; ++nudge) {
      const std::string s = nudged(text, nudge);
      float f = 0.0F;
      ASSERT_TRUE(rec::convertFixed(s, 0, f));
      EXPECT_EQ(bitsOf(f), bitsOf(std::strtof(s.c_str(), nullptr))) << s;
      const std::string ds = nudged(dtext, nudge);
      double v = 0.0;
      ASSERT_TRUE(rec::convertFixed(ds, 0, v));
      EXPECT_EQ(bitsOf(v), bitsOf(std::strtod(ds.c_str(), nullptr))) << ds;
      // The tie itself must go to the even neighbour, the nudged values away from it.
      if (nudge == 0) {
        EXPECT_EQ(bitsOf(v) & 1U, 0U) << ds;
      } else {
        EXPECT_EQ(v, nudge > 0 ? dhi : dlo) << ds;
      }
    }
    if (HasFailure()) return;
  }
}

}  // namespace
