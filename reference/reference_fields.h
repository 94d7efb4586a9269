// Reference F, D and E fields from glibc's exact %.*f and %.*e digits, and the writer's field.
// Used by the writer property tests and the differential check bench/render_check.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format/record_writer.h"

namespace reference_fields {

// The Fw.d field as the record rules describe it, built from snprintf's digits.
inline std::string expectedFixed(int w, int d, double x) {
  char buf[2048];
  std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(x));
  std::string s = buf;
  const std::size_t point = s.find('.');
  std::string intPart = point == std::string::npos ? s : s.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : s.substr(point + 1);
  if (intPart == "0") intPart.clear();  // a magnitude below 1 has no integer digits
  const std::string sign = std::signbit(x) ? "-" : "";
  std::string chars = sign + intPart + "." + fraction;
  if (static_cast<int>(chars.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  if (intPart.empty() && static_cast<int>(chars.size()) < w) chars = sign + "0." + fraction;
  return std::string(static_cast<std::size_t>(w) - chars.size(), ' ') + chars;
}

// The Dw.d or Ew.d field (`letter` 'D' or 'E'), built from snprintf's digits.
inline std::string expectedExponent(int w, int d, double x, char letter) {
  std::string digits;
  int e = 0;
  if (x == 0.0) {
    digits.assign(static_cast<std::size_t>(d), '0');
  } else {
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(x));  // d.ddd e+XX, 1 <= m < 10
    const std::string s = buf;
    const std::size_t at = s.find('e');
    digits = s.substr(0, 1) + (d > 1 ? s.substr(2, at - 2) : "");
    e = std::atoi(s.c_str() + at + 1) + 1;  // 0.ddd form: one more than for d.dd
  }
  char exponent[16];
  if (std::abs(e) <= 99) {
    std::snprintf(exponent, sizeof exponent, "%c%c%02d", letter, e < 0 ? '-' : '+', std::abs(e));
  } else {
    std::snprintf(exponent, sizeof exponent, "%c%03d", e < 0 ? '-' : '+', std::abs(e));
  }
  const std::string sign = std::signbit(x) ? "-" : "";
  std::string chars = sign + "." + digits + exponent;
  if (static_cast<int>(chars.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  if (static_cast<int>(chars.size()) < w) chars = sign + "0." + digits + exponent;
  return std::string(static_cast<std::size_t>(w) - chars.size(), ' ') + chars;
}

// The writer's field of width w for one item: the value checked against the two above.
inline std::string rendered(rec::ItemKind kind, int w, int d, const rec::Value& v) {
  rec::Item item;
  item.kind = kind;
  item.w = w;
  item.d = d;
  std::string s(static_cast<std::size_t>(w), '?');
  rec::renderField(item, v, s.data());
  return s;
}

}  // namespace reference_fields
