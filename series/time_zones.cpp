// Zones through the date/tz library over the system's time-zone database (USE_OS_TZDB): a zone is
// looked up by name once, when the options are checked, and its offsets are read from the
// transitions it holds. The library trusts the zone files: a truncated one throws from deep in a
// later call, a bad header fails an assertion (which no caller can catch), a FIFO in a file's
// place blocks for ever. So each zone's file is checked here first, and loaded while its faults
// can still be told.
#include "series/time_zones.h"

#include <date/tz.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <exception>

namespace tidegen {

namespace {

constexpr std::string_view ZONE_EXPECTED =
    "UTC, GMT, PST, an offset +HH:MM or -HH:MM, or an IANA name such as Australia/Sydney";

// EST, CET, NZ, PRC: the database keeps a few such names for old systems, but to a reader they
// are abbreviations, and most abbreviations (AEST, CEST) are no zone at all.
bool capitalsOnly(std::string_view text) {
  for (const char c : text) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// Where the library reads the zone files (its USE_OS_TZDB build; TZDIR is not honoured).
constexpr std::string_view ZONE_FOLDER = "/usr/share/zoneinfo";

// A zone file larger than this is not one (the largest of the database are some 4 KB).
constexpr std::size_t MAX_ZONE_FILE_BYTES = 1 << 20;

// The fixed header of a zone file (RFC 8536): "TZif", a version, 15 bytes reserved, then six
// big-endian 32-bit counts.
constexpr std::size_t HEADER_BYTES = 44;
constexpr std::size_t COUNTS_AT = 20;

struct ZoneCounts {
  std::uint64_t isUt = 0, isStd = 0, leaps = 0, times = 0, types = 0, chars = 0;
};

std::uint64_t bigEndian32(const std::string& bytes, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
  return v;
}

ZoneCounts countsAt(const std::string& bytes, std::size_t header) {
  std::array<std::uint64_t, 6> c{};
  for (std::size_t k = 0; k < c.size(); ++k) c[k] = bigEndian32(bytes, header + COUNTS_AT + 4 * k);
  return ZoneCounts{c[0], c[1], c[2], c[3], c[4], c[5]};
}

// The data block's bytes after a header, with `timeBytes` per transition time and leap second.
std::uint64_t dataBytes(const ZoneCounts& c, std::uint64_t timeBytes) {
  return c.times * (timeBytes + 1) + c.types * 6 + c.chars + c.leaps * (timeBytes + 4) + c.isStd +
         c.isUt;
}

// What is wrong with the header and data block at `header` (its times `timeBytes` wide), or
// empty. Each transition names a type that exists, each type an abbreviation within the text.
std::string blockFault(const std::string& bytes, std::size_t header, std::uint64_t timeBytes) {
  if (bytes.size() < header + HEADER_BYTES) return "is cut short within its header";
  if (bytes.compare(header, 4, "TZif") != 0) return "is not a zone file (no TZif header)";
  const ZoneCounts c = countsAt(bytes, header);
  const std::uint64_t need = header + HEADER_BYTES + dataBytes(c, timeBytes);
  if (need > bytes.size()) {
    return "is cut short: its counts ask for " + std::to_string(need) + " bytes, it holds " +
           std::to_string(bytes.size());
  }
  if (c.types == 0 || (c.isUt != 0 && c.isUt != c.types) || (c.isStd != 0 && c.isStd != c.types)) {
    return "is damaged: its counts of types do not agree";
  }
  const std::size_t indices = header + HEADER_BYTES + c.times * timeBytes;
  for (std::size_t k = 0; k < c.times; ++k) {
    if (static_cast<unsigned char>(bytes[indices + k]) >= c.types) {
      return "is damaged: a transition names a type it does not hold";
    }
  }
  const std::size_t types = indices + c.times;
  for (std::size_t k = 0; k < c.types; ++k) {
    if (static_cast<unsigned char>(bytes[types + 6 * k + 5]) >= c.chars) {
      return "is damaged: a type's abbreviation lies outside its text";
    }
  }
  return {};
}

// What is wrong with the zone file of `name` as the library would read it, or empty: it must be a
// regular file with a whole version 1 block and, for version 2 and later, the 64-bit block after
// it (the one the library reads).
std::string zoneFileFault(std::string_view name, std::string& path) {
  path = std::string(ZONE_FOLDER) + "/" + std::string(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "cannot be opened";
  if (S_ISDIR(st.st_mode)) return "is a folder, not a zone file";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a zone file";
  if (!S_ISREG(st.st_mode)) return "is a device or a socket, not a zone file";
  if (static_cast<std::uint64_t>(st.st_size) > MAX_ZONE_FILE_BYTES) return "is too large for one";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot be opened";
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  (void)::close(fd);
  bytes.resize(got);
  std::string fault = blockFault(bytes, 0, 4);
  if (!fault.empty() || bytes[4] < '2') return fault;
  const std::uint64_t second = HEADER_BYTES + dataBytes(countsAt(bytes, 0), 4);
  return blockFault(bytes, static_cast<std::size_t>(second), 8);
}

}  // namespace

std::string checkNamedZone(std::string_view text, const date::time_zone*& zone) {
  // Appended, not "\"" + std::string(text): g++ 12 -O2 warns (-Wrestrict) on that sum.
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  if (text.empty() || capitalsOnly(text)) {
    return quoted + " is an abbreviation, not a time zone; expected " + std::string(ZONE_EXPECTED);
  }
  const std::string unreadable =
      quoted + " cannot be looked up: the time-zone database (/usr/share/zoneinfo, " +
      "Debian's tzdata) cannot be read; expected UTC, GMT, PST or an offset +HH:MM";
  try {
    zone = date::locate_zone(text);
  } catch (const std::exception&) {
    // Either the name is not in the database or the database cannot be read at all (missing,
    // or a folder without zones).
    try {
      if (date::get_tzdb().zones.empty()) return unreadable;
    } catch (const std::exception&) {
      return unreadable;
    }
    return quoted + " is not a time zone of the IANA database (names are spelt as there, " +
           "in their case); expected " + std::string(ZONE_EXPECTED);
  }
  std::string path;
  const std::string fault = zoneFileFault(zone->name(), path);
  const std::string damaged = quoted + " cannot be looked up: its zone file " + path + " ";
  const std::string expected = "; expected UTC, GMT, PST or an offset +HH:MM";
  if (!fault.empty()) {
    zone = nullptr;
    return damaged + fault + expected;
  }
  // The library reads the file at its first question; asked here, whatever it still throws is
  // told now, not in the middle of a run.
  try {
    (void)zone->get_info(date::sys_seconds{});
  } catch (const std::exception&) {
    zone = nullptr;
    return damaged + "cannot be read" + expected;
  }
  return {};
}

std::int32_t zoneOffsetMinutes(const date::time_zone& zone, std::int64_t utcSeconds) {
  using namespace std::chrono;
  const date::sys_info info = zone.get_info(date::sys_seconds{seconds{utcSeconds}});
  return static_cast<std::int32_t>(info.offset.count() / 60);
}

double civilTimeJumpDays(const date::time_zone* zone, std::int32_t firstOffsetMinutes,
                         std::int64_t utcSeconds) {
  if (zone == nullptr) return 0.0;
  return (zoneOffsetMinutes(*zone, utcSeconds) - firstOffsetMinutes) / 1440.0;
}

}  // namespace tidegen
