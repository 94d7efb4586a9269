// tidegen's console dialog, the run-wide tables and the tide output files.
#include "tidegen/dialog/tide_dialog.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>

#include "tidegen/dialog/dialog_warnings.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"
#include "tidegen/tide/tide_tables.h"

namespace tidegen {

namespace {

// The run-wide tables: filled in a fixed order and kept for the whole run, never allocated.
EphemerisTable ephemerisTable;
SynthesisTable synthesisTable;
TideValues tideValues;

void askTimeBase(rec::InputUnit& console, rec::OutputUnit& screen, std::int32_t& startHours,
                 std::int32_t& startMinute, std::int32_t& startDay, std::int32_t& year,
                 std::int32_t& stepCount, float& stepInterval) {
  rec::writeRecords<R"f(" Enter the starting time for computations,", /, )f"
                    R"f(" GMT,", " Julian day, 4-digit year - FORMAT I4,I3,I4")f">(screen);
  rec::readRecords<"(2I2, I3, I4)">(console, {}, startHours, startMinute, startDay, year);
  warnDialog(startTimeWarnings(console.record, startHours, startMinute, startDay, year));
  // The tables hold MAX_TIDE_STEPS steps: a larger count is refused and asked for again.
  for (;;) {
    rec::writeRecords<R"f(" Enter the number of tidal computations desired and", /, )f"
                      R"f("the interval (in hours) between computations - FORMAT I5,F10.5")f">(
        screen);
    rec::readRecords<"(I5, F10.5)">(console, {}, stepCount, stepInterval);
    if (stepCount <= MAX_TIDE_STEPS) break;
    rec::writeRecords<R"f(" The number of tidal computations may not exceed", I6, ".")f">(
        screen, MAX_TIDE_STEPS);
  }
  warnDialog(stepWarnings(console.record, stepCount, stepInterval));
}

void askAngle(rec::InputUnit& console, const bool& latitude, float& decimalDegrees) {
  std::int32_t degrees = 0;
  std::int32_t minutes = 0;
  std::int32_t seconds = 0;
  rec::readRecords<"(I3, 2I2)">(console, {}, degrees, minutes, seconds);
  anglePartsToDegrees(degrees, minutes, seconds, decimalDegrees);
  warnDialog(angleWarnings(console.record, latitude, degrees, minutes, seconds, decimalDegrees));
}

void askTideType(rec::InputUnit& console, rec::OutputUnit& screen, std::int32_t& tideType,
                 float& azimuth) {
  rec::writeRecords<R"f(" Enter the integer code for tide type desired and the", /, )f"
                    R"f(" azimuth for tilt or strain measurement (in degrees), north", /, )f"
                    R"f(" through east - FORMAT I1,F6.2", /, )f"
                    R"f(/, )f"
                    R"f(" TIDE TYPE CODE", /, )f"
                    R"f("   1 - gravity tide in microgals, towards earth center.", /, )f"
                    R"f("   2 - tilt tide in nanoradians, ref. earth center.", /, )f"
                    R"f("   3 - first component of horizontal strain tide along given", /, )f"
                    R"f("       azimuth .", /, )f"
                    R"f("   4 - second component of horizontal strain tide", /, )f"
                    R"f("   5 - tidal potential", /, )f"
                    R"f("   6 - gravity tide in microgals, ref. earth ellipsoid.", /, )f"
                    R"f("   7 - tilt tide in nanoradians, ref. earth ellipsoid.", /, )f"
                    R"f("   8 - dry tidal dilatation in ppb.", /, )f"
                    R"f("   9 - e theta lambda, shear component of n-s and e-w strain.")f">(screen);
  rec::readRecords<"(I1, F6.2)">(console, {}, tideType, azimuth);
  warnDialog(tideTypeWarnings(console.record, tideType, azimuth));
}

bool isBlank(const char (&text)[40]) {
  for (const char ch : text) {
    if (ch != ' ') return false;
  }
  return true;
}

// One station pass: station, tide type, time zone, synthesis, output file, end question.
// Returns true when the run is to end.
bool stationPass(rec::InputUnit& console, rec::OutputUnit& screen, const std::int32_t& startHours,
                 const std::int32_t& startMinute, const std::int32_t& startDay,
                 const std::int32_t& stepCount, const float& stepInterval) {
  rec::writeRecords<R"f(" Enter station height above sea level (meters).", /, )f"
                    R"f(" FORMAT F6.1")f">(screen);
  float height = 0.0F;
  rec::readRecords<"(F6.1)">(console, {}, height);
  const double stationHeight = height;

  rec::writeRecords<R"f(" Enter latitude (deg,min,sec), positive for", /, )f"
                    R"f(" northern latitudes - FORMAT I3,2I2")f">(screen);
  float latitude = 0.0F;
  askAngle(console, true, latitude);
  rec::writeRecords<R"f(" Enter longitude (deg,min,sec), measured EAST from", /, )f"
                    R"f(" Greenwich - FORMAT I3,2I2")f">(screen);
  float longitude = 0.0F;
  askAngle(console, false, longitude);

  std::int32_t tideType = 0;
  float azimuth = 0.0F;
  askTideType(console, screen, tideType, azimuth);

  // A free-form answer that gives no value (a slash) leaves Greenwich time.
  std::int32_t timeZoneCode = 0;
  rec::writeRecords<R"f(" do you want gmt-0 or pst-1 in output file?")f">(screen);
  rec::readFreeForm(console, rec::ReadOptions{}, timeZoneCode);

  // Dilatation is the potential times a factor that depends on the station's distance only.
  const bool dilatation = tideType == 8;
  if (dilatation) tideType = 5;
  double geocentricDistance = 0.0;
  synthesizeTide(latitude, longitude, stationHeight, tideType, azimuth, stepCount, ephemerisTable,
                 synthesisTable, geocentricDistance);

  // An all-blank name names no file, and one with more than blanks past its 40 columns is not
  // used cut (the cut could name another file, or end inside a character): asked again.
  char outputFileName[40];
  for (;;) {
    rec::writeRecords<R"f(" Enter file name for output of tide")f">(screen);
    rec::readRecords<"(A40)">(console, {}, outputFileName);
    if (console.beyondRead) {
      rec::writeRecords<R"f(" The file name may not be longer than 40 characters.")f">(screen);
    } else if (!isBlank(outputFileName)) {
      break;
    }
  }
  rec::OutputUnit tideFile;
  rec::openForWriting(tideFile, TIDE_OUTPUT_UNIT, std::string_view(outputFileName, 40));

  tideValuesFrom(synthesisTable, stepCount, dilatation, geocentricDistance, tideValues);

  // The tide values are for Greenwich times; the zone shifts the time column only. The column is
  // a running double sum of the interval in days (not k times it), so each line's time carries
  // the rounding of every addition before it.
  double t = 0.0;
  firstTimeColumn(startHours, startMinute, startDay, dialogZoneMinutes(timeZoneCode), t);
  const double dayStep = static_cast<double>(stepInterval) / 24.0;
  // The lines of the statement (F10.6, F12.4), laid out a block at a time with the unit's record
  // end and handed over as one block: the same bytes, without a statement's work per line.
  constexpr const rec::FormatList& TIDE_LINE = rec::compiledFormat<"(F10.6, F12.4)">;
  constexpr std::size_t BLOCK_LINES = 512;
  constexpr std::size_t FIELDS_WIDTH = 22;
  static_assert(TIDE_LINE.count == 2 && TIDE_LINE.items[0].w + TIDE_LINE.items[1].w == 22);
  const std::string_view recordEnd =
      tideFile.buffer == nullptr && tideFile.crlf ? std::string_view("\r\n") : "\n";
  static char block[BLOCK_LINES * (FIELDS_WIDTH + 2)];
  std::size_t used = 0;
  for (std::int32_t k = 1; k <= stepCount; ++k) {
    char* line = block + used;
    rec::renderField(TIDE_LINE.items[0], rec::value(t), line);
    rec::renderField(TIDE_LINE.items[1], rec::value(tideValues[static_cast<std::size_t>(k - 1)]),
                     line + TIDE_LINE.items[0].w);
    std::memcpy(line + FIELDS_WIDTH, recordEnd.data(), recordEnd.size());
    used += FIELDS_WIDTH + recordEnd.size();
    if (used + FIELDS_WIDTH + 2 > sizeof block) {
      rec::writeRecordBlock(tideFile, std::string_view(block, used));
      used = 0;
    }
    t = t + dayStep;
  }
  if (used > 0) rec::writeRecordBlock(tideFile, std::string_view(block, used));
  rec::closeOutput(tideFile);

  rec::writeRecords<R"f(' Enter "STOP" to end program OR hit carriage', /, )f"
                    R"f(" return to continue with tide generation")f">(screen);
  char endAnswer[6];
  rec::readRecords<"(A6)">(console, {}, endAnswer);
  return isEndAnswer(endAnswer);
}

}  // namespace

void anglePartsToDegrees(const std::int32_t& degrees, const std::int32_t& minutes,
                         const std::int32_t& seconds, float& decimalDegrees) {
  // Single precision throughout, every operation rounded to float.
  const float sixty = 60.0F;
  const float minutesPart = static_cast<float>(minutes) + static_cast<float>(seconds) / sixty;
  decimalDegrees = static_cast<float>(degrees) + minutesPart / sixty;
}

void tideValuesFrom(const SynthesisTable& synthesisTable, const std::int32_t& stepCount,
                    const bool& dilatation, const double& geocentricDistance,
                    TideValues& tideValues) {
  const auto n = static_cast<std::size_t>(stepCount < 1 ? 0 : stepCount);
  tideValuesOf(std::span(synthesisTable).first(n), dilatation, geocentricDistance,
               std::span(tideValues).first(n));
}

bool isEndAnswer(const char (&endAnswer)[6]) {
  // Compared as texts of unequal length: the shorter one counts as filled with blanks.
  const std::string_view answer(endAnswer, 6);
  return answer == "STOP  " || answer == "stop  ";
}

int tideDialog(rec::InputUnit& console, rec::OutputUnit& screen) {
  std::int32_t startHours = 0;
  std::int32_t startMinute = 0;
  std::int32_t startDay = 0;
  std::int32_t year = 0;
  std::int32_t stepCount = 0;
  float stepInterval = 0.0F;
  askTimeBase(console, screen, startHours, startMinute, startDay, year, stepCount, stepInterval);

  const std::int32_t yearOffset = year - 1900;
  const double startHour = startHours + startMinute / 60.0;
  const double intervalHours = stepInterval;
  // The Sun and the Moon of every step, the longest part of a long run, shared out over the
  // machine's cores in blocks that hold the records of one pass bit for bit.
  const auto cores = static_cast<std::int32_t>(
      std::min(std::thread::hardware_concurrency(), static_cast<unsigned>(MAX_EPHEMERIS_WORKERS)));
  computeEphemerisOnWorkers(startHour, startDay, yearOffset, stepCount, intervalHours, cores,
                            ephemerisTable);

  while (
      !stationPass(console, screen, startHours, startMinute, startDay, stepCount, stepInterval)) {
  }
  return 0;
}

}  // namespace tidegen
