// F, D and E fields of many random values checked against fields built from the C library's
// exact conversions (glibc's %.*f and %.*e give the exact binary value correctly rounded, exact
// ties to even): all magnitudes, both signs, exact binary ties, carries across powers of ten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "format/record_writer.h"
#include "reference/reference_fields.h"

namespace {

using reference_fields::expectedExponent;
using reference_fields::expectedFixed;
using reference_fields::rendered;

// A value of one of several families, each aimed at a different part of the rules.
struct Draw {
  double x;
  int tieDigits;  // for exact binary ties: the decimal digits at which the value is a tie
};

Draw drawValue(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> family(0, 5);
  std::uniform_int_distribution<std::uint64_t> bits;
  const double sign = (bits(rng) & 1U) != 0 ? -1.0 : 1.0;
  switch (family(rng)) {
    case 0: {  // any finite double: subnormals to the largest
      double x = 0.0;
      do {
        const std::uint64_t b = bits(rng);
        std::memcpy(&x, &b, sizeof x);
      } while (!std::isfinite(x));
      return {x, -1};
    }
    case 1: {  // the magnitudes that records show in full
      std::uniform_real_distribution<double> m(0.5, 1.0);
      std::uniform_int_distribution<int> e(-40, 50);
      return {sign * std::ldexp(m(rng), e(rng)), -1};
    }
    case 2: {  // exact ties: k / 2^n has n decimal fraction digits and is a tie at n - 1
      std::uniform_int_distribution<int> n(1, 24);
      const int places = n(rng);
      const auto k = static_cast<double>((bits(rng) >> 40) | 1U);  // odd: exactly n places
      return {sign * std::ldexp(k, -places), places - 1};
    }
    case 3: {  // next to a power of ten: carries into one more digit
      std::uniform_int_distribution<int> p(-30, 30);
      std::uniform_int_distribution<int> ulps(-4, 4);
      double x = std::pow(10.0, p(rng));
      for (int k = ulps(rng); k != 0; k += k > 0 ? -1 : 1) {
        x = std::nextafter(x, k > 0 ? INFINITY : 0.0);
      }
      return {sign * x, -1};
    }
    case 4: {  // single precision, widened
      std::uniform_real_distribution<float> m(0.5F, 1.0F);
      std::uniform_int_distribution<int> e(-30, 40);
      return {sign * static_cast<double>(std::ldexp(m(rng), e(rng))), -1};
    }
    default: {  // zeros and tiny values that round to zero
      std::uniform_int_distribution<int> e(-1074, -20);
      return {(bits(rng) & 2U) != 0 ? sign * 0.0 : sign * std::ldexp(1.0, e(rng)), -1};
    }
  }
}

TEST(WriterProperty, FixedAndExponentFieldsMatchExactConversions) {
  std::mt19937_64 rng(20240611);  // fixed seed: a failure names a value that can be rerun
  std::uniform_int_distribution<int> width(1, 40);
  std::uniform_int_distribution<int> coin(0, 3);
  // The fields the programs write, beside random ones.
  const int used[][2] = {{10, 6}, {12, 4}, {13, 6}, {11, 5}, {10, 4}, {10, 3}, {12, 3}, {6, 2}};
  constexpr int kValues = 300000;
  int failures = 0;
  for (int n = 0; n < kValues && failures < 10; ++n) {
    const Draw draw = drawValue(rng);
    const rec::Value v = rec::value(draw.x);
    int w = 0;
    int d = 0;
    if (coin(rng) == 0) {
      const auto& f = used[static_cast<std::size_t>(n) % std::size(used)];
      w = f[0];
      d = f[1];
    } else {
      w = width(rng);
      d = std::uniform_int_distribution<int>(0, w)(rng);
    }
    // A tie is only a tie at its own digit count: aim F there half of the time.
    const int fd = (draw.tieDigits >= 0 && coin(rng) < 2) ? draw.tieDigits : d;
    const int fw = std::max(w, fd + 2);
    const int ed = std::max(d, 1);
    const std::string f = rendered(rec::ItemKind::Fixed, fw, fd, v);
    const std::string fWant = expectedFixed(fw, fd, draw.x);
    const std::string e = rendered(rec::ItemKind::EExp, w, ed, v);
    const std::string eWant = expectedExponent(w, ed, draw.x, 'E');
    const std::string dd = rendered(rec::ItemKind::DExp, w, ed, v);
    const std::string dWant = expectedExponent(w, ed, draw.x, 'D');
    if (f != fWant || e != eWant || dd != dWant) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << draw.x << std::defaultfloat << " (" << draw.x << ")\n"
                    << "  F" << fw << "." << fd << ": \"" << f << "\" want \"" << fWant << "\"\n"
                    << "  E" << w << "." << ed << ": \"" << e << "\" want \"" << eWant << "\"\n"
                    << "  D" << w << "." << ed << ": \"" << dd << "\" want \"" << dWant << "\"";
    }
  }
}

}  // namespace
