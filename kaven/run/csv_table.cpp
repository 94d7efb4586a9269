// The CSV table of a run, each real through std::to_chars in its shortest form.
#include "kaven/run/csv_table.h"

#include <charconv>
#include <cstddef>
#include <cstring>

namespace kaven {
namespace {

// Eight reals of at most 24 characters each, the commas between them.
constexpr std::size_t CSV_LINE_CAPACITY = 8 * 25;

void appendReal(char* line, std::size_t& used, double v) {
  if (used > 0) line[used++] = ',';
  const auto result = std::to_chars(line + used, line + CSV_LINE_CAPACITY, v);
  used = static_cast<std::size_t>(result.ptr - line);
}

// The step's instant after a comma; nothing after it where the instant has no four-digit year.
void appendInstant(char* line, std::size_t& used, const CalendarAxis& calendar, const double& T,
                   const bool& milliseconds) {
  line[used++] = ',';
  Instant instant{};
  if (!instantOfDeckTime(calendar, T, instant)) return;
  char text[32];
  const std::size_t n = writeIsoUtc(instant, milliseconds, text);
  std::memcpy(line + used, text, n);
  used += n;
}

// Whether some step's instant falls between whole seconds.
bool calendarNeedsMilliseconds(const CalendarAxis& calendar, const InputModel& m) {
  for (int k = 1; k <= m.NT; ++k) {
    const double T = static_cast<double>(k - 1) * m.DELT + m.TINIT;
    Instant instant{};
    if (instantOfDeckTime(calendar, T, instant) && instant.time_since_epoch().count() % 1000 != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

void writeCsvTable(rec::OutputUnit& csv, const InputModel& m, const ResultColumns& c,
                   const CalendarAxis* calendar) {
  rec::writeText(csv, calendar == nullptr ? "time,head,seepage,total_seepage,bank_storage,"
                                            "bank_storage_volume,stage,recharge"
                                          : "time,utc,head,seepage,total_seepage,bank_storage,"
                                            "bank_storage_volume,stage,recharge");
  const bool milliseconds = calendar != nullptr && calendarNeedsMilliseconds(*calendar, m);
  char line[CSV_LINE_CAPACITY + 32];
  for (int k = 1; k <= m.NT; ++k) {
    // The same time as the results row: (k-1) converted and multiplied first, then TINIT added.
    const double T = static_cast<double>(k - 1) * m.DELT + m.TINIT;
    std::size_t used = 0;
    appendReal(line, used, T);
    if (calendar != nullptr) appendInstant(line, used, *calendar, T, milliseconds);
    for (const double v :
         {c.H[k], c.SEEP[k], c.SEEPT[k], c.BANK[k], c.BANKV[k], m.STAGE[k], m.RECH[k]}) {
      appendReal(line, used, v);
    }
    rec::writeText(csv, std::string_view(line, used));
  }
}

}  // namespace kaven
