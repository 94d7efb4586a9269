// The theoretical areal strain of an elastic earth at a station, at any list of times (gaps and
// irregular steps as a logger records them). Called by the response analysis.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tidegen {

// The station as the options mode takes it: geodetic latitude and east longitude in degrees,
// height in metres.
struct Station {
  double latitude = 0.0;
  double longitude = 0.0;
  double height = 0.0;
};

// Seconds from 1970-01-01T00:00 UTC that the ephemeris covers (its years 1900 to 2100).
bool ephemerisCovers(double unixSeconds);

// The areal strain (nanostrain, extension positive) at each time (seconds from 1970-01-01T00:00
// UTC, within ephemerisCovers) into strain, one value per time. Up to `workers` threads (0: the
// machine's cores, 8 at most) share the times in blocks; each value is the same for any number.
void arealStrainAt(const Station& station, std::span<const double> unixSeconds,
                   std::span<double> strain, std::int32_t workers = 0);

// The strain and its rate of change (nanostrain an hour, by central differences over a minute:
// taken from the strain at the neighbouring rows where the record's times are regular, from the
// strain half a minute before and after elsewhere).
void arealStrainAndRate(const Station& station, std::span<const double> unixSeconds,
                        std::span<double> strain, std::span<double> rate, std::int32_t workers = 0);

// The strain at a record's times with what the response analysis fits beside its waves: the
// semidiurnal species (the potential's order-2 terms of degrees 2 and 3), the same species a
// quarter of each line's cycle on, and the diurnal species (order 1) a quarter cycle on, with
// which the rest of the tide has a response of its own in each band.
struct StrainAtTimes {
  std::vector<double> strain;                 // nanostrain
  std::vector<double> rate;                   // nanostrain an hour, as arealStrainAndRate
  std::vector<double> semidiurnal;            // nanostrain
  std::vector<double> semidiurnalQuadrature;  // nanostrain
  std::vector<double> diurnalQuadrature;      // nanostrain
};

// The strain, its rate and its species at each time (within ephemerisCovers), from one
// ephemeris evaluation an instant; each value is the same for any number of workers.
StrainAtTimes strainAtTimes(const Station& station, std::span<const double> unixSeconds,
                            std::int32_t workers = 0);

}  // namespace tidegen
