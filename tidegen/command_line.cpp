// tidegen's options: long options (--name value or --name=value) parsed by CLI11, each value
// checked by its validator, then the cross checks (a start and a count or an end, a station or a
// stations table), all before any file is opened.
#include "tidegen/command_line.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "tidegen/earth_options.h"
#include "tidegen/option_values.h"
#include "tidegen/stations_table.h"
#include "tidegen/tide_run.h"

#ifndef TIDEGEN_VERSION
// A build that doesn't define the version still compiles, and --version then prints "tidegen
// unknown". The macro has to be a string literal, because it is joined to "tidegen " by literal
// concatenation in parseCommandLine.
#define TIDEGEN_VERSION "unknown"
#endif

namespace tidegen {

namespace {

constexpr std::string_view DESCRIPTION =
    "tidegen: theoretical earth tides (gravity, tilt, strain, potential, dilatation, shear) at "
    "one station or a table of stations, one value per time step.\n"
    "With options it runs without the dialog; without arguments it asks its questions on the "
    "console as it always has.";

// The step counts have to agree with their intervals when an example is edited: 744 is 31 days of
// 24 hours, 35040 is 365 days of 96 quarter hours, and 8784 is the 366 days of 2024 in hours.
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
    "  A stations table (columns lat,lon,height,type,azimuth,zone,output), on all cores:\n"
    "    tidegen --start 2024-01-01T00:00 --steps 8784 --stations network.csv\n";

// What each option's value is, for the faults that have no value to check.
struct OptionText {
  std::string_view name;
  std::string_view expected;
};

// The names are matched exactly, dashes included, against the name CLI11 reports or the one
// parseCommandLine passes. A new option needs a row here, or its faults fall back to "a value".
// --earth and --love have rows too, though addEarthOptions registers them.
constexpr OptionText EXPECTED[] = {
    {"--start", "the start, YYYY-MM-DDTHH:MM or YYYY-DDDTHH:MM in UTC"},
    {"--steps", "a whole number of steps, 1 or more"},
    {"--end", "the last time, YYYY-MM-DDTHH:MM or YYYY-DDDTHH:MM in UTC"},
    {"--interval", "the hours between steps, a decimal number above 0"},
    {"--lat", "decimal degrees from -90 to 90, north positive"},
    {"--lon", "decimal degrees from -180 to 360, east positive"},
    {"--height", "the height above sea level in metres"},
    {"--type", "1 to 9 or a tide type's name"},
    {"--azimuth", "degrees from north through east"},
    {"--zone", "UTC, GMT, PST or an offset +HH:MM or -HH:MM"},
    {"--output", "a file name, or - for standard output"},
    {"--format", "legacy or csv"},
    {"--stations", "a stations table (CSV)"},
    {"--jobs", "a whole number of worker threads from 1 to 1024"},
    {"--earth", "rigid or elastic"},
    {"--love", "h2,k2,l2 or h2,k2,l2,h3,k3,l3"},
};

std::string_view expectedOf(std::string_view name) {
  for (const OptionText& o : EXPECTED) {
    if (o.name == name) return o.expected;
  }
  return "a value";
}

// Turns a check function into a CLI11 validator. CLI11 takes an empty string as acceptance and any
// other text as the fault, so the check's message is passed on unchanged. T is deduced from the
// function pointer.
template <class T>
CLI::Validator checked(std::string (*check)(std::string_view, T&)) {
  return CLI::Validator(
      [check](std::string& text) {
        // The converted value is dropped here. parseCommandLine converts the same text again once
        // parsing has succeeded, so the option variables stay strings.
        T value{};
        return check(text, value);
      },
      "");
}

std::string checkStartText(std::string_view text, UtcTime& time) {
  return checkTime(text, time);
}

// checkOutput takes only the text, so this wrapper gives it the two-argument shape that checked()
// needs.
std::string checkOutputText(std::string_view text, std::string& name) {
  name.assign(text);
  return checkOutput(text);
}

// CLI11's own faults in this program's words: the option, what was wrong, what is expected.
std::string parseFault(const CLI::ParseError& e) {
  // CLI11 puts the option's name before the first colon. With no colon, find gives npos and name
  // is the whole message, which the ExcludesError branch below relies on.
  const std::string what = e.what();
  const std::string name = what.substr(0, what.find(':'));
  if (e.get_name() == "ArgumentMismatch") {
    // CLI11 raises ArgumentMismatch both for too few values and for too many; only the wording
    // tells them apart. "--lat: 1 required DEG missing" becomes "--lat: no value given; expected
    // decimal degrees ...", and a repeated --lat takes the other return.
    if (what.find("missing") != std::string::npos) {
      return name + ": no value given; expected " + std::string(expectedOf(name));
    }
    return name + ": given more than once; expected it once, with " + std::string(expectedOf(name));
  }
  if (e.get_name() == "ExcludesError") {
    // The text here is "--steps excludes --end": the last word is the other option and the first
    // word is the one that excludes it, giving "--end: given with --steps; expected one of the
    // two".
    const std::string other = what.substr(what.rfind(' ') + 1);
    return other + ": given with " + name.substr(0, name.find(' ')) + "; expected one of the two";
  }
  // Other faults keep CLI11's text. For a rejected value that is already the option's name, a
  // colon and the check function's own message.
  return what;
}

}  // namespace

CommandLineResult parseCommandLine(int argc, const char* const* argv, RunRequest& request,
                                   std::string& message) {
  CLI::App app{std::string(DESCRIPTION), "tidegen"};
  app.footer(std::string(EXAMPLES));
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", "tidegen " TIDEGEN_VERSION, "Print the version and exit");
  // Unknown arguments are collected for remaining() instead of being thrown, so they can be
  // reported below in this program's words.
  app.allow_extras(true);
  app.get_formatter()->column_width(24);

  // The initial values are the defaults, and validators run only on text the user typed. The
  // defaults still go through the same check functions below with the result ignored, so each must
  // be text its check accepts. The ones left empty are read only when their option was given.
  std::string start, steps, end, interval = "1", lat, lon, height = "0", type = "gravity",
                                 azimuth = "0", zone = "UTC", output, format = "legacy", stations,
                                 jobs;
  app.add_option("--start", start, "Start of the first step, UTC (required)")
      ->type_name("TIME")
      ->check(checked(&checkStartText));
  CLI::Option* stepsOption = app.add_option("--steps", steps, "Number of steps")
                                 ->type_name("N")
                                 ->check(checked(&checkSteps));
  CLI::Option* endOption =
      app.add_option("--end", end, "Last time (UTC) in place of --steps: every step up to it")
          ->type_name("TIME")
          ->check(checked(&checkStartText));
  // CLI11 rejects the pair whichever comes first on the line. That at least one of them is present
  // is tested after parsing.
  stepsOption->excludes(endOption);
  app.add_option("--interval", interval, "Hours between steps (default 1)")
      ->type_name("HOURS")
      ->check(checked(&checkInterval));
  CLI::Option* latOption = app.add_option("--lat", lat, "Latitude, decimal degrees, north positive")
                               ->type_name("DEG")
                               ->check(checked(&checkLatitude));
  CLI::Option* lonOption =
      app.add_option("--lon", lon, "Longitude, decimal degrees, east positive, -180 to 360")
          ->type_name("DEG")
          ->check(checked(&checkLongitude));
  CLI::Option* heightOption =
      app.add_option("--height", height, "Height above sea level, metres (default 0)")
          ->type_name("M")
          ->check(checked(&checkHeight));
  CLI::Option* typeOption =
      app.add_option("--type", type,
                     "Tide type 1-9 or gravity, tilt, strain, strain2, potential, "
                     "gravity-ellipsoid, tilt-ellipsoid, dilatation, shear (default gravity)")
          ->type_name("T")
          ->check(checked(&checkTideType));
  CLI::Option* azimuthOption =
      app.add_option("--azimuth", azimuth,
                     "Azimuth of the tilt or strain, degrees north through east; used by "
                     "tilt, strain and tilt-ellipsoid (default 0)")
          ->type_name("DEG")
          ->check(checked(&checkAzimuth));
  CLI::Option* zoneOption =
      app.add_option("--zone", zone,
                     "Zone of the time column: UTC, GMT, PST, +HH:MM or -HH:MM (default UTC)")
          ->type_name("Z")
          ->check(checked(&checkZone));
  CLI::Option* outputOption =
      app.add_option("--output", output, "Output file, any length; - for standard output")
          ->type_name("FILE")
          ->check(checked(&checkOutputText));
  app.add_option("--format", format,
                 "legacy: the dialog's file, (F10.6, F12.4) with CR LF; csv: a header, then "
                 "ISO 8601 time, day column and value (default legacy)")
      ->type_name("legacy|csv")
      ->check(checked(&checkFormat));
  app.add_option("--stations", stations,
                 "CSV table of stations (columns lat,lon,height,type,azimuth,zone,output "
                 "and optionally format), one output each, in place of the station options")
      ->type_name("FILE");
  app.add_option("--jobs", jobs, "Worker threads (default: the machine's cores)")
      ->type_name("N")
      ->check(checked(&checkJobs));
  std::string earth = "rigid", love;
  addEarthOptions(app, earth, love);

  try {
    // Help and version arrive as exceptions derived from ParseError, so their handlers must stand
    // before the general one, or asking for help would be reported as a fault. They also leave
    // before the tests for missing options, so --help works alone.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return CommandLineResult::Shown;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return CommandLineResult::Shown;
  } catch (const CLI::ParseError& e) {
    message = parseFault(e);
    return CommandLineResult::Fault;
  }
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) {
    const std::string& first = extras.front();
    // Only the first leftover is reported. "--foo" is told as an unknown option, while "well7.txt"
    // or a lone "-" is told as a value without its --name.
    if (first.size() > 1 && first[0] == '-') {
      message = "\"" + first + "\" is not an option of tidegen; expected one of tidegen --help";
    } else {
      message = "\"" + first + "\" is not an option; expected --name value (tidegen --help)";
    }
    return CommandLineResult::Fault;
  }

