// Tide output: the options mode's outputs as record-library file units (a file, or standard
// output for "-"), opened a group at a time, and the lines of their two layouts, legacy and CSV:
// the layouts apart from the run, so that the run's blocks and workers never shape a line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/record_writer.h"
#include "series/time_zones.h"
#include "tidegen/options/exact_steps.h"

namespace tidegen {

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

// Opens every output of a group, or none: each file is written as a temporary that takes the
// old file's place only when the whole run commits (the record library's AllAtEnd), so a group
// that cannot open leaves every file as it was. A write that fails is held in the unit for the
// run to report; the lines end with CR LF (a CSV output's caller sets crlf off). Returns 0, or the
// I/O error report's number (29, 9, 30) with `failed` the index of the output that would not open
// and `error` its errno; the regular file that standard input reads is refused with 30.
int openTideOutputs(std::span<rec::OutputUnit> outputs, std::span<const std::string> names,
                    std::size_t& failed, int& error);

// The dialog's time column field, F10.6.
inline constexpr std::size_t TIME_FIELD_WIDTH = 10;

// The time column's values as the dialog's F10.6 fields, TIME_FIELD_WIDTH characters each.
void renderTimeFields(std::span<const double> times, std::span<char> fields);

// The dialog's lines, (F10.6, F12.4) with CR LF: the time fields rendered by renderTimeFields,
// then the tide values.
void writeLegacyLines(rec::OutputUnit& out, std::span<const char> timeFields,
                      std::span<const float> tideValues);

// The CSV header: time, day and the tide type's quantity with its unit.
void writeCsvHeader(rec::OutputUnit& out, const std::int32_t& tideType);

// CSV lines from step firstStep on (counted from 1): the step's time in the clock's zone with
// its offset, the legacy day column t to six decimals (then t = t + dayStep), and the tide value
// as the shortest text that reads back to the same single-precision number; LF line ends.
void writeCsvLines(rec::OutputUnit& out, const CsvClock& clock, const std::int64_t& firstStep,
                   std::span<const float> tideValues, double& t, const double& dayStep);

// The CSV header of a table of several tide types: time, day, then each column's name.
void writeCsvColumnsHeader(rec::OutputUnit& out, std::span<const std::string> names);

// writeCsvLines for a table of several columns: `values` holds columnCount values a step, step
// by step, each written as the single-type file writes its one.
void writeCsvColumnLines(rec::OutputUnit& out, const CsvClock& clock, const std::int64_t& firstStep,
                         std::span<const float> values, const std::size_t& columnCount, double& t,
                         const double& dayStep);

// The step's time as YYYY-MM-DDTHH:MM:SS+HH:MM (25 characters) into `text`: the start plus
// (step - 1) intervals, rounded to the nearest second, in the clock's zone (UTC is +00:00).
void isoTimeOfStep(const CsvClock& clock, const std::int64_t& step, char (&text)[32],
                   std::size_t& length);

}  // namespace tidegen
