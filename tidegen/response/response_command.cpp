// The response command: every option and the whole record checked before anything is
// computed; the outputs written through the record library, each a temporary beside its file
// that takes the file's place only when all are written, so that a failure leaves nothing behind.
#include "tidegen/response/response_command.h"

#include <malloc.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cmdline/usage.h"
#include "format/file_identity.h"
#include "format/io_error.h"
#include "format/open_reason.h"
#include "format/record_writer.h"
#include "tidegen/options/option_values.h"
#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_output.h"
#include "tidegen/response/response_record.h"
#include "tidegen/tide/tide_values.h"

namespace tidegen {

namespace {

// The exit statuses stand here as plain text, apart from the constants the functions below return,
// so a change of either must be carried to the other by hand.
constexpr std::string_view DESCRIPTION =
    "tidegen response: the response of a well's water level to the earth tide and to the air "
    "pressure, and the aquifer's transmissivity and storativity from it.\n"
    "OBSERVED is a CSV with a header naming time (ISO 8601), level (metres, up positive) and "
    "optionally pressure. The level is fitted on the waves O1, K1, N2, M2 and S2 that the record "
    "resolves, a drift polynomial and the pressure at its lags; the same fit of the elastic "
    "earth's areal strain at the station and times gives the response at each wave.\n"
    "Exit status: 0 done; 2 a bad command line or record (nothing written); 3 a record too short "
    "to separate M2 from S2 (about 15 days; the report says so).";

constexpr std::string_view EXAMPLES =
    "Examples:\n"
    "  Six months of hourly level and pressure (kPa), a 10 m thick aquifer:\n"
    "    tidegen response --lat 36.25 --lon -116.75 --height 690 --casing-radius 0.07\n"
    "            --screen-radius 0.07 --thickness 10 --pressure-unit kPa --pressure-lags 12\n"
    "            --json well.json --csv well-fit.csv well.csv\n"
    "  Depth to water in local time, S known from a pumping test:\n"
    "    tidegen response --lat 45.5 --lon 237.3 --casing-radius 0.05 --screen-radius 0.1\n"
    "            --depth --zone -08:00 --storativity 2e-5 --report well.txt well.csv\n";

constexpr std::string_view USAGE =
    "expected tidegen response --lat DEG --lon DEG --casing-radius RC --screen-radius RW "
    "[options] OBSERVED";

// Each enumerator is the index of its option in OPTIONS and in the parsed a.given and a.values, so
// the order here and the order of the rows there must be the same. Two places also rely on the
// order itself: OPTION_COUNT must stay last because it sizes the table, and the options handed to
// the series reader must stay together from DELIMITER to the end, where placeAndRecordOptions
// walks them by number.
enum Opt : std::uint8_t {
  LAT,
  LON,
  HEIGHT,
  ZONE,
  DEPTH,
  PRESSURE_UNIT,
  PRESSURE_LAGS,
  BRF_HOURS,
  CASING,
  SCREEN,
  THICKNESS,
  STORATIVITY,
  TRANSMISSIVITY,
  POISSON,
  DRIFT_DEGREE,
  NO_STEPS,
  REPORT,
  JSON,
  CSV,
  CORRECTED,
  // The record's reading (series/series_options.h), from DELIMITER to MAX_GAP.
  DELIMITER,
  DECIMAL,
  HEADER_LINE,
  SKIP_LINES,
  TIME_COLUMN,
  TIME_FORMAT,
  DATE_ORDER,
  MISSING,
  LEVEL_COLUMN,
  DEPTH_COLUMN,
  PRESSURE_COLUMN,
  LEVEL_UNIT,
  DATUM,
  ABSOLUTE,
  PRESSURE_FILE,
  MAX_GAP,
  OPTION_COUNT
};

constexpr std::string_view FILE_EXPECTED = "a file name";

// Row k describes the enumerator with value k. A row too many does not compile, but a row too few
// does and leaves empty entries at the end, and two rows swapped would put one option's text under
// the other's index. A new option therefore needs its enumerator and its row at the same position.
// The ranges in the last texts are words only; the limits enforced are the numbers passed in the
// checks below.
constexpr std::array<cmdline::OptionSpec, OPTION_COUNT> OPTIONS = {{
    {"--lat", "DEG", "Latitude, decimal degrees, north positive (required)",
     "decimal degrees from -90 to 90, north positive"},
    {"--lon", "DEG", "Longitude, decimal degrees, east positive (required)",
     "decimal degrees from -180 to 360, east positive"},
    {"--height", "M", "Height above sea level, metres (default 0)", "metres above sea level"},
    {"--zone", "Z",
     "Zone of the times written without an offset: UTC, GMT, PST, +HH:MM, -HH:MM or an IANA name "
     "such as Australia/Sydney, with its daylight saving (default UTC)",
     "UTC, GMT, PST, +HH:MM, -HH:MM or an IANA zone name"},
    {"--depth", "", "The level column is depth to water (metres, down positive)", "", true},
    series::PRESSURE_UNIT_OPTION,
    {"--pressure-lags", "HOURS",
     "Hours of lagged pressure in the regression: auto[:MAX] chooses the reach from 0 to MAX "
     "hours by the information criterion BIC, on lags at every interval up to 2 h and 8 a decade "
     "beyond (default auto:24); a number of hours takes lags in steps of the record's median "
     "interval, 48 steps at most (0: the pressure at the same time only)",
     "auto, auto:HOURS or hours from 0 to 744"},
    {"--brf-hours", "HOURS",
     "Longest lag of the barometric response function: the reach chosen by BIC up to HOURS, as "
     "--pressure-lags auto:HOURS (default 24)",
     "hours from 0 to 744"},
    {"--casing-radius", "RC", "Radius of the casing, metres (required)", "metres above 0"},
    {"--screen-radius", "RW", "Radius of the screen, metres (required)", "metres above 0"},
    {"--thickness", "B", "Aquifer thickness B, metres: S = Ss B from the static strain response",
     "metres above 0"},
    {"--storativity", "S", "S held at this value in place of Ss B", "a value above 0 and below 1"},
    {"--transmissivity", "T",
     "T held by the leaky model, m^2/s (default: the casing's storage neglected)", "m^2/s above 0"},
    {"--poisson", "NU", "Drained Poisson's ratio of the aquifer (default 0.25)",
     "a ratio from 0 to below 0.5"},
    {"--drift-degree", "N", "Degree of the drift polynomial over the record, 0 to 10 (default 2)",
     "a whole number from 0 to 10"},
    {"--no-steps", "",
     "Fit the level as it is: no level steps (a logger re-hung) fitted, no spikes left out", "",
     true},
    {"--report", "FILE", "The report (default -: standard output)", FILE_EXPECTED},
    {"--json", "FILE", "The report's numbers as JSON", FILE_EXPECTED},
    {"--csv", "FILE", "time, level and the fitted tidal, pressure and drift parts and the residual",
     FILE_EXPECTED},
    {"--corrected", "FILE",
     "time, level and the level corrected: the fitted tidal and pressure parts taken out, the "
     "drift and the steps kept",
     FILE_EXPECTED},
    series::DELIMITER_OPTION,
    series::DECIMAL_OPTION,
    series::HEADER_LINE_OPTION,
    series::SKIP_LINES_OPTION,
    series::TIME_COLUMN_OPTION,
    series::TIME_FORMAT_OPTION,
    series::DATE_ORDER_OPTION,
    series::MISSING_OPTION,
    series::LEVEL_COLUMN_OPTION,
    series::DEPTH_COLUMN_OPTION,
    series::PRESSURE_COLUMN_OPTION,
    series::LEVEL_UNIT_OPTION,
    series::DATUM_OPTION,
    series::ABSOLUTE_OPTION,
    series::PRESSURE_FILE_OPTION,
    series::MAX_GAP_OPTION,
}};

// The program name here also heads the messages of runResponse and is given to the record library
// in writeOutputs, so the three agree.
constexpr cmdline::CommandLayout COMMAND = {.program = "tidegen response",
                                            .description = DESCRIPTION,
                                            .footer = EXAMPLES,
                                            .columnWidth = 26,
                                            .options = OPTIONS,
                                            .filesName = "OBSERVED",
                                            .filesTypeName = "FILE",
                                            .filesHelp =
                                                "The record: CSV with time, level and optionally "
                                                "pressure"};

// For example, --poisson 0.5 gives: --poisson: "0.5" is out of range; expected a ratio from 0 to
// below 0.5. The text is quoted as it was typed, so an empty value shows as a pair of quotes.
std::string fault(std::string_view option, std::string_view text, std::string_view problem,
                  std::string_view expected) {
  return std::string(option) + ": \"" + std::string(text) + "\" " + std::string(problem) +
         "; expected " + std::string(expected);
}

// True only when the whole text is one finite number. The value can be overwritten even when the
// answer is false: "12h" stores 12 before the leftover "h" is noticed. Both callers therefore read
// into a local and copy it only after their own checks.
bool readDouble(std::string_view text, double& value) {
  // std::from_chars accepts a minus sign but no plus sign, so "+5" would be refused without this.
  // A "+" alone becomes empty and is refused by the next test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters, as in "0.07m". The last test is needed because
  // from_chars also reads "inf" and "nan" as numbers.
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// A number above low (or at it, when low is allowed) and below high (or at it, when high is
// allowed).
std::string checkNumber(std::string_view option, std::string_view text, double low, bool lowAllowed,
                        double high, std::string_view expected, double& value,
                        bool highAllowed = false) {
  // A local, so that on a fault the caller's value keeps what it held before.
  double v = 0.0;
  if (!readDouble(text, v)) return fault(option, text, "is not a decimal number", expected);
  // Each end is open unless its flag allows it. Poisson's ratio, with low 0 allowed and high 0.5
  // not, takes 0 and 0.49 but refuses 0.5 and -0.1. NaN would pass every comparison here, which is
  // why readDouble must refuse it first.
  if (v < low || (v == low && !lowAllowed) || v > high || (v == high && !highAllowed)) {
    return fault(option, text, "is out of range", expected);
  }
  value = v;
  return {};
}

// 744 hours. The same figure is written out in the help and in the expected texts, which do not
// follow a change made here.
constexpr double MAX_LAG_HOURS = 24.0 * 31.0;
constexpr std::string_view LAGS_EXPECTED = "auto, auto:HOURS or hours from 0 to 744";

// --pressure-lags: "auto" (a reach of up to 24 h chosen from the record), "auto:MAX" or a reach
// in hours.
std::string checkPressureLags(const std::string& text, ResponseOptions& o) {
  // Three forms are told apart by what is left after "auto": "auto" leaves nothing and takes 24 h,
  // "auto:48" leaves ":48" and takes 48 h, and "12" has no prefix and is a fixed reach of 12 h.
  // "auto48" stops at the missing colon, and "auto:" fails as a number because nothing follows it.
  std::string_view hours = text;
  // Set before the rest is checked, so after a fault the options are half filled; the caller
  // returns at once and does not use them.
  o.chooseLags = hours.starts_with("auto");
  if (o.chooseLags) {
    hours.remove_prefix(4);
    if (hours.empty()) {
      o.pressureLagHours = 24.0;
      return {};
    }
    if (hours.front() != ':') return fault("--pressure-lags", text, "is not auto", LAGS_EXPECTED);
    hours.remove_prefix(1);
  }
  double v = 0.0;
  if (!readDouble(hours, v)) {
    return fault("--pressure-lags", text, "is not a decimal number", LAGS_EXPECTED);
  }
  // Both ends are allowed. A reach of 0 leaves only the pressure at the same time as the level.
  if (v < 0.0 || v > MAX_LAG_HOURS)
    return fault("--pressure-lags", text, "is out of range", LAGS_EXPECTED);
  o.pressureLagHours = v;
  return {};
}

// A failed write: the temporaries go, the old files stay, the failed file reported and every
// other file named.
int failOutputs(const std::vector<std::pair<std::string, std::string>>& outputs, int number,
                std::size_t failed, int openError, int writeError = 0) {
  // outputs holds pairs of name and text, and the name "-" stands for standard output. For that
  // one the library's console unit and name are used in the messages, and no reason for a failed
  // open is printed, since it is not opened by name.
  const std::string& name = outputs[failed].first;
  const bool console = name == "-";
  rec::printIoError(number, console ? rec::CONSOLE_OUTPUT_UNIT : TIDE_OUTPUT_UNIT,
                    console ? rec::CONSOLE_OUTPUT_NAME : std::string_view(name));
  if (!console) rec::printOpenReason(name, openError, true);
  rec::printWriteReason(console ? rec::CONSOLE_OUTPUT_NAME : std::string_view(name), writeError);
  rec::discardOutputs();
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (k != failed && outputs[k].first != "-") {
      rec::printProgramLine("not written, left as it was: " + outputs[k].first);
    }
  }
  // A failed write ends with the same status as a bad command line; there is no separate status
  // for it.
  return cmdline::BAD_USAGE_STATUS;
}

// Every file written as a temporary beside it by the record library and put in its place only
// when all are written; standard output ("-") after them, so that a failure writes nothing.
int writeOutputs(const std::vector<std::pair<std::string, std::string>>& outputs) {
  // These three settings belong to the record library as a whole, not to one output, so they come
  // before the first open. AllAtEnd makes a closed file wait for commitOutputs below instead of
  // taking its place at once.
  rec::setProgramName(COMMAND.program);
  rec::setCommitMode(rec::CommitMode::AllAtEnd);
  rec::setOpenReasons(true);
  // One unit for each output, with the same index as its name and text, so that k serves for both
  // and for failOutputs.
  std::vector<rec::OutputUnit> units(outputs.size());
  // Two passes over the same list: named files first, then "-". With the report on "-" and the
  // JSON in well.json, the first pass writes and commits well.json and the second prints the
  // report, although the report stands first in the list.
  for (const bool console : {false, true}) {
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const auto& [name, text] = outputs[k];
      if ((name == "-") != console) continue;
      rec::OutputUnit& out = units[k];
      if (console) {
        rec::standardOutputAsFile(out);
      } else {
        int error = 0;
        const int number = rec::tryOpenForWriting(out, TIDE_OUTPUT_UNIT, name, error);
        if (number != 0) return failOutputs(outputs, number, k, error);
      }
      out.crlf = false;  // the texts hold their own line ends
      // The block's outcome is not tested after the write but once, after closeOutput, because
      // text still buffered may reach the disk only at the close and fail there.
      out.holdFailures = true;
      rec::writeRecordBlock(out, text);
      rec::closeOutput(out);
      if (out.failed) return failOutputs(outputs, rec::ERR_WRITE, k, 0, out.writeError);
    }
    // Runs once, between the two passes, so standard output gets nothing when the files could not
    // be put in place.
    if (!console && !rec::commitOutputs()) return cmdline::BAD_USAGE_STATUS;
  }
  return 0;
}

// The value given for an option, or the default.
std::string valueOr(const cmdline::ParsedArguments& a, const Opt& option,
                    std::string_view otherwise) {
  // The default stands in only for an option that was not given; one given with an empty text
  // keeps the empty text and goes on to its check.
  return a.given[option] ? a.values[option] : std::string(otherwise);
}

// The station, the zone, the level's sense and the pressure's unit. Empty, or what is wrong.
std::string placeAndRecordOptions(const cmdline::ParsedArguments& a, ResponseOptions& o,
                                  RecordOptions& recordOptions) {
  // Latitude and longitude have no default here because runResponse has already refused a command
  // line without them. The defaults are texts, so that they pass through the same checks as typed
  // values.
  const std::string lat = a.values[LAT], lon = a.values[LON], height = valueOr(a, HEIGHT, "0"),
                    zone = valueOr(a, ZONE, "UTC");
  float latitude = 0.0F, longitude = 0.0F, metres = 0.0F;
  std::string why = checkLatitude(lat, latitude);
  if (!why.empty()) return "--lat: " + why;
  why = checkLongitude(lon, longitude);
  if (!why.empty()) return "--lon: " + why;
  why = checkHeight(height, metres);
  if (!why.empty()) return "--height: " + why;
  // Filled only after all three checks have passed, so a fault does not leave a station made of
  // some new and some default values.
  o.station = {latitude, longitude, metres};
  why = checkZone(zone, recordOptions.zoneMinutes, recordOptions.namedZone);
  if (!why.empty()) return "--zone: " + why;
  recordOptions.zoneName = zone;
  recordOptions.depth = a.given[DEPTH];
  // The record's reading: the pressure's unit and the options from DELIMITER on.
  for (std::size_t i = PRESSURE_UNIT; i < OPTION_COUNT; ++i) {
    if (!a.given[i] || (i > PRESSURE_UNIT && i < DELIMITER)) continue;
    why = series::applySeriesOption(OPTIONS[i].name, a.values[i], recordOptions.choices);
    if (!why.empty()) return why;
  }
  // Tested after the loop because the loop is what sets the time format. The tide has to be
  // computed for known dates and times, which a format without a calendar cannot give.
  if (recordOptions.choices.reading.timeFormat == series::TimeFormat::Deck) {
    return fault("--time-format", a.values[TIME_FORMAT], "has no calendar",
                 "iso, unix or spreadsheet: a record's times are instants");
  }
  return {};
}

// The well, the aquifer, the lags and the drift. Empty, or what is wrong.
std::string wellAndFitOptions(const cmdline::ParsedArguments& a, ResponseOptions& o) {
  // Options with a default are read through valueOr and always checked. Thickness, storativity and
  // transmissivity have none: left out, they are empty texts and their checks are passed over
  // below.
  const std::string pressureLags = valueOr(a, PRESSURE_LAGS, "auto:24"), casing = a.values[CASING],
                    screen = a.values[SCREEN], thickness = a.values[THICKNESS],
                    storativity = a.values[STORATIVITY], transmissivity = a.values[TRANSMISSIVITY],
                    poisson = valueOr(a, POISSON, "0.25"),
                    driftDegree = valueOr(a, DRIFT_DEGREE, "2");
  std::string why;
  // Leaves the message in the enclosing why and answers whether it is empty. Joined by ||, the
  // calls stop at the first fault, so a later check cannot replace its message.
  const auto number = [&](const char* option, const std::string& text, double low, bool lowOk,
                          double high, const char* expected, double& value) {
    why = checkNumber(option, text, low, lowOk, high, expected, value);
    return why.empty();
  };
  if (!number("--casing-radius", casing, 0.0, false, 1e3, "metres above 0 and below 1000",
              o.radii.casing) ||
      !number("--screen-radius", screen, 0.0, false, 1e3, "metres above 0 and below 1000",
              o.radii.screen) ||
      !number("--poisson", poisson, 0.0, true, 0.5, "a ratio from 0 to below 0.5", o.poisson)) {
    return why;
  }
  // Both options set the same two fields, so giving both is refused instead of letting one win.
  // --brf-hours 48 leaves exactly what --pressure-lags auto:48 does: a reach of 48 h and
  // chooseLags true.
  if (a.given[BRF_HOURS]) {
    if (a.given[PRESSURE_LAGS]) {
      return "--brf-hours: given with --pressure-lags; expected one of them (--brf-hours H is "
             "--pressure-lags auto:H)";
    }
    why = checkNumber("--brf-hours", a.values[BRF_HOURS], 0.0, true, MAX_LAG_HOURS,
                      "hours from 0 to 744", o.pressureLagHours, true);
    if (!why.empty()) return why;
    o.chooseLags = true;
  } else {
    why = checkPressureLags(pressureLags, o);
    if (!why.empty()) return why;
  }
  // In ResponseOptions a thickness of 0 means not given, so a typed 0 must be refused, which the
  // open lower end does. The same holds for the storativity and the transmissivity that follow.
  if (!thickness.empty() && !number("--thickness", thickness, 0.0, false, 1e5,
                                    "metres above 0 and below 100000", o.thickness)) {
    return why;
  }
  if (!storativity.empty() && !number("--storativity", storativity, 0.0, false, 1.0,
                                      "a value above 0 and below 1", o.storativity)) {
    return why;
  }
  if (!transmissivity.empty() && !number("--transmissivity", transmissivity, 0.0, false, 1e3,
                                         "m^2/s above 0 and below 1000", o.transmissivity)) {
    return why;
  }
  // Read as a number first, then tested for being whole. The upper limit is open, so 10.5 lets 10
  // through and refuses 11; 10.2 passes the range and is caught by the comparison with its floor.
  double degree = 0.0;
  if (!number("--drift-degree", driftDegree, 0.0, true, 10.5, "a whole number from 0 to 10",
              degree) ||
      degree != std::floor(degree)) {
    // An empty why means the range check passed and only the whole-number test failed. Otherwise
    // why already holds the message of checkNumber and must be kept.
    if (why.empty()) why = fault("--drift-degree", driftDegree, "is not whole", "0 to 10");
    return why;
  }
  o.driftDegree = static_cast<std::int32_t>(degree);
  o.findSteps = !a.given[NO_STEPS];
  return {};
}

// Each output its own file, none of them the record, by file identity (a link to the record is
// the record). Empty, or what is wrong.
std::string distinctOutputs(const std::string& observed, const std::string& pressureFile,
                            const std::string& report, const std::string& json,
                            const std::string& csv, const std::string& corrected) {
  // The positions carry meaning: in the inputs 0 is the record and 1 the barometer's file, and the
  // outputs run in the order of OPTION_NAMES. The message is built from the indices of the clash,
  // so a new output must be added to both lists at the same place.
  const std::string inputs[] = {observed, pressureFile};
  const std::string outputs[] = {report, json, csv, corrected};
  constexpr std::string_view OPTION_NAMES[] = {"--report", "--json", "--csv", "--corrected"};
  const rec::FileClash clash = rec::findFileClash(inputs, outputs);
  if (!clash.found) return {};
  const std::string option(OPTION_NAMES[clash.output]);
  const std::string& name = outputs[clash.output];
  // The flag says which list clash.other counts in: the inputs here, the outputs in the message
  // after this block.
  if (clash.otherIsInput) {
    return option + ": " + cmdline::quoted(name) +
           (clash.other == 0 ? " is the record" : " is the barometer's file (--pressure-file)") +
           "; expected another file";
  }
  return option + ": " + cmdline::quoted(name) + " is also " +
         std::string(OPTION_NAMES[clash.other]) + "'s file; expected a file of its own";
}

// The analysis and its outputs: the report always, the JSON and the CSVs of a done analysis (the
// JSON of a short record too, saying why), then the status.
int analyseAndWrite(const ResponseSetting& setting, const ObservedRecord& record,
                    const std::string& report, const std::string& json, const std::string& csv,
                    const std::string& corrected) {
  const ResponseResult result = analyseResponse(record, setting.options);
  std::vector<std::pair<std::string, std::string>> outputs;
  // The report is added whatever the status, so a record that is too short still gets one.
  outputs.emplace_back(report, responseReport(setting, record, result));
  if (result.status == ResponseStatus::Done) {
    if (!json.empty()) outputs.emplace_back(json, responseJson(setting, record, result));
    if (!csv.empty()) outputs.emplace_back(csv, responseCsv(record, result));
    if (!corrected.empty()) outputs.emplace_back(corrected, correctedCsv(record, result));
  } else if (!json.empty()) {
    outputs.emplace_back(json, responseJson(setting, record, result));
  }
  // A failed write decides the status even when the record was also too short, since the caller
  // then has no outputs to read the reason from.
  const int written = writeOutputs(outputs);
  if (written != 0) return written;
  if (result.status == ResponseStatus::Done) return 0;
  // The first statement is used as the reason on standard error, so a result that is not Done must
  // hold at least one; front() of an empty vector is undefined.
  std::fprintf(stderr, "tidegen response: %s: %s\n", setting.observed.c_str(),
               result.statements.front().c_str());
  return RESPONSE_TOO_SHORT_STATUS;
}

// Large blocks from the heap, and freed memory kept there, for the rest of the run.
void keepFreedMemory() {
  // 268435456 bytes, which still fits the int that mallopt takes.
  constexpr int MOST_MAPPED_BLOCK = 256 << 20;  // bytes; larger blocks are still mapped apart
  mallopt(M_MMAP_THRESHOLD, MOST_MAPPED_BLOCK);
  // The largest value the int parameter can hold: free memory at the top of the heap goes back to
  // the system only beyond about 2 GiB.
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

}  // namespace

// Runs the command and returns its exit status. The checks go from the cheapest to the dearest:
// the command line's form, the required arguments, each option's value, clashes between files, and
// only then the reading of the record. The first fault ends the run with its message, before any
// output is opened.
int runResponse(int argc, const char* const* argv) {
  cmdline::ParsedArguments a;
  std::string message;
  const cmdline::ParseResult parsed = cmdline::parseArguments(COMMAND, argc, argv, a, message);
  // Help is answered before the tests for missing arguments, so --help works without a record or a
  // station.
  if (parsed == cmdline::ParseResult::Parsed && a.helpAsked) {
    cmdline::showHelp(COMMAND);
    return cmdline::statusWithoutRun(cmdline::ParseResult::Shown, COMMAND.program, message);
  }
  if (parsed != cmdline::ParseResult::Parsed) {
    return cmdline::statusWithoutRun(parsed, COMMAND.program, message);
  }
  // Prints the message and gives the status to return, so that each check below can end the run in
  // one statement.
  const auto failed = [](std::string text) {
    return cmdline::reportFault(COMMAND.program, std::move(text));
  };
  constexpr std::string_view ROLES[] = {"OBSERVED"};
  std::vector<std::string> files;
  message = cmdline::fileNames(COMMAND, a, ROLES, 0, USAGE, files);
  if (!message.empty()) return failed(message);
  const std::string observed = files.empty() ? std::string() : files.front();
  // The report goes to standard output unless named. An empty name for the other three means that
  // the output was not asked for, which analyseAndWrite tests.
  const std::string report = valueOr(a, REPORT, "-"), json = a.values[JSON], csv = a.values[CSV],
                    corrected = a.values[CORRECTED];

  // The file list can be empty without a message from fileNames, so a missing record is refused
  // here.
  if (observed.empty()) return failed("OBSERVED is missing; expected the record's CSV file");
  // Must come before placeAndRecordOptions and wellAndFitOptions, which read these four without a
  // default and would complain of an empty number instead of a missing option.
  for (const Opt option : {LAT, LON, CASING, SCREEN}) {
    if (!a.given[option]) {
      const std::string_view name = OPTIONS[option].name;
      // name[2] is the first letter after the two dashes: "l" for --lat and --lon, "c" and "s" for
      // the two radii. Another required option would need its own wording here.
      return failed(std::string(name) + " is missing; expected " +
                    (name[2] == 'l' ? "decimal degrees" : "the radius in metres"));
    }
  }
  ResponseSetting setting;
  setting.observed = observed;
  RecordOptions recordOptions;
  std::string why = placeAndRecordOptions(a, setting.options, recordOptions);
  // Each step runs only while why is empty, so the first fault is the one reported. The order
  // matters for the last step, which needs the barometer's file name that placeAndRecordOptions
  // stored in the choices.
  if (why.empty()) why = wellAndFitOptions(a, setting.options);
  if (why.empty()) {
    why = distinctOutputs(observed, recordOptions.choices.well.pressureFile, report, json, csv,
                          corrected);
  }
  if (!why.empty()) return failed(why);

  // The analysis frees and takes again arrays of the record's length many times over (the fits'
  // designs, residuals and band sums): kept in the heap rather than handed back to the system at
  // each free, they are reused without the kernel zeroing fresh pages for each one.
  keepFreedMemory();

  ObservedRecord record;
  // The texts of the times are kept only when one of the two CSV outputs, which have a time
  // column, was asked for. It has to be set before the record is read.
  recordOptions.keepTimeTexts = !csv.empty() || !corrected.empty();
  why = readObservedRecord(observed, recordOptions, record);
  if (!why.empty()) return failed(observed + ": " + why);
  return analyseAndWrite(setting, record, report, json, csv, corrected);
}

}  // namespace tidegen
