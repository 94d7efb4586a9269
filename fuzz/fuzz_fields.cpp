// Fuzz target: fixed-format field reads. Each field conversion (Iw, Fw.d into float and double)
// is checked against a reference built on the C library, and the programs' answer formats are
// read from a buffer with the error status taken back and not taken back.
//
// Input: byte 0 picks d (0 to 9) and which format list is read; the rest is the field/record.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "format/io_error.h"
#include "format/record_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

// Longer fields add nothing a 512-column field does not show, and keep the reference exponent
// arithmetic far from any overflow.
constexpr std::size_t MAX_FIELD = 512;

// Reference reading of an Iw field: blanks removed, an optional sign, digits only.
// Returns 1 valid, 0 invalid.
int referenceInteger(std::string_view field, std::int32_t& v) {
  std::string s;
  for (const char c : field) {
    if (c != ' ') s.push_back(c);
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long m = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    m = m * 10 + (s[i] - '0');
    if (m > 2147483648LL) return 0;
  }
  if (negative) m = -m;
  if (m > 2147483647LL) return 0;
  v = static_cast<std::int32_t>(m);
  return 1;
}

// Reference reading of an Fw.d field. Returns 1 valid with `text` a C-library number for the
// value, 0 invalid, -1 a form without any mantissa digit (sign or point alone), not compared.
int referenceFixed(std::string_view field, int d, std::string& text) {
  std::string s;
  for (const char c : field) {
    if (c != ' ') s.push_back(c);
  }
  if (s.empty()) {
    text = "0";
    return 1;
  }
  std::size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  std::string digits;
  bool point = false;
  long long fraction = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  long long exponent = 0;
  if (i < s.size()) {
    const char c = s[i];
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (!letter && c != '+' && c != '-') return 0;
    if (letter) ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i == s.size()) return digits.empty() ? -1 : 0;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return 0;
      if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (expNegative) exponent = -exponent;
  }
  if (digits.empty()) return -1;
  exponent -= point ? fraction : d;
  text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  return 1;
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool sameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

void checkConversions(std::string_view field, int d) {
  std::int32_t i = 0;
  std::int32_t iRef = 0;
  const bool iOk = rec::convertInteger(field, i);
  const int iWant = referenceInteger(field, iRef);
  fuzz::require(iOk == (iWant == 1), "Iw validity differs from the reference", iWant);
  if (iOk) fuzz::require(i == iRef, "Iw value differs from the reference", i);

  std::string text;
  const int fWant = referenceFixed(field, d, text);
  double x = 0.0;
  float f = 0.0F;
  const bool xOk = rec::convertFixed(field, d, x);
  const bool fOk = rec::convertFixed(field, d, f);
  fuzz::require(xOk == fOk, "Fw.d validity differs between float and double", d);
  if (fWant == -1) return;
  fuzz::require(xOk == (fWant == 1), "Fw.d validity differs from the reference", fWant);
  if (!xOk) return;
  // strtod and strtof round correctly, to nearest and ties to even, subnormals included.
  const double xRef = std::strtod(text.c_str(), nullptr);
  const float fRef = std::strtof(text.c_str(), nullptr);
  fuzz::require(sameBits(x, xRef), "Fw.d into double differs from strtod", d);
  fuzz::require(sameBits(f, fRef), "Fw.d into float differs from strtof", d);
}

// Reads the record by one of the programs' answer formats; the status must be 0 or 64, taken
// back or ending the run.
template <rec::FixedString S, class... Args>
void readAnswer(std::string_view record, bool takeBack, Args&... args) {
  rec::InputUnit in = rec::bufferInput(record);
  int status = 0;
  try {
    status = rec::readRecords<S>(in, {.takeBackErrors = takeBack}, args...);
    fuzz::require(takeBack || status == 0, "status returned though not taken back", status);
  } catch (const rec::ProgramEnd& end) {
    fuzz::require(!takeBack, "run ended though the error was taken back", end.status);
    status = end.status;
  }
  fuzz::require(status == 0 || status == rec::ERR_CONVERSION, "unexpected read status", status);
}

void readAnswers(std::string_view record, int which, bool takeBack) {
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  std::int32_t e = 0;
  float x = 0.0F;
  double y = 0.0;
  char t6[6];
  char t40[40];
  char t50[50];
  char t70[70];
  char t80[80];
  switch (which) {
    case 0:
      readAnswer<"(2I2, I3, I4)">(record, takeBack, a, b, c, e);
      break;
    case 1:
      readAnswer<"(I5, F10.5)">(record, takeBack, a, x);
      break;
    case 2:
      readAnswer<"(F6.1)">(record, takeBack, x);
      break;
    case 3:
      readAnswer<"(I3, 2I2)">(record, takeBack, a, b, c);
      break;
    case 4:
      readAnswer<"(I1, F6.2)">(record, takeBack, a, x);
      break;
    case 5:
      readAnswer<"(A40)">(record, takeBack, t40);
      break;
    case 6:
      readAnswer<"(A6)">(record, takeBack, t6);
      break;
    case 7:
      readAnswer<"(A50)">(record, takeBack, t50);
      break;
    case 8:
      readAnswer<"(A70)">(record, takeBack, t70);
      break;
    case 9:
      readAnswer<"(A80)">(record, takeBack, t80);
      break;
    default:
      // Fields past a skip and in a double: the reader's other paths.
      readAnswer<"(3X, F12.3, 2X, I7)">(record, takeBack, y, a);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int selector = data[0];
  const std::string_view record(reinterpret_cast<const char*>(data + 1),
                                std::min(size - 1, MAX_FIELD));
  checkConversions(record, selector % 10);
  readAnswers(record, (selector / 10) % 11, (selector & 0x80) != 0);
  return 0;
}
