// The dialog's typing traps, each told in one line: what was typed, what it was read as, and why
// it is surely not what was meant.
#include "tidegen/dialog/dialog_warnings.h"

#include <charconv>
#include <cstdio>

#include "tidegen/tide/ephemeris.h"

namespace tidegen {

namespace {

// The answer as typed, in quotes, control characters shown as '?'.
std::string quoted(std::string_view typed) {
  std::string q = "\"";
  for (const char c : typed) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative, compare below 0x20 and turn into '?'. Line breaks and tabs do become '?', which
    // keeps the warning on one line.
    q += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  }
  q += '"';
  return q;
}

std::string number(const float& v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return {text, r.ptr};
}

std::string readAs(std::string_view question, std::string_view typed, const std::string& as) {
  std::string line(question);
  line += ' ';
  line += quoted(typed);
  line += " was read as ";
  line += as;
  return line;
}

}  // namespace

std::vector<std::string> startTimeWarnings(std::string_view typed, const std::int32_t& hours,
                                           const std::int32_t& minute, const std::int32_t& day,
                                           const std::int32_t& year) {
  // Built once and shared, since the tests are independent: minute 75 on day 400 gives two
  // warnings, each with the full reading. An empty result means nothing to report.
  const std::string as =
      readAs("start time", typed,
             "hours " + std::to_string(hours) + ", minute " + std::to_string(minute) + ", day " +
                 std::to_string(day) + ", year " + std::to_string(year));
  std::vector<std::string> warnings;
  if (minute >= 60) warnings.push_back(as + ": a minute of 60 or more");
  if (day < 1 || day > 366) warnings.push_back(as + ": a day of the year outside 1 to 366");
  if (year < EPHEMERIS_FIRST_YEAR || year > EPHEMERIS_LAST_YEAR) {
    warnings.push_back(as + ": a year outside " + std::to_string(EPHEMERIS_FIRST_YEAR) + " to " +
                       std::to_string(EPHEMERIS_LAST_YEAR) +
                       ", the years the ephemeris is made for");
  }
  return warnings;
}

std::vector<std::string> stepWarnings(std::string_view typed, const std::int32_t& stepCount,
                                      const float& stepInterval) {
  std::vector<std::string> warnings;
  // A single step at interval 0 is just the start time, so it isn't warned about.
  if (stepInterval == 0.0F && stepCount > 1) {
    warnings.push_back(readAs("time steps", typed,
                              std::to_string(stepCount) + " steps at an interval of " +
                                  number(stepInterval) + " hours") +
                       ": every step is the same instant (the interval belongs in columns 6-15)");
  }
  return warnings;
}

std::vector<std::string> angleWarnings(std::string_view typed, const bool& latitude,
                                       const std::int32_t& degrees, const std::int32_t& minutes,
                                       const std::int32_t& seconds, const float& decimalDegrees) {
  const std::string as =
      readAs(latitude ? "latitude" : "longitude", typed,
             std::to_string(degrees) + " degrees, " + std::to_string(minutes) + " minutes, " +
                 std::to_string(seconds) + " seconds (" + number(decimalDegrees) + " degrees)");
  std::vector<std::string> warnings;
  if (minutes >= 60) warnings.push_back(as + ": minutes of 60 or more");
  if (seconds >= 60) warnings.push_back(as + ": seconds of 60 or more");
  // Exactly 90 or -90 passes, as the poles are valid. Longitude has no range test here; for it
  // only the minutes and seconds are looked at.
  if (latitude && (decimalDegrees > 90.0F || decimalDegrees < -90.0F)) {
    warnings.push_back(as + ": a latitude beyond 90 degrees");
  }
  return warnings;
}

std::vector<std::string> tideTypeWarnings(std::string_view typed, const std::int32_t& tideType,
                                          const float& azimuth) {
  std::vector<std::string> warnings;
  // The azimuth is shown in the text but not tested.
  if (tideType < 1 || tideType > 9) {
    warnings.push_back(
        readAs("tide type", typed,
               "type " + std::to_string(tideType) + ", azimuth " + number(azimuth) + " degrees") +
        ": a type outside 1 to 9 (gravity, type 1, is computed)");
  }
  return warnings;
}

// Warnings go to standard error, apart from anything on standard output, and nothing is returned,
// so the caller carries on with the values as read.
void warnDialog(const std::vector<std::string>& warnings) {
  for (const std::string& line : warnings) {
    std::fprintf(stderr, "tidegen: warning: %s\n", line.c_str());
  }
}

}  // namespace tidegen