  // Returns Fault as well as filling the message, so a caller can return its result directly.
  const auto missing = [&message](std::string_view name) {
    message = std::string(name) + " is missing; expected " + std::string(expectedOf(name));
    return CommandLineResult::Fault;
  };
  // Presence is tested with count(), not by looking for empty text. These options aren't marked
  // required in CLI11 because --lat, --lon and --output are needed only without --stations.
  if (app.count("--start") == 0) return missing("--start");
  if (app.count("--steps") == 0 && app.count("--end") == 0) {
    message = "--steps is missing; expected " + std::string(expectedOf("--steps")) +
              ", or --end with the last time";
    return CommandLineResult::Fault;
  }

  // The values, each checked already by its validator.
  UtcTime first;
  (void)checkTime(start, first);
  TimeBase& time = request.time;
  time.startHours = first.hours;
  time.startMinute = first.minute;
  time.startDay = first.day;
  time.year = first.year;
  (void)checkInterval(interval, time.stepInterval);
  // An interval of 0.25 hours gives 15 minutes here and 900 seconds in the --end branch.
  const long double stepMinutes = static_cast<long double>(time.stepInterval) * 60.0L;
  if (app.count("--end") != 0) {
    UtcTime last;
    (void)checkTime(end, last);
    const std::int64_t span = last.minutesSinceEpoch - first.minutesSinceEpoch;
    if (span < 0) {
      message = "--end: \"" + end + "\" is before the start; expected a time at or after " + start;
      return CommandLineResult::Fault;
    }
    // Every step whose time, to the second as the CSV shows it, is not after the end.
    const long double stepSeconds = stepMinutes * 60.0L;
    // Time of step n after the start, in whole seconds. It multiplies from the start each time, so
    // rounding doesn't build up from step to step.
    const auto elapsed = [&stepSeconds](std::int64_t n) {
      return static_cast<std::int64_t>(std::llround(static_cast<long double>(n) * stepSeconds));
    };
    const std::int64_t spanSeconds = span * 60;
    // The quotient is a first guess, corrected by the two loops with the rounded times. At 0.16667
    // hours a step is 600.012 s; an end one hour on gives 3600 / 600.012, cut to 5, but step 6
    // falls at 3600.072 s, shown as 3600, so n rises to 6.
    auto n = static_cast<std::int64_t>(static_cast<long double>(spanSeconds) / stepSeconds);
    while (n > 0 && elapsed(n) > spanSeconds) --n;
    while (elapsed(n + 1) <= spanSeconds) ++n;
    // The start is itself a step, hence the 1. From 2024-06-01T00:00 to 2024-06-30T23:00 at one
    // hour, n is 719 and the count 720.
    time.stepCount = n + 1;
  } else {
    (void)checkSteps(steps, time.stepCount);
    // The times must stay within the calendar's four-digit years.
    constexpr long double LAST_MINUTE = 253402300799.0L / 60.0L;  // 9999-12-31T23:59
    // The last step lies stepCount - 1 intervals after the start. The --end branch needs no such
    // test, since its steps stop at an end time that was itself checked.
    const long double lastStep = static_cast<long double>(first.minutesSinceEpoch) +
                                 static_cast<long double>(time.stepCount - 1) * stepMinutes;
    if (lastStep > LAST_MINUTE) {
      message = "--steps: \"" + steps + "\" runs past the year 9999 at " + interval +
                " hours a step; expected fewer steps";
      return CommandLineResult::Fault;
    }
  }

