// Differential check of the writer's F, D and E fields against fields built from the C
// library's exact conversions (glibc's %.*f and %.*e round the exact binary value, ties to
// even), on millions of values aimed at the integer path's edges: every binary exponent, the
// neighbours of every power of ten, exact decimal ties at their own digit count, and the fields
// the programs write. Run by bench/run-benchmarks before the timings; exits 1 on a mismatch.
//   render_check           about 12 million fields (12 s)
//   render_check --short   about a million (the test suite's form): every binary exponent with
//                          one mantissa instead of eight, every power of ten's neighbours, a
//                          twentieth of the ties and of the program values
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "format/record_writer.h"
#include "reference/reference_fields.h"

namespace {

__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

using reference_fields::expectedExponent;
using reference_fields::expectedFixed;
using reference_fields::rendered;

long checked = 0;
int failures = 0;

void checkFixed(int w, int d, double x) {
  ++checked;
  const std::string got = rendered(rec::ItemKind::Fixed, w, d, rec::value(x));
  const std::string want = expectedFixed(w, d, x);
  if (got != want && ++failures <= 20) {
    std::printf("F%d.%d of %a (%.17g): \"%s\" want \"%s\"\n", w, d, x, x, got.c_str(),
                want.c_str());
  }
}

void checkExponent(int w, int d, double x) {
  ++checked;
  const std::string got = rendered(rec::ItemKind::DExp, w, d, rec::value(x));
  const std::string want = expectedExponent(w, d, x, 'D');
  if (got != want && ++failures <= 20) {
    std::printf("D%d.%d of %a (%.17g): \"%s\" want \"%s\"\n", w, d, x, x, got.c_str(),
                want.c_str());
  }
}

// Every digit count the integer path takes and a little beyond it, in fields that fit.
void checkAllDigitCounts(double x) {
  for (int d = 1; d <= 19; ++d) checkExponent(d + 7, d, x);
  for (int d = 0; d <= 19; ++d) checkFixed(d + 22, d, x);
}

// The fields the programs write.
void checkProgramFields(double x) {
  checkFixed(10, 6, x);
  checkFixed(12, 4, x);
  checkFixed(6, 2, x);
  checkExponent(13, 6, x);
  checkExponent(11, 5, x);
  checkExponent(10, 4, x);
  checkExponent(10, 3, x);
  checkExponent(12, 3, x);
}

int digitsOf(Wide n) {
  int count = 0;
  while (n != 0) {
    n /= 10;
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const bool full = argc < 2;
  if (argc > 2 || (!full && std::strcmp(argv[1], "--short") != 0)) {
    std::fprintf(stderr, "usage: render_check [--short]\n");
    return 2;
  }
  const int mantissasPerExponent = full ? 8 : 1;
  const int ties = full ? 400000 : 20000;
  const int programValues = full ? 300000 : 15000;

  std::mt19937_64 rng(20240617);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_real_distribution<double> unit(1.0, 2.0);

  // Every binary exponent of the normal range and the subnormals, random mantissas.
  for (int b = -1074; b <= 1023; ++b) {
    for (int n = 0; n < mantissasPerExponent; ++n) {
      const double x = std::ldexp(unit(rng), b);
      checkAllDigitCounts(x);
      checkAllDigitCounts(-x);
    }
  }
  // The neighbours of the powers of ten, where the decimal exponent changes and roundings
  // carry into one more digit.
  for (int p = -323; p <= 308; ++p) {
    double x = std::pow(10.0, p);
    for (int k = 0; k < 6; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 12; ++k) {
      checkAllDigitCounts(x);
      x = std::nextafter(x, INFINITY);
    }
    // 9.99..95 style values just below a power of ten at each digit count.
    for (int d = 1; d <= 17; ++d) {
      const double y = std::pow(10.0, p) * (1.0 - 0.5 * std::pow(10.0, -d));
      checkExponent(d + 7, d, y);
      checkExponent(d + 7, d, std::nextafter(y, 0.0));
      checkExponent(d + 7, d, std::nextafter(y, INFINITY));
    }
  }
  // Exact decimal ties: an odd M times 2^-n has the digits of M 5^n, the last one a 5 when
  // n >= 1, so it is a tie at one digit fewer (E and D) and at n - 1 places (F).
  for (int n = 0; n < ties; ++n) {
    const int shift = static_cast<int>(bits(rng) % 40);
    const int mantissaBits = 1 + static_cast<int>(bits(rng) % 53);
    const std::uint64_t M = (bits(rng) >> (64 - mantissaBits)) | 1U;
    const double x = std::ldexp(static_cast<double>(M), -shift);
    Wide decimal = M;
    bool fits = true;
    for (int k = 0; k < shift && fits; ++k) {
      if (decimal > (~Wide{0}) / 5) fits = false;
      decimal *= 5;
    }
    if (fits) {
      const int significant = digitsOf(decimal);
      if (significant >= 2 && significant <= 20) {
        checkExponent(significant + 6, significant - 1, x);
        checkExponent(significant + 6, significant - 1, -x);
      }
    }
    if (shift >= 1) checkFixed(shift + 24, shift - 1, x);
    // Integers ending in 5 are ties at the digits before it.
    const std::uint64_t five = (bits(rng) % 100000000000000ULL) * 10 + 5;
    const int fiveDigits = digitsOf(five);
    checkExponent(fiveDigits + 6, fiveDigits - 1, static_cast<double>(five));
  }
  // The values the programs print: tide values, day numbers, kaven's columns.
  for (int n = 0; n < programValues; ++n) {
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    checkProgramFields(static_cast<float>(600.0 * u - 300.0));
    checkProgramFields(1.0 + 999.0 * u);
    const double magnitude = std::pow(10.0, 30.0 * u - 15.0);
    checkProgramFields((bits(rng) & 1U) != 0 ? -magnitude : magnitude);
    double any = 0.0;
    const std::uint64_t pattern = bits(rng);
    std::memcpy(&any, &pattern, sizeof any);
    if (std::isfinite(any)) checkProgramFields(any);
  }
  checkProgramFields(0.0);
  checkProgramFields(-0.0);

  std::printf("render_check: %ld fields, %d mismatches\n", checked, failures);
  return failures == 0 ? 0 : 1;
}
