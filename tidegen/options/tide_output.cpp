// Options-mode outputs: opened a group at a time through the record library, the legacy lines
// through the record writer's F10.6 and F12.4 fields, the CSV lines through std::to_chars.
#include "tidegen/options/tide_output.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>

#include "format/format_list.h"
#include "format/record_writer.h"
#include "tidegen/options/option_values.h"
#include "tidegen/tide/tide_values.h"

namespace tidegen {

namespace {

// The longest CSV line: a time of 31 characters, a day column of up to 310 digits with six
// decimals, a float of up to 15 characters.
constexpr std::size_t LONGEST_LINE = 400;

// The dialog's tide line; its two fields render the time column and the tide value.
constexpr const rec::FormatList& TIDE_LINE = rec::compiledFormat<"(F10.6, F12.4)">;
static_assert(TIDE_LINE.count == 2 && TIDE_LINE.items[0].kind == rec::ItemKind::Fixed &&
                  TIDE_LINE.items[0].w == static_cast<int>(TIME_FIELD_WIDTH) &&
                  TIDE_LINE.items[1].w == 12,
              "the tide line is two F fields");
constexpr std::size_t LEGACY_LINE = 10 + 12 + 2;  // the two fields, CR LF

// Lines laid out together before they go to the unit.
constexpr std::size_t BLOCK_LINES = 128;

char* putTwo(char* p, std::int64_t v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

}  // namespace

std::int64_t stepUtcSeconds(const CsvClock& clock, const std::int64_t& step) {
  const auto elapsed = static_cast<std::int64_t>(
      std::llround(static_cast<long double>(step - 1) * clock.stepSeconds));
  return clock.startSeconds + elapsed;
}

namespace {

// The day column of a step: the running value t, or with exact steps the first value and the
// elapsed seconds; in an IANA zone with the jumps of its changes of offset.
double dayColumnOf(const CsvClock& clock, const std::int64_t& step, const double& t) {
  const double base = clock.exactStepSeconds == 0
                          ? t
                          : exactDayColumn(clock.firstDay, clock.exactStepSeconds, step);
  if (clock.namedZone == nullptr) return base;
  return base + civilTimeJumpDays(clock.namedZone, clock.zoneMinutes, stepUtcSeconds(clock, step));
}

}  // namespace

int openTideOutputs(std::span<rec::OutputUnit> outputs, std::span<const std::string> names,
                    std::size_t& failed, int& error) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    rec::OutputUnit& out = outputs[i];
    if (names[i] == "-") {
      rec::standardOutputAsFile(out);
    } else {
      const int number = rec::tryOpenForWriting(out, TIDE_OUTPUT_UNIT, names[i], error);
      if (number != 0) {
        failed = i;
        return number;
      }
    }
    // Written on the workers: a failure is the run's to report, once they are done.
    out.holdFailures = true;
  }
  return 0;
}

void renderTimeFields(std::span<const double> times, std::span<char> fields) {
  for (std::size_t i = 0; i < times.size(); ++i) {
    rec::renderField(TIDE_LINE.items[0], rec::value(times[i]), &fields[i * TIME_FIELD_WIDTH]);
  }
}

void writeLegacyLines(rec::OutputUnit& out, std::span<const char> timeFields,
                      std::span<const float> tideValues) {
  // Laid out BLOCK_LINES at a time and handed to the unit as one block.
  char block[BLOCK_LINES * LEGACY_LINE];
  std::size_t used = 0;
  for (std::size_t i = 0; i < tideValues.size(); ++i) {
    char* line = block + used;
    std::memcpy(line, &timeFields[i * TIME_FIELD_WIDTH], TIME_FIELD_WIDTH);
    rec::renderField(TIDE_LINE.items[1], rec::value(tideValues[i]), line + TIME_FIELD_WIDTH);
    line[LEGACY_LINE - 2] = '\r';
    line[LEGACY_LINE - 1] = '\n';
    used += LEGACY_LINE;
    if (used == sizeof block) {
      rec::writeRecordBlock(out, std::string_view(block, used));
      used = 0;
    }
  }
  if (used > 0) rec::writeRecordBlock(out, std::string_view(block, used));
}

void writeCsvHeader(rec::OutputUnit& out, const std::int32_t& tideType) {
  std::string header = "time,day,";
  header.append(tideQuantity(tideType));
  rec::writeText(out, header);
}

