// tidegen's options: long options (--name value or --name=value) parsed by the command-line
// library, each value given checked once in the options' order, then the cross checks (a start
// and a count or an end, a station or a stations table), all before any file is opened.
#include "tidegen/options/command_line.h"

#include <array>

#include "cmdline/arguments.h"
#include "cmdline/usage.h"
#include "tidegen/options/earth_options.h"
#include "tidegen/options/exact_steps.h"
#include "tidegen/options/option_values.h"
#include "tidegen/options/stations_table.h"
#include "tidegen/options/tide_run.h"
#include "tidegen/options/type_lists.h"

#ifndef TIDEGEN_VERSION
// The build may define this, and it must be a string literal: COMMAND joins it to "tidegen " by
// literal concatenation.
#define TIDEGEN_VERSION "unknown"
#endif

namespace tidegen {

namespace {

constexpr std::string_view DESCRIPTION =
    "tidegen: theoretical earth tides (gravity, tilt, strain, potential, dilatation, shear) at "
    "one station or a table of stations, one value per time step.\n"
    "With options it runs without the dialog; without arguments it asks its questions on the "
    "console as it always has.";

// The step counts fill the periods named, so change them together with the dates: 744 is 31 days
// of 24 hours, 35040 is 365 days of 96 quarter hours, 4464 is 31 days of 144 ten-minute steps, and
// 8784 is the 366 days of 2024.
constexpr std::string_view EXAMPLES =
    "Examples:\n"
    "  A month of hourly gravity at a well west of 100 W, the time column in UTC-8:\n"
    "    tidegen --start 2024-03-01T00:00 --steps 744 --interval 1 --lat 36.25 --lon -116.75\n"
    "            --height 690 --type gravity --zone -08:00 --output well7.txt\n"
    "  A southern station in local time +10:00, as CSV:\n"
    "    tidegen --start 2024-06-01T00:00 --end 2024-06-30T23:00 --lat -33.8688 --lon 151.2093\n"
    "            --height 40 --type tilt --azimuth 90 --zone +10:00 --format csv --output syd.csv\n"
    "  A year of 15-minute values:\n"
    "    tidegen --start 2025-001T00:00 --steps 35040 --interval 0.25 --lat 45.5 --lon 237.3\n"
    "            --height 120 --type dilatation --output year.txt\n"
    "  What a gravimeter records there (an elastic earth), with the dilatation and a tilt, at\n"
    "  exact 10-minute steps in Los Angeles' civil time:\n"
    "    tidegen --start 2024-03-01T00:00 --steps 4464 --interval 10min --lat 36.25\n"
    "            --lon -116.75 --height 690 --earth elastic --type gravity,dilatation,tilt@90\n"
    "            --zone America/Los_Angeles --output well7.csv\n"
    "  A stations table (columns lat,lon,height,type,azimuth,zone,output), on all cores:\n"
    "    tidegen --start 2024-01-01T00:00 --steps 8784 --stations network.csv\n";

// These values index OPTIONS and the `given` and `values` of the parsed arguments, so a new option
// goes in the same place here and in OPTIONS. LAT to ZONE must stay consecutive and in the order
// of STATION_FIELDS, which parseCommandLine walks by adding to LAT. OPTION_COUNT stays last, as it
// is the size.
enum Opt : std::uint8_t {
  START,
  STEPS,
  END,
  INTERVAL,
  LAT,
  LON,
  HEIGHT,
  TYPE,
  AZIMUTH,
  ZONE,
  OUTPUT,
  FORMAT,
  STATIONS,
  JOBS,
  EARTH,
  LOVE,
  OPTION_COUNT
};

// In the order the help lists them and their values are checked.
constexpr std::array<cmdline::OptionSpec, OPTION_COUNT> OPTIONS = {{
    {"--start", "TIME", "Start of the first step, UTC unless an offset +HH:MM follows (required)",
     "the start, YYYY-MM-DDTHH:MM or YYYY-DDDTHH:MM in UTC, or with an offset +HH:MM"},
    {"--steps", "N", "Number of steps", STEPS_EXPECTED},
    {"--end", "TIME", "Last time (UTC) in place of --steps: every step up to it",
     "the last time, YYYY-MM-DDTHH:MM or YYYY-DDDTHH:MM in UTC"},
    {"--interval", "HOURS|N[s|min|h|d]",
     "Hours between steps (default 1), or with a unit (15s, 10min, 1h, 1d) the exact time "
     "between steps",
     "the hours between steps above 0, or a number with a unit s, min, h or d"},
    {"--lat", "DEG", "Latitude, decimal degrees, north positive", LATITUDE_EXPECTED},
    {"--lon", "DEG", "Longitude, decimal degrees, east positive, -180 to 360", LONGITUDE_EXPECTED},
    {"--height", "M", "Height above sea level, metres (default 0)", HEIGHT_EXPECTED},
    {"--type", "T[,T...]",
     "Tide type 1-9 or gravity, tilt, strain, strain2, potential, gravity-ellipsoid, "
     "tilt-ellipsoid, dilatation, shear (default gravity); a list (gravity,tilt@0,tilt@90, @ the "
     "azimuth) is one CSV column each",
     "1 to 9 or a tide type's name"},
    {"--azimuth", "DEG",
     "Azimuth of the tilt or strain, degrees north through east; used by tilt, strain and "
     "tilt-ellipsoid (default 0)",
     AZIMUTH_EXPECTED},
    {"--zone", "Z",
     "Zone of the time column: UTC, GMT, PST, +HH:MM or -HH:MM, or an IANA name such as "
     "Australia/Sydney, with its daylight saving (default UTC)",
     ZONE_EXPECTED},
    {"--output", "FILE", "Output file, any length; - for standard output", OUTPUT_EXPECTED},
    {"--format", "legacy|csv",
     "legacy: the dialog's file, (F10.6, F12.4) with CR LF; csv: a header, then ISO 8601 time, "
     "day column and value (default csv for an output ending in .csv, else legacy)",
     FORMAT_EXPECTED},
    {"--stations", "FILE",
     "CSV table of stations (columns lat,lon,height,type,azimuth,zone,output and optionally "
     "format), one output each, in place of the station options",
     "a stations table (CSV)"},
    {"--jobs", "N", "Worker threads (default: the machine's cores)", cmdline::JOBS_EXPECTED},
    {"--earth", "rigid|elastic", EARTH_HELP, EARTH_EXPECTED},
    {"--love", "h2,k2,l2[,h3,k3,l3]", LOVE_HELP, LOVE_EXPECTED},
}};

// Both options settle the number of steps. Once this pair is refused and a missing one reported,
// countSteps can count on exactly one of them.
constexpr std::array<cmdline::ExcludedPair, 1> EXCLUDES = {{{"--steps", "--end"}}};

constexpr cmdline::CommandLayout COMMAND = {.program = "tidegen",
                                            .description = DESCRIPTION,
                                            .footer = EXAMPLES,
                                            .version = "tidegen " TIDEGEN_VERSION,
                                            .columnWidth = 24,
                                            .options = OPTIONS,
                                            .excludes = EXCLUDES};

// The option's name and what its value is.
std::string missing(Opt o) {
  return std::string(OPTIONS[o].name) + " is missing; expected " + std::string(OPTIONS[o].expected);
}

// The check of an option that was given, once no value before it has failed: the fault is
// `why`, led by the option's name.
template <class Check>
void checkGiven(const cmdline::ParsedArguments& a, Opt o, std::string& why, Check&& check) {
  // The first failure wins: once `why` holds a message, later options are skipped and their
  // targets keep their defaults. An option not given passes silently here; required ones are
  // looked for later, in parseCommandLine.
  if (!why.empty() || !a.given[o]) return;
  why = check(a.values[o]);
  if (!why.empty()) why = std::string(OPTIONS[o].name) + ": " + why;
}

// The start and the end as instants.
struct Instants {
  // Taken from --start and --end. An end not given stays all zero, so `last` means something only
  // when given[END] is set.
  UtcTime first;
  UtcTime last;
};

// The start, the steps, the end and the interval, each checked into the request's time base.
std::string checkTimeBase(const cmdline::ParsedArguments& a, RunRequest& request, Instants& at) {
  TimeBase& time = request.time;
  std::string why;
  checkGiven(a, START, why, [&](const std::string& t) { return checkTime(t, at.first); });
  checkGiven(a, STEPS, why, [&](const std::string& t) { return checkSteps(t, time.stepCount); });
  checkGiven(a, END, why, [&](const std::string& t) { return checkTime(t, at.last); });
  checkGiven(a, INTERVAL, why, [&](const std::string& t) {
    // One text yields both forms of the interval, the hours and the whole seconds. They are copied
    // even when the check fails, which does no harm because the fault ends the parse. Without
    // --interval the time base keeps the values it was made with.
    StepInterval interval;
    std::string fault = checkStepInterval(t, interval);
    time.stepInterval = interval.hours;
    time.stepSeconds = interval.seconds;
    return fault;
  });
  // The start is split into the fields the time base holds. Without --start these are zeros, and
  // parseCommandLine refuses the request before they are used.
  time.startHours = at.first.hours;
  time.startMinute = at.first.minute;
  time.startDay = at.first.day;
  time.year = at.first.year;
  return why;
}

// countSteps for an interval of whole seconds: every step whose time is not after the end, and
// the last within the four-digit years, in integer arithmetic.
std::string countExactSteps(const cmdline::ParsedArguments& a, const Instants& at,
                            RunRequest& request) {
  TimeBase& time = request.time;
  // The caller comes here only when stepSeconds is not 0, so the divisions below have a valid
  // divisor.
  const std::int64_t step = time.stepSeconds;
  if (a.given[END]) {
    // This must come before the count: integer division drops the fraction towards zero, so an end
    // one hour before the start at 2-hour steps would give 0 + 1, one step, instead of a fault.
    if (at.last.minutesSinceEpoch < at.first.minutesSinceEpoch) {
      return "--end: \"" + a.values[END] + "\" is before the start; expected a time at or after " +
             a.values[START];
    }
    // The added 1 is the step at the start itself. One hour at 15 minutes is 3600 / 900 + 1 = 5
    // steps; at 7 minutes it is 3600 / 420 = 8, plus 1, and the last step falls at 00:56, not
    // after the end.
    time.stepCount = (at.last.minutesSinceEpoch - at.first.minutesSinceEpoch) * 60 / step + 1;
    return {};
  }
  constexpr std::int64_t LAST_SECOND = 253402300799;  // 9999-12-31T23:59:59
  const std::int64_t left = LAST_SECOND - at.first.minutesSinceEpoch * 60;
  // The room left is divided by the step, because multiplying a count near the 64-bit limit by the
  // step would overflow. From 1970-01-01T00:00 at 86400 seconds there is room for 2932896 further
  // steps, so 2932897 is the largest count accepted.
  if ((time.stepCount - 1) > left / step) {
    return "--steps: \"" + a.values[STEPS] + "\" runs past the year 9999 at " + a.values[INTERVAL] +
           " a step; expected fewer steps";
  }
  return {};
}

// The steps up to --end, or the check that --steps stays within the calendar.
std::string countSteps(const cmdline::ParsedArguments& a, const Instants& at, RunRequest& request) {
  TimeBase& time = request.time;
  // This text serves only the messages; "1" stands for the default interval when none was typed.
  const std::string interval = a.given[INTERVAL] ? a.values[INTERVAL] : "1";
  // A step held in whole seconds is counted in integers; what follows works from the hours in
  // stepInterval.
  if (time.stepSeconds != 0) return countExactSteps(a, at, request);
  if (a.given[END]) {
    // The count is stored in time.stepCount by the call. Each case listed returns, so the calendar
    // check after this block is for a count that came from --steps.
    switch (stepsUpToTheEnd(at.first, at.last, time.stepInterval, time.stepCount)) {
      case StepCount::Counted:
        return {};
      case StepCount::EndBeforeStart:
        return "--end: \"" + a.values[END] +
               "\" is before the start; expected a time at or after " + a.values[START];
      case StepCount::IntervalTooShort:
        return "--interval: \"" + interval +
               "\" is too short: more than the 9223372036854775807 steps a run counts lie "
               "between --start and --end; expected a longer interval";
      case StepCount::IntervalTooLong:
        return "--interval: \"" + interval +
               "\" is too long to count the steps to --end; expected at most " +
               std::to_string(LONGEST_INTERVAL_HOURS) + " hours";
    }
  }
  if (!stepsEndByTheYear9999(at.first, time.stepCount, time.stepInterval)) {
    return "--steps: \"" + a.values[STEPS] + "\" runs past the year 9999 at " + interval +
           " hours a step; expected fewer steps";
  }
  return {};
}

}  // namespace

cmdline::ParseResult parseCommandLine(int argc, const char* const* argv, RunRequest& request,
                                      std::string& message) {
  cmdline::ParsedArguments a;
  const cmdline::ParseResult parsed = cmdline::parseArguments(COMMAND, argc, argv, a, message);
  if (parsed != cmdline::ParseResult::Parsed) return parsed;

  // Every value given, in the options' order, each checked once into the request.
  Instants at;
  // `message` now carries the first fault through all the checks below: each checkGiven does
  // nothing once it is set, so the user sees one fault, the earliest in the options' order.
  message = checkTimeBase(a, request, at);
  // The station's options, --lat to --zone, are the stations table's columns by other names.
  static_assert(ZONE - LAT + 1 == std::tuple_size_v<decltype(STATION_FIELDS)>);
  // Collects the single station's values. It is built even with --stations, where it is dropped
  // and the table supplies the passes.
  StationPass pass;
  for (std::size_t f = 0; f < STATION_FIELDS.size(); ++f) {
    // The field's index is added to LAT: 0 is --lat and 5 is --zone. The assertion above proves
    // only that the counts agree, not the order. Using the same check functions as STATION_FIELDS
    // keeps an option and its column to the same rules.
    checkGiven(a, static_cast<Opt>(LAT + f), message,
               [&](const std::string& t) { return STATION_FIELDS[f].check(t, pass); });
  }
  checkGiven(a, OUTPUT, message, [](const std::string& t) { return checkOutput(t); });
  // ByName stands until --format says otherwise, and leaves the layout to be settled from the
  // output's name by formatOfOutput.
  OutputFormat defaultFormat = OutputFormat::ByName;
  checkGiven(a, FORMAT, message,
             [&](const std::string& t) { return checkFormat(t, defaultFormat); });
  // The default goes in first, so that a given --jobs overwrites it.
  request.jobs = cmdline::defaultJobs();
  checkGiven(a, JOBS, message,
             [&](const std::string& t) { return cmdline::checkJobs(t, request.jobs); });
  // --earth and --love are read together because the second depends on the first, so they do not
  // go through checkGiven. The guard keeps an earlier fault from being overwritten.
  if (message.empty()) {
    message =
        earthOptionsOf(a.given[EARTH], a.values[EARTH], a.given[LOVE], a.values[LOVE], request);
  }
  if (!message.empty()) return cmdline::ParseResult::Fault;
  // Help comes after the value checks, so a bad value beside --help is still a fault, but before
  // the checks for missing options, so --help works alone.
  if (a.helpAsked) {
    cmdline::showHelp(COMMAND);
    return cmdline::ParseResult::Shown;
  }
  message = cmdline::excludedPairFault(COMMAND, a);
  if (!message.empty()) return cmdline::ParseResult::Fault;

  if (!a.remaining.empty()) {
    const std::string& first = a.remaining.front();
    // An argument that starts with '-' is reported as an unknown option, any other as a stray
    // word. The size test puts a lone "-" among the words. Only the first leftover is named.
    if (first.size() > 1 && first[0] == '-') {
      message = "\"" + first + "\" is not an option of tidegen; expected one of tidegen --help";
    } else {
      message = "\"" + first + "\" is not an option; expected --name value (tidegen --help)";
    }
    return cmdline::ParseResult::Fault;
  }

  if (!a.given[START]) {
    message = missing(START);
    return cmdline::ParseResult::Fault;
  }
  if (!a.given[STEPS] && !a.given[END]) {
    message = missing(STEPS) + ", or --end with the last time";
    return cmdline::ParseResult::Fault;
  }
  // Only now are the start and one of --steps or --end known to be there, which countSteps takes
  // for granted.
  message = countSteps(a, at, request);
  if (!message.empty()) return cmdline::ParseResult::Fault;

  if (a.given[STATIONS]) {
    // Every option that has a column in the table is refused, so no value has two sources.
    // --format is left out of the list because it stays useful as the default handed to
    // readStationsTable.
    for (const Opt o : {LAT, LON, HEIGHT, TYPE, AZIMUTH, ZONE, OUTPUT}) {
      if (a.given[o]) {
        message = std::string(OPTIONS[o].name) +
                  ": given with --stations; expected the station's values in the table's columns";
        return cmdline::ParseResult::Fault;
      }
    }
    const std::string& stations = a.values[STATIONS];
    std::string why = readStationsTable(stations, defaultFormat, request.passes);
    // Outputs are compared only once the whole table has been read without a fault.
    if (why.empty()) why = checkDistinctOutputs(request.passes, stations);
    if (!why.empty()) {
      message = "--stations " + stations + ": " + why;
      return cmdline::ParseResult::Fault;
    }
    return cmdline::ParseResult::Parsed;
  }

  // Height, type, azimuth and zone have defaults, so only these three are required of a single
  // station.
  for (const Opt o : {LAT, LON, OUTPUT}) {
    if (!a.given[o]) {
      message = missing(o);
      return cmdline::ParseResult::Fault;
    }
  }
  pass.output = a.values[OUTPUT];
  // The output's name must be known first, since a format left at ByName is decided from it;
  // finishTypeList then gets a pass with both settled.
  pass.format = formatOfOutput(defaultFormat, pass.output);
  message = finishTypeList(pass);
  if (!message.empty()) {
    message = "--type: " + message;
    return cmdline::ParseResult::Fault;
  }
  request.passes.push_back(std::move(pass));
  return cmdline::ParseResult::Parsed;
}

int runCommandLine(int argc, const char* const* argv) {
  RunRequest request;
  std::string message;
  const cmdline::ParseResult parsed = parseCommandLine(argc, argv, request, message);
  // The run starts only from a complete request. Faults, and help or version already shown, go to
  // statusWithoutRun, which gives the exit status.
  return parsed == cmdline::ParseResult::Parsed
             ? runRequest(request)
             : cmdline::statusWithoutRun(parsed, "tidegen", message);
}

}  // namespace tidegen
