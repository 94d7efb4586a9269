// Options-mode outputs: opened all together, written a block at a time, the legacy lines through
// the record writer's F10.6 and F12.4 fields, the CSV lines through std::to_chars.
#include "tidegen/tide_output.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "format/format_list.h"
#include "format/io_error.h"
#include "format/record_writer.h"
#include "tidegen/option_values.h"

namespace tidegen {

namespace {

// Lines gather in the output's buffer and go to the stream in blocks of about this size.
constexpr std::size_t OUTPUT_BLOCK = 64 * 1024;
// The longest CSV line: a time of 31 characters, a day column of up to 310 digits with six
// decimals, a float of up to 15 characters.
constexpr std::size_t LONGEST_LINE = 400;

// The dialog's tide line; its two fields render the time column and the tide value.
constexpr const rec::FormatList& TIDE_LINE = rec::compiledFormat<"(F10.6, F12.4)">;
static_assert(TIDE_LINE.count == 2 && TIDE_LINE.items[0].kind == rec::ItemKind::Fixed &&
                  TIDE_LINE.items[0].w == static_cast<int>(TIME_FIELD_WIDTH) &&
                  TIDE_LINE.items[1].w == 12,
              "the tide line is two F fields");
constexpr std::size_t LEGACY_LINE = 10 + 12 + 2;

void handOn(TideOutput& out) {
  if (out.buffer.empty() || out.error != 0) {
    out.buffer.clear();
    return;
  }
  errno = 0;
  if (std::fwrite(out.buffer.data(), 1, out.buffer.size(), out.stream) != out.buffer.size()) {
    out.error = errno != 0 ? errno : EIO;
  }
  out.buffer.clear();
}

// Room for one more line: the block is handed on when it is full.
void makeRoom(TideOutput& out) {
  if (out.buffer.size() + LONGEST_LINE > OUTPUT_BLOCK) handOn(out);
}

char* putTwo(char* p, std::int64_t v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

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

TideOutput::~TideOutput() {
  if (stream != nullptr && ownsStream) (void)std::fclose(stream);
}

int openTideOutputs(std::span<TideOutput> outputs, std::span<const std::string> names,
                    std::size_t& failed) {
  std::vector<bool> created(outputs.size(), false);
  std::vector<int> descriptors(outputs.size(), -1);
  // Every output is open at once: a large stations table may need more files than the soft
  // limit allows, up to the hard limit.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur < outputs.size() + 16 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    outputs[i].name = names[i];
    if (names[i] == "-") continue;
    // The regular file that standard input reads is no output (as in the dialog, where those
    // are the answers being read).
    if (rec::isConsoleInputFile(names[i])) {
      for (std::size_t j = 0; j < i; ++j) {
        if (descriptors[j] >= 0) ::close(descriptors[j]);
        if (created[j]) ::unlink(names[j].c_str());
      }
      failed = i;
      return rec::ERR_OPEN_FAILURE;
    }
    // A file of that name is kept as it is until every output is open: a run that cannot open
    // all of them leaves the files it found untouched and removes those it made.
    int fd = ::open(names[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created[i] = true;
    } else if (errno == EEXIST) {
      fd = ::open(names[i].c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) {
      const int error = errno;
      for (std::size_t j = 0; j < i; ++j) {
        if (descriptors[j] >= 0) ::close(descriptors[j]);
        if (created[j]) ::unlink(names[j].c_str());
      }
      failed = i;
      return rec::openFailureNumber(error);
    }
    descriptors[i] = fd;
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    TideOutput& out = outputs[i];
    out.buffer.reserve(OUTPUT_BLOCK);
    if (names[i] == "-") {
      out.stream = stdout;
      out.ownsStream = false;
      continue;
    }
    // An existing file ends after the last line written: it is emptied now. A device or a pipe
    // (/dev/null, say) has nothing to empty, and a new file is empty already.
    struct stat st {};
    if (!created[i] && ::fstat(descriptors[i], &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        ::ftruncate(descriptors[i], 0) != 0) {
      out.error = errno;
    }
    out.stream = ::fdopen(descriptors[i], "wb");
    out.ownsStream = true;
    if (out.stream == nullptr) {
      out.error = errno;
      ::close(descriptors[i]);
      continue;
    }
    // The lines are gathered in the output's own buffer; a second one in the stream would only
    // delay a failure to the close.
    std::setvbuf(out.stream, nullptr, _IONBF, 0);
  }
  return 0;
}

bool closeTideOutput(TideOutput& out) {
  if (out.stream == nullptr) return out.error == 0;
  handOn(out);
  std::FILE* stream = out.stream;
  out.stream = nullptr;
  if (out.ownsStream) {
    if (std::fclose(stream) != 0 && out.error == 0) out.error = errno != 0 ? errno : EIO;
  } else if (std::fflush(stream) != 0 && out.error == 0) {
    out.error = errno != 0 ? errno : EIO;
  }
  return out.error == 0;
}

void renderTimeFields(std::span<const double> times, std::span<char> fields) {
  for (std::size_t i = 0; i < times.size(); ++i) {
    rec::renderField(TIDE_LINE.items[0], rec::value(times[i]), &fields[i * TIME_FIELD_WIDTH]);
  }
}

void writeLegacyLines(TideOutput& out, std::span<const char> timeFields,
                      std::span<const float> tideValues) {
  for (std::size_t i = 0; i < tideValues.size(); ++i) {
    makeRoom(out);
    const std::size_t at = out.buffer.size();
    out.buffer.resize(at + LEGACY_LINE);
    char* line = out.buffer.data() + at;
    std::memcpy(line, &timeFields[i * TIME_FIELD_WIDTH], TIME_FIELD_WIDTH);
    rec::renderField(TIDE_LINE.items[1], rec::value(tideValues[i]), line + TIME_FIELD_WIDTH);
    line[22] = '\r';
    line[23] = '\n';
  }
}

void writeCsvHeader(TideOutput& out, const std::int32_t& tideType) {
  out.buffer.append("time,day,");
  out.buffer.append(tideQuantity(tideType));
  out.buffer += '\n';
}

std::int64_t stepUtcSeconds(const CsvClock& clock, const std::int64_t& step) {
  const auto elapsed = static_cast<std::int64_t>(
      std::llround(static_cast<long double>(step - 1) * clock.stepSeconds));
  return clock.startSeconds + elapsed;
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

void writeCsvLines(TideOutput& out, const CsvClock& clock, const std::int64_t& firstStep,
                   std::span<const float> tideValues, double& t, const double& dayStep) {
  std::int64_t step = firstStep;
  for (const float value : tideValues) {
    makeRoom(out);
    char line[LONGEST_LINE];
    char time[32];
    std::size_t n = 0;
    isoTimeOfStep(clock, step, time, n);
    std::memcpy(line, time, n);
    char* p = line + n;
    *p++ = ',';
    // The legacy column's value rounded as F10.6 rounds it, without the field's width; in an
    // IANA zone with the jumps of its changes of offset.
    const double day = dayColumnOf(clock, step, t);
    p = std::to_chars(p, line + LONGEST_LINE - 32, day, std::chars_format::fixed, 6).ptr;
    *p++ = ',';
    p = std::to_chars(p, line + LONGEST_LINE - 1, value).ptr;
    *p++ = '\n';
    out.buffer.append(line, static_cast<std::size_t>(p - line));
    t = t + dayStep;
    ++step;
  }
}

void writeCsvColumnsHeader(TideOutput& out, std::span<const std::string> names) {
  out.buffer.append("time,day");
  for (const std::string& name : names) {
    out.buffer += ',';
    out.buffer.append(name);
  }
  out.buffer += '\n';
}

void writeCsvColumnLines(TideOutput& out, const CsvClock& clock, const std::int64_t& firstStep,
                         std::span<const float> values, const std::size_t& columnCount, double& t,
                         const double& dayStep) {
  const std::size_t steps = columnCount == 0 ? 0 : values.size() / columnCount;
  std::int64_t step = firstStep;
  for (std::size_t i = 0; i < steps; ++i) {
    if (out.buffer.size() + LONGEST_LINE + 16 * columnCount > OUTPUT_BLOCK) handOn(out);
    char time[32];
    std::size_t n = 0;
    isoTimeOfStep(clock, step, time, n);
    out.buffer.append(time, n);
    char text[LONGEST_LINE];
    char* p = text;
    *p++ = ',';
    p = std::to_chars(p, text + LONGEST_LINE, dayColumnOf(clock, step, t), std::chars_format::fixed,
                      6)
            .ptr;
    out.buffer.append(text, static_cast<std::size_t>(p - text));
    for (std::size_t c = 0; c < columnCount; ++c) {
      p = text;
      *p++ = ',';
      p = std::to_chars(p, text + LONGEST_LINE, values[i * columnCount + c]).ptr;
      out.buffer.append(text, static_cast<std::size_t>(p - text));
    }
    out.buffer += '\n';
    t = t + dayStep;
    ++step;
  }
}

}  // namespace tidegen
