// A well's record: its water level (a level, a depth to water or an absolute transducer's
// pressure) and the barometric pressure, from one file or with the barometer in a file of its
// own, in the compact form the analyses take. Called by `tidegen response` and the Python
// package; read through observed_series.h.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "series/observed_series.h"

namespace series {

struct WellOptions {
  std::string levelColumn;     // a name or a number; empty: level, or depth
  std::string levelUnit;       // empty: the units row's, else m (absolute: the pressure unit)
  std::string pressureColumn;  // empty: pressure
  std::string pressureUnit;    // empty: the units row's, else m of water
  bool withPressure = true;    // read a pressure column (optional unless named or needed)
  // The level column is depth to water, down positive (so is a column named depth).
  bool depth = false;
  // Levels as metres above a datum: datum - depth; with `absolute` the sensor's elevation, the
  // level being datum + the water column over the sensor. NaN: none.
  double datum = std::numeric_limits<double>::quiet_NaN();
  // The level column is an absolute transducer's pressure: the level is (absolute - barometric)
  // as metres of water.
  bool absolute = false;
  // The barometer in a file of its own (its own delimiter, header and units; the columns named
  // as in this file), put on the level's times by linear interpolation; rows farther than
  // maxGapSeconds from a barometer reading are left out (NaN: twice its median interval).
  std::string pressureFile;
  double maxGapSeconds = std::numeric_limits<double>::quiet_NaN();
  std::string levelExpected;     // for messages: what a level should be ("metres")
  std::string pressureExpected;  // and a pressure
};

// The record: times in seconds from 1970-01-01T00:00Z, strictly increasing; the level in metres,
// up positive; the pressure in metres of water (empty without one); rows without a level or a
// pressure left out and counted.
struct WellRecord {
  std::vector<double> times;
  std::vector<double> level;
  std::vector<double> pressure;
  std::string timeTexts;  // as ObservedSeries, with SeriesOptions::keepTimeTexts
  std::vector<std::uint32_t> timeEnds;
  std::string firstTime;  // the first and the last row's time as written
  std::string lastTime;
  std::int64_t leftOutLevel = 0;
  std::int64_t leftOutPressure = 0;
  double longestGapSeconds = 0.0;
  std::string levelName;  // the level column's header name (level, depth, ...)
};

// Reads the record. `options` gives everything but the columns (which this sets). True and
// `out` filled, or false and `fault` (its message prefixed by the pressure file's name where the
// fault is in that file).
bool readWellRecord(const std::string& path, const SeriesOptions& options, const WellOptions& well,
                    WellRecord& out, SeriesFault& fault);

}  // namespace series
