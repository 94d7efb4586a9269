// The ephemeris and the synthesis of the potential taken one instant at a time, each instant its
// own start (day of the year and hours), so that no time is the sum of rounded intervals.
#include "tidegen/response/response_strain.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tidegen/tide/elastic_earth.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_tables.h"

namespace tidegen {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// Days from 0000-03-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t EPOCH_DAYS = 719468;

// The calendar year and day of the year (1 for January 1) of a day counted from 1970-01-01.
void yearAndDay(std::int64_t daysSinceEpoch, std::int32_t& year, std::int32_t& dayOfYear) {
  // Civil date from a day count (Hinnant's days_from_civil inverted).
  const std::int64_t z = daysSinceEpoch + EPOCH_DAYS;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (month <= 2 ? 1 : 0);
  year = static_cast<std::int32_t>(y);
  // Days before January 1 of that year, from 1970-01-01.
  const std::int64_t yp = y - 1;
  const std::int64_t eraJan = (yp >= 0 ? yp : yp - 399) / 400;
  const std::int64_t yoeJan = yp - eraJan * 400;
  const std::int64_t doeJan = yoeJan * 365 + yoeJan / 4 - yoeJan / 100 + 306;
  const std::int64_t january1 = eraJan * 146097 + doeJan - EPOCH_DAYS;
  dayOfYear = static_cast<std::int32_t>(daysSinceEpoch - january1 + 1);
}

}  // namespace

bool ephemerisCovers(double unixSeconds) {
  // 1900-01-01T00:00 and 2101-01-01T00:00.
  return unixSeconds >= -2208988800.0 && unixSeconds < 4133980800.0;
}

void arealStrainAt(const Station& station, std::span<const double> unixSeconds,
                   std::span<double> strain) {
  EphemerisTerms terms[1];
  for (std::size_t i = 0; i < unixSeconds.size(); ++i) {
    const double days = std::floor(unixSeconds[i] / SECONDS_PER_DAY);
    const double hours = (unixSeconds[i] - days * SECONDS_PER_DAY) / 3600.0;
    std::int32_t year = 0;
    std::int32_t dayOfYear = 0;
    yearAndDay(static_cast<std::int64_t>(days), year, dayOfYear);
    const std::int32_t yearsSince1900 = year - 1900;
    const double interval = 1.0;
    double T = 0.0;
    double dT = 0.0;
    timeArgument(hours, dayOfYear, yearsSince1900, interval, T, dT);
    computeEphemerisSteps(hours, dayOfYear, yearsSince1900, interval, 1, T, terms);
    elasticArealStrainSteps(station.latitude, station.longitude, station.height,
                            NOMINAL_LOVE_NUMBERS, terms, strain.subspan(i, 1));
  }
}

void arealStrainAndRate(const Station& station, std::span<const double> unixSeconds,
                        std::span<double> strain, std::span<double> rate) {
  arealStrainAt(station, unixSeconds, strain);
  constexpr double HALF_STEP = 30.0;  // seconds
  double at[2];
  double value[2];
  for (std::size_t i = 0; i < unixSeconds.size(); ++i) {
    at[0] = unixSeconds[i] - HALF_STEP;
    at[1] = unixSeconds[i] + HALF_STEP;
    arealStrainAt(station, at, value);
    rate[i] = (value[1] - value[0]) * (3600.0 / (2.0 * HALF_STEP));
  }
}

}  // namespace tidegen