void isoTimeOfStep(const CsvClock& clock, const std::int64_t& step, char (&text)[32],
                   std::size_t& length) {
  using namespace std::chrono;
  const std::int64_t utc = stepUtcSeconds(clock, step);
  const std::int32_t zoneMinutes =
      clock.namedZone == nullptr ? clock.zoneMinutes : zoneOffsetMinutes(*clock.namedZone, utc);
  const std::int64_t local = utc + zoneMinutes * 60LL;
  const sys_seconds instant{seconds{local}};
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const std::int64_t secondOfDay = (instant - day).count();
  char* p = text;
  p = std::to_chars(p, text + 12, static_cast<int>(date.year())).ptr;
  *p++ = '-';
  p = putTwo(p, static_cast<unsigned>(date.month()));
  *p++ = '-';
  p = putTwo(p, static_cast<unsigned>(date.day()));
  *p++ = 'T';
  p = putTwo(p, secondOfDay / 3600);
  *p++ = ':';
  p = putTwo(p, secondOfDay / 60 % 60);
  *p++ = ':';
  p = putTwo(p, secondOfDay % 60);
  const std::int32_t offset = zoneMinutes < 0 ? -zoneMinutes : zoneMinutes;
  *p++ = zoneMinutes < 0 ? '-' : '+';
  p = putTwo(p, offset / 60);
  *p++ = ':';
  p = putTwo(p, offset % 60);
  length = static_cast<std::size_t>(p - text);
}

void writeCsvLines(rec::OutputUnit& out, const CsvClock& clock, const std::int64_t& firstStep,
                   std::span<const float> tideValues, double& t, const double& dayStep) {
  // Laid out in a block of lines handed to the unit when the next line might not fit.
  char block[BLOCK_LINES * 64 + LONGEST_LINE];
  std::size_t used = 0;
  std::int64_t step = firstStep;
  for (const float value : tideValues) {
    if (used + LONGEST_LINE > sizeof block) {
      rec::writeRecordBlock(out, std::string_view(block, used));
      used = 0;
    }
    char* const line = block + used;
    char time[32];
    std::size_t n = 0;
    isoTimeOfStep(clock, step, time, n);
    std::memcpy(line, time, n);
    char* p = line + n;
    *p++ = ',';
    // The legacy column's value rounded as F10.6 rounds it, without the field's width.
    p = std::to_chars(p, line + LONGEST_LINE - 32, dayColumnOf(clock, step, t),
                      std::chars_format::fixed, 6)
            .ptr;
    *p++ = ',';
    p = std::to_chars(p, line + LONGEST_LINE - 1, value).ptr;
    *p++ = '\n';
    used = static_cast<std::size_t>(p - block);
    t = t + dayStep;
    ++step;
  }
  if (used > 0) rec::writeRecordBlock(out, std::string_view(block, used));
}

void writeCsvColumnsHeader(rec::OutputUnit& out, std::span<const std::string> names) {
  std::string header = "time,day";
  for (const std::string& name : names) {
    header += ',';
    header.append(name);
  }
  rec::writeText(out, header);
}

void writeCsvColumnLines(rec::OutputUnit& out, const CsvClock& clock, const std::int64_t& firstStep,
                         std::span<const float> values, const std::size_t& columnCount, double& t,
                         const double& dayStep) {
  // Laid out line by line in a block handed to the unit when the next line might not fit; a
  // float takes at most 16 characters with its comma.
  constexpr std::size_t BLOCK = BLOCK_LINES * 64 + LONGEST_LINE;
  char block[BLOCK];
  std::size_t used = 0;
  const std::size_t steps = columnCount == 0 ? 0 : values.size() / columnCount;
  std::int64_t step = firstStep;
  for (std::size_t i = 0; i < steps; ++i) {
    char time[32];
    std::size_t n = 0;
    isoTimeOfStep(clock, step, time, n);
    char head[LONGEST_LINE];
    std::memcpy(head, time, n);
    char* p = head + n;
    *p++ = ',';
    p = std::to_chars(p, head + LONGEST_LINE, dayColumnOf(clock, step, t), std::chars_format::fixed,
                      6)
            .ptr;
    const auto put = [&](std::string_view piece) {
      if (used + piece.size() > BLOCK) {
        rec::writeRecordBlock(out, std::string_view(block, used));
        used = 0;
      }
      std::memcpy(block + used, piece.data(), piece.size());
      used += piece.size();
    };
    put(std::string_view(head, static_cast<std::size_t>(p - head)));
    for (std::size_t c = 0; c < columnCount; ++c) {
      char text[32];
      char* q = text;
      *q++ = ',';
      q = std::to_chars(q, text + sizeof text, values[i * columnCount + c]).ptr;
      put(std::string_view(text, static_cast<std::size_t>(q - text)));
    }
    put("\n");
    t = t + dayStep;
    ++step;
  }
  if (used > 0) rec::writeRecordBlock(out, std::string_view(block, used));
}

}  // namespace tidegen
