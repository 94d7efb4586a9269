// Stations table: a CSV file of stations, one pass each (lat, lon, height, type, azimuth, zone,
// output, and optionally format), read and checked whole before any pass runs. Called by the
// command line.
#pragma once

#include <string>
#include <vector>

#include "tidegen/run_request.h"

namespace tidegen {

// Reads the table at `path` into one pass per row, a row without a format (no column, or an
// empty field) taking `defaultFormat`. Returns an empty text, or the fault: "line N: ..." for a bad
// row, or what is wrong with the file as a whole.
std::string readStationsTable(const std::string& path, const OutputFormat& defaultFormat,
                              std::vector<StationPass>& passes);

// Two passes may not write one file, and no pass may write the table itself: returns an empty
// text, or the fault with the line numbers. Names are compared as paths, existing files by
// device and inode.
std::string checkDistinctOutputs(const std::vector<StationPass>& passes,
                                 const std::string& tablePath);

}  // namespace tidegen
