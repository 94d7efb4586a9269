// The CSV table of a run, each real through std::to_chars in its shortest form.
#include "kaven/csv_table.h"

#include <charconv>
#include <cstddef>

namespace kaven {
namespace {

// Eight reals of at most 24 characters each, the commas between them.
constexpr std::size_t CSV_LINE_CAPACITY = 8 * 25;

void appendReal(char* line, std::size_t& used, double v) {
  if (used > 0) line[used++] = ',';
  const auto result = std::to_chars(line + used, line + CSV_LINE_CAPACITY, v);
  used = static_cast<std::size_t>(result.ptr - line);
}

}  // namespace

void writeCsvTable(rec::OutputUnit& csv, const InputModel& m, const ResultColumns& c) {
  rec::writeText(csv,
                 "time,head,seepage,total_seepage,bank_storage,bank_storage_volume,stage,recharge");
  char line[CSV_LINE_CAPACITY];
  for (int k = 1; k <= m.NT; ++k) {
    // The same time as the results row: (k-1) converted and multiplied first, then TINIT added.
    const double T = static_cast<double>(k - 1) * m.DELT + m.TINIT;
    std::size_t used = 0;
    for (const double v :
         {T, c.H[k], c.SEEP[k], c.SEEPT[k], c.BANK[k], c.BANKV[k], m.STAGE[k], m.RECH[k]}) {
      appendReal(line, used, v);
    }
    rec::writeText(csv, std::string_view(line, used));
  }
}

}  // namespace kaven
