// Fuzz target: kaven fit's observed file. The bytes are the CSV text; it is read against a fixed
// deck (span 0 to 10, XZERO 5), once with deck times and once with ISO 8601 times on a calendar
// axis. Every row it accepts must pass the checks it promises: finite values, a positive sigma,
// a well beyond the stream, a time within the simulated span.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kaven/fit/fit_observed.h"
#include "kaven/model/model.h"
#include "kaven/run/calendar_time.h"

namespace {

kaven::InputModel deck;

void check(const std::vector<kaven::Observation>& rows, const std::string& fault) {
  if (!fault.empty()) {
    fuzz::require(fault.find('\n') == std::string::npos, "a fault of more than one line");
    return;
  }
  fuzz::require(!rows.empty(), "accepted without rows");
  for (const kaven::Observation& o : rows) {
    fuzz::require(std::isfinite(o.time) && std::isfinite(o.head) && std::isfinite(o.x) &&
                      std::isfinite(o.sigma),
                  "a row with a value that is not finite", o.line);
    fuzz::require(o.sigma > 0.0, "a row with sigma not above zero", o.line);
    fuzz::require(o.x > deck.XZERO, "a row within the stream", o.line);
    fuzz::require(o.time >= 0.0 && o.time <= 10.0, "a row outside the span", o.line);
    fuzz::require(o.line >= 2, "a row numbered as the header", o.line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  deck.XZERO = 5.0;
  deck.X = 50.0;
  deck.DELT = 1.0;
  deck.TINIT = 0.0;
  deck.NT = 11;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kaven::Observation> rows;
  check(rows, kaven::parseObserved(text, deck, rows));
  kaven::CalendarAxis axis;
  axis.unit = kaven::TimeUnit::Hour;
  if (!kaven::readIsoInstant("2024-03-01T00:00Z", axis.origin).empty()) fuzz::finding("origin", 0);
  check(rows, kaven::parseObserved(text, deck, rows, &axis));
  return 0;
}
