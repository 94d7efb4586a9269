// The CSV table of a run: every step's time, the five result columns and the stage and recharge
// that drove them, each real as the shortest text that reads back to the same double, so that a
// script reads the very doubles the run computed; written beside the results when --csv asks.
#pragma once

#include "format/record_writer.h"
#include "kaven/model/model.h"
#include "kaven/run/calendar_time.h"

namespace kaven {

// The header line, then one line per step k = 1..NT: the time (k-1) * DELT + TINIT, as the
// results table forms it, H, SEEP, SEEPT, BANK, BANKV, STAGE(k) and RECH(k), separated by
// commas. Written whatever IPRINT says and whether or not there is a plot file. With a calendar
// axis a column `utc` follows the time: the step's instant in ISO 8601 UTC, to the second when
// every step falls on a whole second, else to the millisecond; empty where the instant lies
// outside the years 0001 to 9999.
void writeCsvTable(rec::OutputUnit& csv, const InputModel& model, const ResultColumns& columns,
                   const CalendarAxis* calendar = nullptr);

}  // namespace kaven
