// Type lists: several tide types of one station in one CSV table, a column each
// (--type gravity,dilatation,tilt@0,tilt@90; in a stations table's type column parted by ';'),
// each column's name with its unit and, for tilt and strain, its azimuth. Called by the command
// line, the stations table and the options mode's run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tidegen/options/run_request.h"

namespace tidegen {

// Reads a list of tide types parted by commas or semicolons (the stations table's columns are
// parted by commas, so a table writes gravity;tilt@90), each a code or name, with "@DEG" after
// the types that use an azimuth (tilt, strain, tilt-ellipsoid) for an azimuth of its own. A type
// may not stand twice with the same azimuth.
std::string checkTypeList(std::string_view text, std::vector<TypeColumn>& columns);

// The type field of a station: the list into pass.columns and its first type into
// pass.tideType, until finishTypeList knows the azimuth and the layout.
std::string readTypeListField(std::string_view text, StationPass& pass);

// After every field of the pass: one type is the pass's tideType alone (its @ azimuth, if any, in
// place of pass.azimuth; no columns), several stay its columns, each without an azimuth of its own
// taking pass.azimuth. Several need the CSV layout (pass.format set already); else the fault.
std::string finishTypeList(StationPass& pass);

// The column's name in the CSV header: the quantity with its unit, and for the types that use an
// azimuth "_az" and the azimuth (tilt_nanoradian_az90).
std::string columnName(const TypeColumn& column);

}  // namespace tidegen
