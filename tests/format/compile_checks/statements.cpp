// Statements that the compile-time checks of writeRecords, checkedFormat and readRecords must
// refuse, and the units that cannot be copied. compile_check.cmake compiles this file once for
// each check: with FAULT defined the compile must fail with the check's own message; without it
// (the same statement, the fault removed) it must compile, so that nothing else makes the first
// fail.
#include <cstdint>

#include "format/record_reader.h"
#include "format/record_writer.h"

void statement(rec::OutputUnit& out, rec::InputUnit& in) {
  [[maybe_unused]] std::int32_t n = 0;
  [[maybe_unused]] double x = 0.0;
  [[maybe_unused]] char name[8] = {};
#if defined(WRITE_VALUE_OF_THE_WRONG_KIND)
#ifdef FAULT
  rec::writeRecords<"(I5, F10.3)">(out, x, x);  // a real for the I item
#else
  rec::writeRecords<"(I5, F10.3)">(out, n, x);
#endif
#elif defined(WRITE_TEXT_FOR_A_REAL)
#ifdef FAULT
  rec::writeRecords<"(A8, F10.3)">(out, "STATION", "1.5");
#else
  rec::writeRecords<"(A8, F10.3)">(out, "STATION", 1.5);
#endif
#elif defined(WRITE_ONE_VALUE_TOO_MANY)
#ifdef FAULT
  rec::writeRecords<"(I5, F10.3)">(out, n, x, x);
#else
  rec::writeRecords<"(I5, F10.3)">(out, n, x);
#endif
#elif defined(WRITE_ONE_VALUE_TOO_FEW)
#ifdef FAULT
  rec::writeRecords<"(I5, F10.3)">(out, n);
#else
  rec::writeRecords<"(I5, F10.3)">(out, n, x);
#endif
#elif defined(WRITE_MALFORMED_LIST)
#ifdef FAULT
  rec::writeRecords<"(I5, F10.)">(out, n, x);  // no digits after the point
#else
  rec::writeRecords<"(I5, F10.3)">(out, n, x);
#endif
#elif defined(READ_VARIABLE_OF_THE_WRONG_KIND)
#ifdef FAULT
  rec::readRecords<"(I5, F10.3)">(in, {}, x, x);  // a real for the I item
#else
  rec::readRecords<"(I5, F10.3)">(in, {}, n, x);
#endif
#elif defined(READ_TEXT_INTO_AN_INTEGER)
#ifdef FAULT
  rec::readRecords<"(A8)">(in, {}, n);
#else
  rec::readRecords<"(A8)">(in, {}, name);
#endif
#elif defined(READ_ONE_VARIABLE_TOO_MANY)
#ifdef FAULT
  rec::readRecords<"(I5, F10.3)">(in, {}, n, x, x);
#else
  rec::readRecords<"(I5, F10.3)">(in, {}, n, x);
#endif
#elif defined(READ_MALFORMED_LIST)
#ifdef FAULT
  rec::readRecords<"(I5 F10.3)">(in, {}, n, x);  // no comma between the items
#else
  rec::readRecords<"(I5, F10.3)">(in, {}, n, x);
#endif
#elif defined(TABLE_LINE_OF_THE_WRONG_KIND)
  // A line kept in a table and written later by the run-time form.
#ifdef FAULT
  constexpr const rec::FormatList& line = rec::checkedFormat<"(2X, I5)", double>();
#else
  constexpr const rec::FormatList& line = rec::checkedFormat<"(2X, I5)", std::int32_t>();
#endif
  const rec::Value values[] = {rec::value(n)};
  rec::writeRecords(out, line, values, 1);
#elif defined(TABLE_LINE_ONE_VALUE_TOO_MANY)
#ifdef FAULT
  constexpr const rec::FormatList& line = rec::checkedFormat<"(2X, I5)", std::int32_t, double>();
#else
  constexpr const rec::FormatList& line = rec::checkedFormat<"(2X, I5)", std::int32_t>();
#endif
  const rec::Value values[] = {rec::value(n)};
  rec::writeRecords(out, line, values, 1);
#elif defined(COPY_AN_OUTPUT_UNIT)
#ifdef FAULT
  rec::OutputUnit copy = out;
#else
  rec::OutputUnit& copy = out;
#endif
  rec::closeOutput(copy);
#elif defined(COPY_AN_INPUT_UNIT)
#ifdef FAULT
  rec::InputUnit copy = in;
#else
  rec::InputUnit& copy = in;
#endif
  rec::closeInput(copy);
#else
#error "no check named"
#endif
}
