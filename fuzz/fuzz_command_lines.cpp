// Fuzz target: both programs' command lines and tidegen's stations table. The bytes are
// arguments, one a line, the first byte choosing the program (even: tidegen, odd: kaven); after
// a line holding only "%%" the rest is a stations table, written to a scratch file that an
// argument "@" names. Each command line is parsed and checked as the program does before it
// opens anything; the table is read on its own as well. A request that is let through must hold
// only values the runs can take: a count of steps that ends, angles and heights in range, 1 to
// 1024 workers, a file for every output.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "format/io_error.h"
#include "fuzz/fuzz_support.h"
#include "kaven/run/command_line.h"
#include "tidegen/options/command_line.h"
#include "tidegen/options/stations_table.h"

namespace {

constexpr std::size_t MAX_ARGUMENTS = 64;

// The scratch file of the stations table, made once per process.
const std::string& tablePath() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_stations_XXXXXX";
    const int fd = mkstemp(name);
    fuzz::require(fd >= 0, "no scratch file for the stations table");
    close(fd);
    return std::string(name);
  }();
  return path;
}

void writeTable(std::string_view text) {
  std::FILE* f = std::fopen(tablePath().c_str(), "wb");
  fuzz::require(f != nullptr, "the scratch table does not open");
  fuzz::require(std::fwrite(text.data(), 1, text.size(), f) == text.size(), "short table write");
  std::fclose(f);
}

void requirePasses(const std::vector<tidegen::StationPass>& passes) {
  for (const tidegen::StationPass& p : passes) {
    fuzz::require(p.latitude >= -90.0F && p.latitude <= 90.0F, "a latitude out of range");
    fuzz::require(p.longitude >= -180.0F && p.longitude <= 360.0F, "a longitude out of range");
    fuzz::require(p.height >= -12000.0F && p.height <= 100000.0F, "a height out of range");
    fuzz::require(std::isfinite(p.azimuth), "an azimuth that is not finite");
    fuzz::require(p.tideType >= 1 && p.tideType <= 9, "a tide type out of range", p.tideType);
    fuzz::require(p.zoneMinutes > -24 * 60 && p.zoneMinutes < 24 * 60, "a zone out of range",
                  p.zoneMinutes);
    fuzz::require(!p.output.empty() && p.output.find('\0') == std::string::npos,
                  "an output that names no file");
  }
}

// Parses as the program does: true when the request is let through; a refusal must say why.
template <class Request>
bool letThrough(cmdline::ParseResult (*parse)(int, const char* const*, Request&, std::string&),
                const std::vector<const char*>& argv, Request& request) {
  std::string message;
  const cmdline::ParseResult result =
      parse(static_cast<int>(argv.size()), argv.data(), request, message);
  if (result == cmdline::ParseResult::Fault) {
    fuzz::require(!message.empty(), "a refused command line without a reason");
  }
  return result == cmdline::ParseResult::Parsed;
}

void parseTidegen(const std::vector<const char*>& argv) {
  tidegen::RunRequest request;
  if (!letThrough(&tidegen::parseCommandLine, argv, request)) return;
  const tidegen::TimeBase& time = request.time;
  fuzz::require(time.stepCount >= 1, "a run of no steps");
  fuzz::require(std::isfinite(time.stepInterval) && time.stepInterval > 0.0F,
                "an interval that is not above 0");
  fuzz::require(time.year >= 1900 && time.year <= 2100, "a start outside the ephemeris' years",
                time.year);
  fuzz::require(request.jobs >= 1 && request.jobs <= 1024, "workers out of range", request.jobs);
  fuzz::require(!request.passes.empty(), "a run with no output");
  requirePasses(request.passes);
}

void parseKaven(const std::vector<const char*>& argv) {
  kaven::DeckRequest request;
  if (!letThrough(&kaven::parseCommandLine, argv, request)) return;
  fuzz::require(!request.deck.empty() && !request.results.empty(), "a run without its files");
  fuzz::require(request.jobs >= 1 && request.jobs <= 1024, "workers out of range", request.jobs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool kaven = (data[0] & 1U) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> arguments;
  std::string_view table;
  bool hasTable = false;
  std::size_t at = 0;
  while (at <= text.size() && arguments.size() < MAX_ARGUMENTS) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line == "%%") {
      table = end < text.size() ? text.substr(end + 1) : std::string_view();
      hasTable = true;
      break;
    }
    arguments.emplace_back(line);
    at = end + 1;
  }
  if (hasTable) writeTable(table);
  std::vector<const char*> argv = {kaven ? "kaven" : "tidegen"};
  for (std::string& a : arguments) {
    if (a == "@") a = tablePath();
    argv.push_back(a.c_str());
  }

  try {
    if (kaven) {
      parseKaven(argv);
    } else {
      parseTidegen(argv);
    }
    if (hasTable) {
      std::vector<tidegen::StationPass> passes;
      if (tidegen::readStationsTable(tablePath(), tidegen::OutputFormat::Legacy, passes).empty()) {
        fuzz::require(!passes.empty(), "a stations table read whole without a station");
        requirePasses(passes);
      }
    }
  } catch (const rec::ProgramEnd&) {
    // An I/O error report (standard output closed under the help, say) ends the run as it would.
  }
  return 0;
}
