// Stations table: a CSV file of stations, one pass each (lat, lon, height, type, azimuth, zone,
// output, and optionally format), read and checked whole before any pass runs, so that a bad row
// stops the run before any file is touched.
#pragma once

#include <string>
#include <vector>

#include "tidegen/options/run_request.h"

namespace tidegen {

// Reads the table at `path` into one pass per row, a row without a format (no column, or an
// empty field) taking `defaultFormat`. A UTF-8 byte-order mark before the header is passed over;
// a line longer than 65536 characters is a fault as soon as it is met. Returns an empty text, or
// the fault: "line N: ..." for a bad row, or what is wrong with the file as a whole.
std::string readStationsTable(const std::string& path, const OutputFormat& defaultFormat,
                              std::vector<StationPass>& passes);

// Two passes may not write one file, and no pass may write the table itself: returns an empty
// text, or the fault with the line numbers. Each name is taken to the file it reaches, symbolic
// links followed (a dangling one to the name it points at): existing files are compared by device
// and inode, names where no file is yet by their folder's device and inode and their last part.
std::string checkDistinctOutputs(const std::vector<StationPass>& passes,
                                 const std::string& tablePath);

}  // namespace tidegen
