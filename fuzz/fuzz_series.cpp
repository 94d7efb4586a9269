// Fuzz target: the observed series' reader. The first byte chooses the settings (delimiter, time
// format, date order, header line, a zone with daylight saving), the rest is the file's text.
// Every refusal must be one line; every series accepted must keep what the reader promises:
// times in order, values finite and within their limit or missing only where not needed, the
// counts and lines consistent, each kept time text the row's.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "series/observed_series.h"
#include "series/time_zones.h"

namespace {

series::ValueColumn column(const char* role, series::Quantity quantity, bool needed) {
  series::ValueColumn c;
  c.role = role;
  c.names = {role};
  c.quantity = quantity;
  c.needed = needed;
  c.required = needed;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  series::SeriesOptions o;
  o.delimiter = static_cast<series::Delimiter>(choice % 5);
  o.timeFormat = static_cast<series::TimeFormat>((choice / 5) % 4);
  o.dateOrder = static_cast<series::DateOrder>((choice / 20) % 4);
  o.headerLine = (choice & 0x80) != 0 ? 0 : -1;
  if (o.headerLine == 0) o.timeColumn = "1";
  o.keepLines = true;
  o.keepTimeTexts = true;
  o.missing = {"-9999"};
  o.columns = {column("level", series::Quantity::Length, true),
               column("pressure", series::Quantity::Pressure, false)};
  o.columns[0].names = {"level", "depth"};
  if (o.headerLine == 0) {
    o.columns[0].choice = "2";
    o.columns[1].choice = "3";
  }
  if ((choice & 0x40) != 0) {
    static const date::time_zone* berlin = nullptr;
    if (berlin == nullptr && !tidegen::checkNamedZone("Europe/Berlin", berlin).empty()) {
      fuzz::finding("the zone Europe/Berlin", 0);
    }
    o.zone = berlin;
    o.zoneName = "Europe/Berlin";
  }
  series::ObservedSeries s;
  series::SeriesFault f;
  if (!series::parseObservedSeries(text, o, s, f)) {
    fuzz::require(!f.message.empty(), "a refusal without a message");
    fuzz::require(f.message.find('\n') == std::string::npos, "a refusal of more than one line");
    return 0;
  }
  const std::size_t n = s.times.size();
  fuzz::require(n > 0, "accepted without rows");
  fuzz::require(s.values.size() == 2 && s.values[0].size() == n && s.values[1].size() == n,
                "columns of another length than the times");
  fuzz::require(s.lines.size() == n && s.timeEnds.size() == n, "lines or time texts missing");
  for (std::size_t i = 0; i < n; ++i) {
    const int line = s.lines[i];
    fuzz::require(std::isfinite(s.times[i]), "a time that is not finite", line);
    if (i > 0) {
      fuzz::require(s.times[i] > s.times[i - 1], "times out of order", line);
      fuzz::require(s.lines[i] > s.lines[i - 1], "lines out of order", line);
      fuzz::require(s.timeEnds[i] >= s.timeEnds[i - 1], "time texts out of order", line);
    }
    fuzz::require(std::isfinite(s.values[0][i]) && std::abs(s.values[0][i]) <= 1e6,
                  "a level that is not finite or beyond its limit", line);
    fuzz::require(std::isnan(s.values[1][i]) || std::abs(s.values[1][i]) <= 1e6,
                  "a pressure beyond its limit", line);
  }
  fuzz::require(s.timeEnds.back() == s.timeTexts.size(), "time texts of another length");
  fuzz::require(s.leftOut[0] >= 0 && s.leftOut[1] == 0, "counts of rows left out");
  fuzz::require(s.longestGapSeconds >= 0.0, "a negative gap");
  return 0;
}
