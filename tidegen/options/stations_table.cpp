// The stations table: a header naming the columns, then one station per line; blank lines and
// lines starting with # are skipped; fields may be quoted with "" standing for a quote.
#include "tidegen/options/stations_table.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "format/file_identity.h"
#include "series/text_fields.h"
#include "tidegen/options/option_values.h"
#include "tidegen/options/type_lists.h"

namespace tidegen {

namespace {

enum Column : std::uint8_t { LAT, LON, HEIGHT, TYPE, AZIMUTH, ZONE, OUTPUT, FORMAT, COLUMNS };

constexpr std::array<std::string_view, COLUMNS> COLUMN_NAMES = {
    "lat", "lon", "height", "type", "azimuth", "zone", "output", "format"};

constexpr std::string_view COLUMN_LIST =
    "lat, lon, height, type, azimuth, zone, output, and optionally format";

std::string lineFault(const std::int32_t& line, std::string_view what) {
  std::string message = "line " + std::to_string(line) + ": ";
  message.append(what);
  return message;
}

// Splits one line into fields (the text fields' splitter, the fields kept as texts). Returns
// false for a quote left open.
bool splitFields(std::string_view line, std::vector<std::string>& fields) {
  std::vector<std::string_view> views;
  std::string scratch;
  if (!series::splitFields(line, ',', views, scratch)) return false;
  fields.assign(views.begin(), views.end());
  return true;
}

std::string rowFault(const std::int32_t& line, std::string_view column, const std::string& why) {
  std::string what(column);
  what += ": ";
  what += why;
  return lineFault(line, what);
}

using series::MAX_LINE;

// The UTF-8 byte-order mark that some editors put before the header.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Reads the next line into `text` without its line feed. Returns false at the end of the file;
// sets `tooLong` (and stops reading) for a line longer than MAX_LINE.
bool readLine(std::FILE* in, std::string& text, bool& tooLong) {
  text.clear();
  int c = std::getc(in);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getc(in)) {
    if (text.size() == MAX_LINE) {
      tooLong = true;
      return true;
    }
    text.push_back(static_cast<char>(c));
  }
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { (void)std::fclose(f); }
};

}  // namespace

std::string readStationsTable(const std::string& path, const OutputFormat& defaultFormat,
                              std::vector<StationPass>& passes) {
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    return "\"" + path + "\" cannot be read (" + std::strerror(errno) +
           "); expected a stations table";
  }
  std::array<std::optional<std::size_t>, COLUMNS> position{};
  bool headerRead = false;
  std::size_t columnCount = 0;
  std::vector<std::string> fields;
  std::string text;
  std::int32_t line = 0;
  bool tooLong = false;
  while (readLine(in.get(), text, tooLong)) {
    ++line;
    if (tooLong) {
      return lineFault(line, "longer than " + std::to_string(MAX_LINE) +
                                 " characters; expected a station's fields");
    }
    std::string_view row = text;
    if (line == 1 && row.starts_with(BYTE_ORDER_MARK)) row.remove_prefix(BYTE_ORDER_MARK.size());
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    const std::string_view content = series::trimmed(row);
    if (content.empty() || content.front() == '#') continue;
    if (!splitFields(row, fields)) return lineFault(line, "a quoted field is not closed");
    if (!headerRead) {
      headerRead = true;
      columnCount = fields.size();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        std::size_t c = 0;
        while (c < COLUMNS && fields[i] != COLUMN_NAMES[c]) ++c;
        if (c == COLUMNS) {
          return lineFault(line, "\"" + fields[i] + "\" is not a column of a stations table; " +
                                     "expected " + std::string(COLUMN_LIST));
        }
        if (position[c]) {
          return lineFault(line, "the column \"" + fields[i] + "\" is named twice; expected " +
                                     std::string(COLUMN_LIST));
        }
        position[c] = i;
      }
      for (std::size_t c = 0; c < FORMAT; ++c) {
        if (!position[c]) {
          return lineFault(line, "the header has no column \"" + std::string(COLUMN_NAMES[c]) +
                                     "\"; expected " + std::string(COLUMN_LIST));
        }
      }
      continue;
    }
    if (fields.size() != columnCount) {
      return lineFault(line, std::to_string(fields.size()) + " fields; expected " +
                                 std::to_string(columnCount) + ", one for each column");
    }
    StationPass pass;
    pass.line = line;
    pass.format = defaultFormat;
    const auto field = [&](Column c) -> const std::string& { return fields[*position[c]]; };
    std::string why;
    // The station's columns, lat to zone, in the order of their checks.
    for (std::size_t c = LAT; c <= ZONE; ++c) {
      if (!(why = STATION_FIELDS[c].check(field(static_cast<Column>(c)), pass)).empty()) {
        return rowFault(line, STATION_FIELDS[c].name, why);
      }
    }
    if (position[FORMAT] && !field(FORMAT).empty() &&
        !(why = checkFormat(field(FORMAT), pass.format)).empty()) {
      return rowFault(line, "format", why);
    }
    if (!(why = checkOutput(field(OUTPUT))).empty()) return rowFault(line, "output", why);
    if (field(OUTPUT) == "-") {
      return rowFault(line, "output", "\"-\" is standard output; expected a file of the row's own");
    }
    pass.output = field(OUTPUT);
    // Without a format of its own or --format, the layout of the output's name.
    pass.format = formatOfOutput(pass.format, pass.output);
    // A list of types (gravity;tilt@90), the azimuth column for those without their own.
    if (!(why = finishTypeList(pass)).empty()) return rowFault(line, "type", why);
    passes.push_back(std::move(pass));
  }
  if (std::ferror(in.get()) != 0) {
    return "\"" + path + "\" cannot be read (" + std::strerror(errno) +
           "); expected a stations table";
  }
  if (passes.empty()) return "\"" + path + "\" holds no stations; expected a header and rows";
  return {};
}

std::string checkDistinctOutputs(const std::vector<StationPass>& passes,
                                 const std::string& tablePath) {
  // Each output as the open will reach it, links followed (a dangling one too): two names for one
  // file, or for the name where a file will be, are one output. Hashed, so that a table of 100,000
  // rows costs one look-up a row.
  const rec::FileIdentity table = rec::identifyTarget(tablePath);
  std::unordered_map<rec::FileIdentity, std::int32_t, rec::FileIdentityHash, rec::FileIdentityEqual>
      seen;
  seen.reserve(passes.size());
  for (const StationPass& pass : passes) {
    const rec::FileIdentity id = rec::identifyTarget(pass.output);
    if (rec::sameFile(id, table)) {
      return rowFault(pass.line, "output",
                      "\"" + pass.output + "\" is the stations table; expected another file");
    }
    const auto [at, added] = seen.emplace(id, pass.line);
    if (!added) {
      return rowFault(pass.line, "output",
                      "\"" + pass.output + "\" is also the output of line " +
                          std::to_string(at->second) + "; expected a file of the row's own");
    }
  }
  return {};
}

}  // namespace tidegen
