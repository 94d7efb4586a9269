// The seam between the record writer (record_writer.cpp: fields, records, the console) and the
// run's table of output files (output_files.cpp: opens, temporaries, commits, signals): what
// each calls of the other. The programs include record_writer.h only.
#pragma once

#include <cstddef>

#include "format/record_writer.h"

namespace rec {

// Console and file records gather here before they are handed to the C stream in one block.
constexpr std::size_t PENDING_CAPACITY = 64 * 1024;

// The writer's side.
void drainPending(OutputUnit& out);  // hands a unit's buffered bytes to its stream
void ignoreWriteSignals();  // with the first console or file unit: SIGPIPE, SIGXFSZ ignored

// The file table's side.
bool emptyBeforeFirstRecord(OutputUnit& out);  // empties a file written in place, once
void failWrite(OutputUnit& out);               // gives up a failed unit, then reports 38

}  // namespace rec
