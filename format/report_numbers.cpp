#include "format/report_numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace rec {

namespace {

constexpr int MAX_DIGITS = std::numeric_limits<double>::max_digits10;

// The longest %.*f text of a double: a sign, the 309 digits of the largest value, the point and
// the decimals.
constexpr std::size_t FIXED_BUFFER =
    1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + static_cast<std::size_t>(MAX_DIGITS);

}  // namespace

std::string significantDigits(double value, int digits) {
  // %.*g with at most 17 digits: a sign, 17 digits, the point and an exponent of 5 characters.
  std::array<char, 32> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general,
                    std::clamp(digits, 1, MAX_DIGITS));
  if (ec != std::errc{}) return "?";  // not reached: the buffer fits every double
  return {buffer.data(), end};
}

std::string reportNumber(double value, int digits) {
  if (std::isnan(value)) return "not determined";
  return significantDigits(value, digits);
}

std::string csvFixed(double value, int decimals) {
  if (std::isnan(value)) return {};
  std::array<char, FIXED_BUFFER> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                    std::clamp(decimals, 0, MAX_DIGITS));
  if (ec != std::errc{}) return "?";  // not reached: the buffer fits every double
  return {buffer.data(), end};
}

std::string shortestRoundTrip(double value) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc{}) return "?";  // not reached: the buffer fits every double
  return {buffer.data(), end};
}

std::string jsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  return shortestRoundTrip(value);
}

}  // namespace rec