  OutputFormat defaultFormat = OutputFormat::Legacy;
  (void)checkFormat(format, defaultFormat);
  // hardware_concurrency may return 0 when the number of cores is unknown, so at least one worker
  // is set. An explicit --jobs replaces this value.
  request.jobs = static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency()));
  if (app.count("--jobs") != 0) (void)checkJobs(jobs, request.jobs);
  if (!earthOptionsOf(app, earth, love, request, message)) return CommandLineResult::Fault;

  if (app.count("--stations") != 0) {
    // count() separates an option that was typed from one holding its default, so even "--height
    // 0" is refused beside a table. --format isn't in the list: it is passed to readStationsTable
    // as the default format.
    for (const CLI::Option* o : {latOption, lonOption, heightOption, typeOption, azimuthOption,
                                 zoneOption, outputOption}) {
      if (o->count() != 0) {
        message = o->get_name() + ": given with --stations; expected the station's values in " +
                  "the table's columns";
        return CommandLineResult::Fault;
      }
    }
    std::string why = readStationsTable(stations, defaultFormat, request.passes);
    // Runs only when the table was read without a fault, so the first reason found is the one
    // reported.
    if (why.empty()) why = checkDistinctOutputs(request.passes, stations);
    if (!why.empty()) {
      message = "--stations " + stations + ": " + why;
      return CommandLineResult::Fault;
    }
    return CommandLineResult::Run;
  }

  // Reached only for a single station. Height, type, azimuth and zone have defaults, but a
  // position and an output must be given.
  if (app.count("--lat") == 0) return missing("--lat");
  if (app.count("--lon") == 0) return missing("--lon");
  if (app.count("--output") == 0) return missing("--output");
  StationPass pass;
  (void)checkLatitude(lat, pass.latitude);
  (void)checkLongitude(lon, pass.longitude);
  (void)checkHeight(height, pass.height);
  (void)checkTideType(type, pass.tideType);
  (void)checkAzimuth(azimuth, pass.azimuth);
  (void)checkZone(zone, pass.zoneMinutes);
  pass.format = defaultFormat;
  pass.output = output;
  // One station becomes a list of one pass, so runRequest gets the same kind of request as from a
  // table.
  request.passes.push_back(std::move(pass));
  return CommandLineResult::Run;
}

int runCommandLine(int argc, const char* const* argv) {
  RunRequest request;
  std::string message;
  switch (parseCommandLine(argc, argv, request, message)) {
    case CommandLineResult::Shown:
      // Output is buffered, so a failed write of the help or version may show only at the flush;
      // it then gives status 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLineResult::Fault:
      // One line whatever the values hold.
      for (char& c : message) {
        // Messages quote arguments as typed, and an argument can hold a line break.
        if (c == '\n' || c == '\r') c = ' ';
      }
      std::fprintf(stderr, "tidegen: %s\n", message.c_str());
      return BAD_USAGE_STATUS;
    case CommandLineResult::Run:
      break;
  }
  return runRequest(request);
}

}  // namespace tidegen
