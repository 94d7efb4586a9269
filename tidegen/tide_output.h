// Tide output: one output of the options mode (a file, or standard output for "-") with its
// buffer, and the lines of its two layouts, legacy and CSV. Called by the tide run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "tidegen/exact_steps.h"
#include "tidegen/run_request.h"
#include "tidegen/time_zones.h"

namespace tidegen {

// An open output. Owns its stream (standard output excepted), so it cannot be copied or moved;
// a stream still open when it goes out of use is closed quietly (an explicit close reports).
struct TideOutput {
  std::FILE* stream = nullptr;
  bool ownsStream = false;
  std::string name;    // as given; "-" is standard output
  std::string buffer;  // lines gathered here and handed on a block at a time
  int error = 0;       // errno of the first write that failed; nothing more is written then

  TideOutput() = default;
  TideOutput(const TideOutput&) = delete;
  TideOutput& operator=(const TideOutput&) = delete;
  TideOutput(TideOutput&&) = delete;
  TideOutput& operator=(TideOutput&&) = delete;
  ~TideOutput();
};

// The ISO 8601 time of each step in a zone: the start in seconds from 1970-01-01T00:00 UTC, the
// interval in seconds (exact: the single-precision hours times 3600) and the zone's offset.
struct CsvClock {
  std::int64_t startSeconds = 0;
  long double stepSeconds = 0.0L;
  std::int32_t zoneMinutes = 0;
  // An IANA zone: each step's own offset, zoneMinutes being the offset at the start.
  const date::time_zone* namedZone = nullptr;
  // Exact steps (stepSeconds whole): the day column of each step from the first value and the
  // elapsed seconds, not by a running sum.
  std::int64_t exactStepSeconds = 0;
  double firstDay = 0.0;
};

// Seconds from 1970-01-01T00:00Z of the step's instant: the start plus (step - 1) intervals,
// rounded to the nearest second.
std::int64_t stepUtcSeconds(const CsvClock& clock, const std::int64_t& step);

// Opens every output, or none: a file that exists is kept as it is until all are open, and the
// files this call created are removed again when a later one fails. Returns 0, or the I/O error
// report's number (29, 9, 30) with `failed` the index of the output that would not open; the
// regular file that standard input reads is refused with 30.
int openTideOutputs(std::span<TideOutput> outputs, std::span<const std::string> names,
                    std::size_t& failed);

// Hands what is buffered on and closes; returns false when a write or the close failed.
bool closeTideOutput(TideOutput& out);

// The dialog's time column field, F10.6.
inline constexpr std::size_t TIME_FIELD_WIDTH = 10;

// The time column's values as the dialog's F10.6 fields, TIME_FIELD_WIDTH characters each.
void renderTimeFields(std::span<const double> times, std::span<char> fields);

// The dialog's lines, (F10.6, F12.4) with CR LF: the time fields rendered by renderTimeFields,
// then the tide values.
void writeLegacyLines(TideOutput& out, std::span<const char> timeFields,
                      std::span<const float> tideValues);

// The CSV header: time, day and the tide type's quantity with its unit.
void writeCsvHeader(TideOutput& out, const std::int32_t& tideType);

// CSV lines from step firstStep on (counted from 1): the step's time in the clock's zone with
// its offset, the legacy day column t to six decimals (then t = t + dayStep), and the tide value
// as the shortest text that reads back to the same single-precision number; LF line ends.
void writeCsvLines(TideOutput& out, const CsvClock& clock, const std::int64_t& firstStep,
                   std::span<const float> tideValues, double& t, const double& dayStep);

// The CSV header of a table of several tide types: time, day, then each column's name.
void writeCsvColumnsHeader(TideOutput& out, std::span<const std::string> names);

// writeCsvLines for a table of several columns: `values` holds columnCount values a step, step
// by step, each written as the single-type file writes its one.
void writeCsvColumnLines(TideOutput& out, const CsvClock& clock, const std::int64_t& firstStep,
                         std::span<const float> values, const std::size_t& columnCount, double& t,
                         const double& dayStep);

// The step's time as YYYY-MM-DDTHH:MM:SS+HH:MM (25 characters) into `text`: the start plus
// (step - 1) intervals, rounded to the nearest second, in the clock's zone.
void isoTimeOfStep(const CsvClock& clock, const std::int64_t& step, char (&text)[32],
                   std::size_t& length);

}  // namespace tidegen
