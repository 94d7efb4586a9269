// Type lists: items parted by a separator, each read by the single type's own check, so that a
// list accepts exactly the names and codes that one type does.
#include "tidegen/options/type_lists.h"

#include <charconv>

#include "cmdline/usage.h"
#include "tidegen/options/option_values.h"

namespace tidegen {

namespace {

bool usesAzimuth(const std::int32_t& tideType) {
  return tideType == 2 || tideType == 3 || tideType == 7;
}

}  // namespace

// Success leaves at least one column, since the loop runs once even for empty text and hands that
// empty item to checkTideType. On a fault the columns read before it stay in the vector, so they
// count only when the returned string is empty.
std::string checkTypeList(std::string_view text, std::vector<TypeColumn>& columns) {
  columns.clear();
  std::string_view rest = text;
  while (true) {
    const std::size_t end = rest.find_first_of(",;");
    const std::string_view item = rest.substr(0, end);
    const std::size_t at = item.find('@');
    TypeColumn column;
    std::string why = checkTideType(item.substr(0, at), column.tideType);
    if (!why.empty()) return why;
    if (at != std::string_view::npos) {
      if (!usesAzimuth(column.tideType)) {
        return cmdline::quoted(item) + " gives an azimuth to a type that uses none; expected " +
               "@DEG after tilt, strain or tilt-ellipsoid only";
      }
      why = checkAzimuth(item.substr(at + 1), column.azimuth);
      if (!why.empty()) return why;
      column.hasAzimuth = true;
    }
    // Parsed values are compared, not spellings, so a type given once by code and once by name is
    // still a repeat.
    for (const TypeColumn& c : columns) {
      if (c.tideType == column.tideType && c.hasAzimuth == column.hasAzimuth &&
          c.azimuth == column.azimuth) {
        return cmdline::quoted(text) + " names " + cmdline::quoted(item) +
               " twice; expected each column once";
      }
    }
    columns.push_back(column);
    // Leaving here also guards the step below: npos + 1 wraps to 0, which would read the same item
    // again.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

std::string readTypeListField(std::string_view text, StationPass& pass) {
  std::string why = checkTypeList(text, pass.columns);
  // front() relies on checkTypeList's success meaning a non-empty list.
  if (why.empty()) pass.tideType = pass.columns.front().tideType;
  return why;
}

std::string finishTypeList(StationPass& pass) {
  if (pass.columns.size() <= 1) {
    if (!pass.columns.empty() && pass.columns.front().hasAzimuth) {
      pass.azimuth = pass.columns.front().azimuth;
    }
    // Empty columns mark a single-type pass; the azimuth has to be copied out before this.
    pass.columns.clear();
    return {};
  }
  if (pass.format != OutputFormat::Csv) {
    return "a list of types is a table of columns; expected --format csv (or an output ending in "
           ".csv)";
  }
  // hasAzimuth stays false on the filled columns. Types that use no azimuth are filled too, but
  // columnName leaves it out for them.
  for (TypeColumn& c : pass.columns) {
    if (!c.hasAzimuth) c.azimuth = pass.azimuth;
  }
  return {};
}

std::string columnName(const TypeColumn& column) {
  std::string name(tideQuantity(column.tideType));
  if (usesAzimuth(column.tideType)) {
    char text[32];
    // to_chars writes the shortest text that reads back to the same value and no terminating null,
    // hence the append up to r.ptr: 90.0 gives _az90, 22.5 gives _az22.5.
    const auto r = std::to_chars(text, text + sizeof text, column.azimuth);
    name += "_az";
    name.append(text, r.ptr);
  }
  return name;
}

}  // namespace tidegen
