// tidegen's options mode run as a user runs it, the built program in a scratch directory: the
// same files as the dialog for the same single-precision answers (random stations, types, zones,
// starts and intervals), a run far longer than the dialog's tables against its first 21000 steps
// and against one unbroken computation of every step, and a stations table giving the same files
// on one worker and on fifteen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "format/format_list.h"
#include "format/record_writer.h"
#include "tidegen/dialog/tide_dialog.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch directory of its own for each test, removed afterwards.
struct Scratch {
  fs::path dir;
  explicit Scratch(const std::string& name) {
    dir =
        fs::temp_directory_path() / ("tidegen_options_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  Scratch(Scratch&&) = delete;
  Scratch& operator=(Scratch&&) = delete;
};

std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs the program in `dir` with the arguments (none: the dialog, fed `answers`); returns the
// exit status, standard error in `err`.
int runTidegen(const fs::path& dir, const std::vector<std::string>& args,
               const std::string& answers, std::string& err) {
  std::ofstream(dir / "answers", std::ios::binary) << answers;
  std::string command = "cd " + shellQuoted(dir.string()) + " && '" TIDEGEN_EXE "'";
  for (const std::string& a : args) {
    command += ' ';
    command += shellQuoted(a);
  }
  command += " <answers >stdout 2>stderr";
  const int raw = std::system(command.c_str());
  err = readFile(dir / "stderr");
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string shortest(float v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return {text, r.ptr};
}

std::string printed(const char* format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The start as the options take it: YYYY-MM-DDTHH:MM or the ordinal YYYY-DDDTHH:MM.
std::string startText(int year, int day, int hours, int minute, bool ordinal) {
  using namespace std::chrono;
  if (ordinal) return printed("%04d-%03dT%02d:%02d", year, day, hours, minute);
  const year_month_day date{sys_days{std::chrono::year{year} / January / 1} + days{day - 1}};
  return printed("%04d-%02u-%02uT%02d:%02dZ", year, static_cast<unsigned>(date.month()),
                 static_cast<unsigned>(date.day()), hours, minute);
}

TEST(OptionsMode, SameFilesAsTheDialogForTheSameAnswers) {
  Scratch scratch("property");
  std::mt19937 random(20261220);
  const auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 40; ++trial) {
    // The dialog's answers, typed in their columns.
    const int year = uniform(1900, 2100);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int day = uniform(1, leap ? 366 : 365);
    const int hours = uniform(0, 23);
    const int minute = uniform(0, 59);
    const int steps = uniform(1, 400);
    const std::string interval = printed("%.5f", uniform(1, 4800000) / 100000.0);
    const std::string height = printed("%.1f", uniform(-1000, 40000) / 10.0);
    const int latD = uniform(-89, 89), latM = uniform(0, 59), latS = uniform(0, 59);
    const int lonD = uniform(-99, 359), lonM = uniform(0, 59), lonS = uniform(0, 59);
    const int type = uniform(1, 9);
    const std::string azimuth = printed("%.2f", uniform(0, 35999) / 100.0);
    const int zone = uniform(0, 1);
    const std::string answers =
        printed("%02d%02d%3d%4d\n", hours, minute, day, year) +
        printed("%5d%10s\n", steps, interval.c_str()) + printed("%6s\n", height.c_str()) +
        printed("%3d%2d%2d\n", latD, latM, latS) + printed("%3d%2d%2d\n", lonD, lonM, lonS) +
        printed("%1d%6s\n", type, azimuth.c_str()) + printed("%d\n", zone) + "dialog.txt\nSTOP\n";

    // The same values as options: the angles as the shortest text of the dialog's floats.
    float latitude = 0.0F;
    float longitude = 0.0F;
    tidegen::anglePartsToDegrees(latD, latM, latS, latitude);
    tidegen::anglePartsToDegrees(lonD, lonM, lonS, longitude);
    const char* zones[2][3] = {{"GMT", "UTC", "+00:00"}, {"PST", "-08:00", "pst"}};
    const std::vector<std::string> args = {"--start",
                                           startText(year, day, hours, minute, trial % 2 == 0),
                                           "--steps",
                                           std::to_string(steps),
                                           "--interval",
                                           interval,
                                           "--lat",
                                           shortest(latitude),
                                           "--lon=" + shortest(longitude),
                                           "--height",
                                           height,
                                           "--type",
                                           std::to_string(type),
                                           "--azimuth",
                                           azimuth,
                                           "--zone",
                                           zones[zone][trial % 3],
                                           "--jobs",
                                           std::to_string(uniform(1, 4)),
                                           "--output",
                                           "options.txt"};
    SCOPED_TRACE("trial " + std::to_string(trial) + ", answers:\n" + answers);

    std::string err;
    ASSERT_EQ(runTidegen(scratch.dir, {}, answers, err), 0) << err;
    ASSERT_EQ(runTidegen(scratch.dir, args, "", err), 0) << err;
    const std::string dialog = readFile(scratch.dir / "dialog.txt");
    ASSERT_EQ(dialog.size(), static_cast<std::size_t>(steps) * 24U);
    EXPECT_TRUE(readFile(scratch.dir / "options.txt") == dialog);
  }
}

// One line of the dialog's file.
std::string tideLine(double t, float value) {
  std::string line;
  rec::OutputUnit buffer = rec::bufferOutput(line);
  rec::writeRecords<"(F10.6, F12.4)">(buffer, t, value);
  line.back() = '\r';  // the text buffer ends the record with LF alone; files with CR LF
  return line + "\n";
}

TEST(OptionsMode, ARunBeyondTheDialogsTablesIsWhatOneUnbrokenTableWouldHold) {
  Scratch scratch("long");
  // Hourly values of dilatation (the factor and both roundings) in PST from 07:30 of 2023-12-31:
  // the dialog's answers for its first 21,000 steps and the options for all. The counts one past
  // a whole block of 8,192 steps and of two blocks end in a block of one step; 50,000 goes far
  // beyond the dialog's tables.
  const std::string answers =
      "07303652023\n21000   1.00000\n 250.0\n 451530\n2371800\n"
      "8 30.00\n1\ndialog.txt\nSTOP\n";
  float latitude = 0.0F;
  float longitude = 0.0F;
  tidegen::anglePartsToDegrees(45, 15, 30, latitude);
  tidegen::anglePartsToDegrees(237, 18, 0, longitude);
  std::string err;
  ASSERT_EQ(runTidegen(scratch.dir, {}, answers, err), 0) << err;
  const std::string dialog = readFile(scratch.dir / "dialog.txt");

  // Every step computed in one pass over a table as long as the longest run: the time argument
  // and the time column each one unbroken chain of additions.
  constexpr int MOST_STEPS = 50000;
  const double startHour = 7 + 30 / 60.0;
  std::vector<tidegen::EphemerisTerms> ephemeris(MOST_STEPS);
  double T = 0.0;
  double dT = 0.0;
  tidegen::timeArgument(startHour, 365, 123, 1.0, T, dT);
  tidegen::computeEphemerisSteps(startHour, 365, 123, 1.0, 1, T, ephemeris);
  std::vector<tidegen::TideSynthesis> synthesis(MOST_STEPS);
  double distance = 0.0;
  tidegen::synthesizeTideSteps(latitude, longitude, 250.0, 5, 30.0, ephemeris, synthesis, distance);
  std::vector<float> values(MOST_STEPS);
  tidegen::tideValuesOf(synthesis, true, distance, values);
  std::string unbroken;
  unbroken.reserve(static_cast<std::size_t>(MOST_STEPS) * 24U);
  double t = 0.0;
  tidegen::firstTimeColumn(7, 30, 365, tidegen::dialogZoneMinutes(1), t);
  for (int k = 0; k < MOST_STEPS; ++k) {
    unbroken += tideLine(t, values[static_cast<std::size_t>(k)]);
    t = t + 1.0 / 24.0;
  }
  ASSERT_TRUE(unbroken.compare(0, dialog.size(), dialog) == 0);

  for (const int steps : {8193, 16385, MOST_STEPS}) {
    SCOPED_TRACE(std::to_string(steps) + " steps");
    const std::vector<std::string> args = {"--start",   "2023-12-31T07:30",
                                           "--steps",   std::to_string(steps),
                                           "--lat",     shortest(latitude),
                                           "--lon",     shortest(longitude),
                                           "--height",  "250",
                                           "--type",    "dilatation",
                                           "--azimuth", "30",
                                           "--zone",    "PST",
                                           "--jobs",    "5",
                                           "--output",  "long.txt"};
    ASSERT_EQ(runTidegen(scratch.dir, args, "", err), 0) << err;
    const std::string options = readFile(scratch.dir / "long.txt");
    ASSERT_EQ(options.size(), static_cast<std::size_t>(steps) * 24U);
    int differing = 0;
    for (int k = 0; k < steps; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * 24U;
      if (options.compare(at, 24, unbroken, at, 24) != 0 && ++differing < 5) {
        ADD_FAILURE() << "step " << k + 1 << ": " << options.substr(at, 22) << " against "
                      << unbroken.substr(at, 22);
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(OptionsMode, AStationsTableGivesTheSameFilesOnOneWorkerAndOnFifteen) {
  Scratch scratch("batch");
  std::mt19937 random(1512);
  std::uniform_real_distribution<double> lat(-90.0, 90.0), lon(-180.0, 360.0), unit(0.0, 1.0);
  std::string table = "# network\nlat,lon,height,type,azimuth,zone,output,format\n";
  constexpr int ROWS = 23;
  const char* zones[] = {"UTC", "PST", "+10:00", "-03:30", "+05:45"};
  for (int row = 0; row < ROWS; ++row) {
    table += printed("%.4f,%.4f,%.1f,%d,%.2f,%s,st%02d.out,%s\n", lat(random), lon(random),
                     unit(random) * 3000.0, row % 9 + 1, unit(random) * 360.0, zones[row % 5], row,
                     row % 3 == 0 ? "csv" : "legacy");
  }
  std::ofstream(scratch.dir / "network.csv", std::ios::binary) << table;
  // More steps than one block, so that every pass crosses blocks.
  const std::vector<std::string> base = {"--start",    "2026-001T00:15", "--steps",
                                         "20000",      "--interval",     "0.25",
                                         "--stations", "network.csv"};
  std::vector<std::string> files[2];
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--jobs", run == 0 ? "1" : "15"});
    std::string err;
    ASSERT_EQ(runTidegen(scratch.dir, args, "", err), 0) << err;
    for (int row = 0; row < ROWS; ++row) {
      const fs::path name = scratch.dir / printed("st%02d.out", row);
      files[run].push_back(readFile(name));
      fs::remove(name);
    }
  }
  for (int row = 0; row < ROWS; ++row) {
    EXPECT_GT(files[0][static_cast<std::size_t>(row)].size(), 20000U * 24U - 1) << "row " << row;
    EXPECT_TRUE(files[0][static_cast<std::size_t>(row)] == files[1][static_cast<std::size_t>(row)])
        << "row " << row;
  }
}

TEST(OptionsMode, CsvHoldsTheLegacyFilesDayColumnAndValues) {
  Scratch scratch("csv");
  struct Case {
    const char* start;
    int startHour;
    const char* interval;
    const char* zone;
    int zoneHours;
    const char* offset;  // as the CSV shows the zone
    const char* type;
    const char* quantity;
  };
  // A southern station in local time across the 29th of February, every 45 minutes; and UTC,
  // which shows +00:00 (never -00:00), every 0.7 hours: 0.7 in single precision is
  // 0.699999988079071 hours, 2519.99996 s, so the first step after the start is 00:42:00 to the
  // nearest second (truncated, it would be 00:41:59).
  constexpr Case CASES[] = {
      {"2024-02-28T22:00", 22, "0.75", "+10:00", 10, "+10:00", "shear", "shear_nanostrain"},
      {"2024-02-28T00:00", 0, "0.7", "UTC", 0, "+00:00", "gravity", "gravity_microgal"},
  };
  for (const Case& c : CASES) {
    SCOPED_TRACE(std::string(c.zone) + " every " + c.interval + " hours");
    const std::vector<std::string> common = {"--start",  c.start, "--steps",  "3000",  "--interval",
                                             c.interval, "--lat", "-33.8688", "--lon", "151.2093",
                                             "--type",   c.type,  "--zone",   c.zone};
    std::string err;
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--output", "legacy.txt"});
    ASSERT_EQ(runTidegen(scratch.dir, args, "", err), 0) << err;
    args = common;
    args.insert(args.end(), {"--format", "csv", "--output", "values.csv"});
    ASSERT_EQ(runTidegen(scratch.dir, args, "", err), 0) << err;
    const std::string legacy = readFile(scratch.dir / "legacy.txt");
    std::ifstream csv(scratch.dir / "values.csv", std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line, std::string("time,day,") + c.quantity);
    // Exact arithmetic: step k lies (k - 1) intervals after the start, the interval being the
    // single-precision hours (24 significant bits; times 3600 and any k below 2^17 is exact in a
    // double), rounded to the nearest second.
    float hours = 0.0F;
    std::from_chars(c.interval, c.interval + std::strlen(c.interval), hours);
    using namespace std::chrono;
    const sys_seconds start = sys_days{2024y / February / 28} + std::chrono::hours(c.startHour);
    for (std::size_t k = 0; std::getline(csv, line); ++k) {
      ASSERT_LT(k, 3000U);
      ASSERT_EQ(line.find('\r'), std::string::npos);
      const std::size_t comma1 = line.find(',');
      const std::size_t comma2 = line.find(',', comma1 + 1);
      const double exact = static_cast<double>(k) * (static_cast<double>(hours) * 3600.0);
      const sys_seconds local =
          start + seconds(std::llround(exact)) + std::chrono::hours(c.zoneHours);
      const sys_days date = floor<days>(local);
      const year_month_day ymd{date};
      const hh_mm_ss time{local - date};
      ASSERT_EQ(line.substr(0, comma1),
                printed("%04d-%02u-%02uT%02ld:%02ld:%02ld%s", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<long>(time.hours().count()),
                        static_cast<long>(time.minutes().count()),
                        static_cast<long>(time.seconds().count()), c.offset))
          << "step " << k + 1;
      // The day column is the legacy column's value, and the value reads back to the float that
      // the legacy file rounds to four decimals.
      const std::string legacyLine = legacy.substr(k * 24U, 22);
      const std::string day = line.substr(comma1 + 1, comma2 - comma1 - 1);
      EXPECT_EQ(printed("%10s", day.c_str()), legacyLine.substr(0, 10));
      float value = 0.0F;
      const std::string text = line.substr(comma2 + 1);
      const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
      ASSERT_EQ(r.ptr, text.data() + text.size());
      EXPECT_EQ(shortest(value), text);
      EXPECT_EQ(tideLine(0.0, value).substr(10, 12), legacyLine.substr(10, 12));
    }
  }
}

TEST(OptionsMode, AStandardOutputWhoseReaderHasGoneIsAReportedWriteFailure) {
  Scratch scratch("pipe");
  // 100,000 lines into a pipe that head closes after 100 bytes.
  const std::string command = "cd " + shellQuoted(scratch.dir.string()) +
                              " && bash -c \"'" TIDEGEN_EXE
                              "' --start 2024-01-01T00:00 --steps 100000 --lat 1 --lon 1"
                              " --output - 2>stderr | head -c 100 >/dev/null;"
                              " exit \\${PIPESTATUS[0]}\"";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 38);
  EXPECT_EQ(readFile(scratch.dir / "stderr"),
            "tidegen: severe (38): error during write, unit -1, file stdout\n");
}

TEST(OptionsMode, AnEndGivesEveryStepNotAfterIt) {
  Scratch scratch("end");
  struct Case {
    const char* end;
    const char* interval;
    std::size_t steps;  // by exact arithmetic on the single-precision interval
  };
  // 0.1 hours is 0.100000001490116... in single precision: the 51st step lies 300.0000045
  // minutes on, 05:00:00 to the second, so it is not after the end; 0.75 hours into 5 hours
  // goes 6 times, 30 minutes left over (7 steps); an end at the start gives the start alone.
  constexpr Case CASES[] = {{"2024-03-01T05:00", "0.1", 51},
                            {"2024-03-01T05:00", "0.75", 7},
                            {"2024-03-01T00:00", "1", 1},
                            {"2024-03-02T00:00Z", "24", 2}};
  for (const Case& c : CASES) {
    std::string err;
    ASSERT_EQ(runTidegen(scratch.dir,
                         {"--start", "2024-03-01T00:00", "--end", c.end, "--interval", c.interval,
                          "--lat", "10", "--lon", "20", "--output", "end.txt"},
                         "", err),
              0)
        << err;
    EXPECT_EQ(readFile(scratch.dir / "end.txt").size(), c.steps * 24U)
        << c.end << " " << c.interval;
  }
}

}  // namespace

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

std::string fieldOf(const std::string& line, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = line.find(',', at) + 1;
  return line.substr(at, line.find(',', at) - at);
}

}  // namespace

// A year of 10-minute steps with the unit: every time exact, the last at 23:50:00 (the hours
// 0.16666667 in single precision drift to 23:50:01); the same files on one worker and on
// fifteen; and the tides those of the instants: within 0.002 of the plain-hours run at 1h, whose
// times differ by rounding only (measured 1e-4 microgal).
TEST(OptionsMode, AnIntervalWithAUnitGivesExactTimes) {
  Scratch s("exact");
  std::string err;
  const std::vector<std::string> base = {"--start", "2025-01-01T00:00", "--lat", "45", "--lon",
                                         "10",      "--format",         "csv"};
  auto with = [&base](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
  };
  ASSERT_EQ(runTidegen(s.dir,
                       with({"--steps", "52560", "--interval", "10min", "--jobs", "1", "--output",
                             "one.csv"}),
                       "", err),
            0)
      << err;
  ASSERT_EQ(runTidegen(s.dir,
                       with({"--steps", "52560", "--interval", "600s", "--jobs", "15", "--output",
                             "many.csv"}),
                       "", err),
            0)
      << err;
  const std::string one = readFile(s.dir / "one.csv");
  EXPECT_EQ(one, readFile(s.dir / "many.csv"));
  const std::vector<std::string> lines = linesOf(one);
  ASSERT_EQ(lines.size(), 52561U);
  EXPECT_EQ(fieldOf(lines.back(), 0), "2025-12-31T23:50:00+00:00");
  EXPECT_EQ(fieldOf(lines.back(), 1), "365.993056");
  // Every time on its 10 minutes: step k at (k - 1) * 600 s.
  for (std::size_t k = 1; k < lines.size(); k += 997) {
    const std::int64_t minutes = static_cast<std::int64_t>(k - 1) * 10;
    const std::string want = printed("T%02lld:%02lld:00", static_cast<long long>(minutes / 60 % 24),
                                     static_cast<long long>(minutes % 60));
    EXPECT_NE(lines[k].find(want), std::string::npos) << lines[k];
  }

  ASSERT_EQ(runTidegen(s.dir, with({"--steps", "8784", "--interval", "1h", "--output", "h.csv"}),
                       "", err),
            0);
  ASSERT_EQ(
      runTidegen(s.dir, with({"--steps", "8784", "--interval", "1", "--output", "p.csv"}), "", err),
      0);
  const std::vector<std::string> exact = linesOf(readFile(s.dir / "h.csv"));
  const std::vector<std::string> plain = linesOf(readFile(s.dir / "p.csv"));
  ASSERT_EQ(exact.size(), plain.size());
  double largest = 0.0;
  for (std::size_t k = 1; k < exact.size(); ++k) {
    EXPECT_EQ(fieldOf(exact[k], 0), fieldOf(plain[k], 0));
    largest = std::max(largest,
                       std::abs(std::stod(fieldOf(exact[k], 2)) - std::stod(fieldOf(plain[k], 2))));
  }
  EXPECT_LT(largest, 0.002);
}

// An IANA zone changes the time column only: the values are those of the UTC run, the times
// carry each row's offset (Sydney's AEDT ends 2024-04-07T03:00 local, 16:00 UTC the day before).
TEST(OptionsMode, ANamedZoneGivesTheUtcValuesAtEachRowsOffset) {
  Scratch s("named_zone");
  std::string err;
  for (const char* zone : {"UTC", "Australia/Sydney"}) {
    ASSERT_EQ(runTidegen(s.dir,
                         {"--start", "2024-04-06T12:00", "--steps", "12", "--lat", "-33.87",
                          "--lon", "151.21", "--zone", zone, "--format", "csv", "--output",
                          std::string(zone[0] == 'U' ? "utc" : "syd") + ".csv"},
                         "", err),
              0)
        << err;
  }
  const std::vector<std::string> utc = linesOf(readFile(s.dir / "utc.csv"));
  const std::vector<std::string> syd = linesOf(readFile(s.dir / "syd.csv"));
  ASSERT_EQ(utc.size(), 13U);
  ASSERT_EQ(syd.size(), 13U);
  for (std::size_t k = 1; k < utc.size(); ++k) EXPECT_EQ(fieldOf(utc[k], 2), fieldOf(syd[k], 2));
  EXPECT_EQ(fieldOf(syd[1], 0), "2024-04-06T23:00:00+11:00");
  EXPECT_EQ(fieldOf(syd[4], 0), "2024-04-07T02:00:00+11:00");  // 15:00 UTC
  EXPECT_EQ(fieldOf(syd[5], 0), "2024-04-07T02:00:00+10:00");  // 16:00 UTC: the hour again
  EXPECT_EQ(fieldOf(syd[4], 1), fieldOf(syd[5], 1));           // the day column repeats
  // A stations table's zone column takes the same names, in legacy and CSV rows alike.
  std::ofstream(s.dir / "table.csv") << "lat,lon,height,type,azimuth,zone,output\n"
                                        "-33.87,151.21,0,gravity,0,Australia/Sydney,row.csv\n"
                                        "-33.87,151.21,0,gravity,0,Australia/Sydney,row.txt\n";
  ASSERT_EQ(
      runTidegen(s.dir, {"--start", "2024-04-06T12:00", "--steps", "12", "--stations", "table.csv"},
                 "", err),
      0)
      << err;
  EXPECT_EQ(readFile(s.dir / "row.csv"), readFile(s.dir / "syd.csv"));
  ASSERT_EQ(runTidegen(s.dir,
                       {"--start", "2024-04-06T12:00", "--steps", "12", "--lat", "-33.87", "--lon",
                        "151.21", "--zone", "Australia/Sydney", "--output", "one.txt"},
                       "", err),
            0)
      << err;
  EXPECT_EQ(readFile(s.dir / "row.txt"), readFile(s.dir / "one.txt"));
}

// A table of four types is four single-type runs side by side, bit for bit (the shortest text
// of each float), over more than one block of steps and with the elastic earth too; the header
// names each column with its unit and, for tilt, its azimuth. A stations table's type column
// takes the same list parted by ';', an @ azimuth in place of the azimuth column.
TEST(OptionsMode, ATypeListIsTheSingleTypeRunsSideBySide) {
  Scratch s("type_list");
  std::string err;
  const std::vector<std::string> base = {
      "--start", "2024-03-01T00:00", "--steps",   "9000", "--lat",    "36.25",
      "--lon",   "-116.75",          "--azimuth", "30",   "--format", "csv"};
  for (const char* earth : {"rigid", "elastic"}) {
    auto with = [&base, earth](std::vector<std::string> more) {
      more.insert(more.begin(), base.begin(), base.end());
      more.push_back("--earth");
      more.push_back(earth);
      return more;
    };
    ASSERT_EQ(
        runTidegen(s.dir, with({"--type", "gravity,dilatation,tilt@0,tilt", "--output", "all.csv"}),
                   "", err),
        0)
        << err;
    const std::vector<std::string> all = linesOf(readFile(s.dir / "all.csv"));
    EXPECT_EQ(all[0],
              "time,day,gravity_microgal,dilatation_ppb,tilt_nanoradian_az0,tilt_nanoradian_az30");
    const std::vector<std::vector<std::string>> singles = {
        {"--type", "gravity"}, {"--type", "dilatation"}, {"--type", "tilt@0"}, {"--type", "tilt"}};
    for (std::size_t c = 0; c < singles.size(); ++c) {
      std::vector<std::string> args = with(singles[c]);
      args.push_back("--output");
      args.push_back("one.csv");
      ASSERT_EQ(runTidegen(s.dir, args, "", err), 0) << err;
      const std::vector<std::string> one = linesOf(readFile(s.dir / "one.csv"));
      ASSERT_EQ(one.size(), all.size());
      for (std::size_t k = 1; k < one.size(); ++k) {
        ASSERT_EQ(fieldOf(one[k], 0), fieldOf(all[k], 0)) << k;
        ASSERT_EQ(fieldOf(one[k], 2), fieldOf(all[k], 2 + static_cast<int>(c)))
            << earth << " column " << c << " step " << k;
      }
    }
  }
  std::ofstream(s.dir / "table.csv") << "lat,lon,height,type,azimuth,zone,output\n"
                                        "36.25,-116.75,0,gravity;dilatation;tilt@0;tilt,30,UTC,"
                                        "row.csv\n";
  ASSERT_EQ(
      runTidegen(s.dir,
                 {"--start", "2024-03-01T00:00", "--steps", "9000", "--stations", "table.csv"}, "",
                 err),
      0)
      << err;
  ASSERT_EQ(runTidegen(s.dir,
                       {"--start", "2024-03-01T00:00", "--steps", "9000", "--lat", "36.25", "--lon",
                        "-116.75", "--azimuth", "30", "--type", "gravity,dilatation,tilt@0,tilt",
                        "--output", "all.csv"},
                       "", err),
            0)
      << err;
  EXPECT_EQ(readFile(s.dir / "row.csv"), readFile(s.dir / "all.csv"));
}
