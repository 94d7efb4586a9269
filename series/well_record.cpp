// A well's record: the observed series read, then the level made from depth, datum or absolute
// pressure, and the barometer of a separate file interpolated onto the level's times.
#include "series/well_record.h"

#include <algorithm>
#include <cmath>

#include "series/text_fields.h"

namespace series {

namespace {

// The barometer at time t by linear interpolation between the readings either side; NaN where
// the nearest reading is farther than maxGap. `j` walks forward with t.
double barometerAt(const std::vector<double>& bt, const std::vector<double>& bp, double t,
                   double maxGap, std::size_t& j) {
  while (j + 1 < bt.size() && bt[j + 1] <= t) ++j;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Before the first reading there is no extrapolation: the first reading is held for times up to
  // maxGap earlier. The last reading is held in the same way after the end. The series must not be
  // empty.
  if (t <= bt.front()) return bt.front() - t <= maxGap ? bp.front() : nan;
  if (j + 1 >= bt.size()) return t - bt.back() <= maxGap ? bp.back() : nan;
  const double a = bt[j];
  const double b = bt[j + 1];
  // Here a <= t < b, so the division below cannot be by zero. The nearer reading decides: with
  // readings at 0 and 1000 and maxGap 300, t = 250 and t = 800 are interpolated, but t = 500 gives
  // NaN.
  if (std::min(t - a, b - t) > maxGap) return nan;
  return bp[j] + (t - a) / (b - a) * (bp[j + 1] - bp[j]);
}

// With an even number of intervals the upper middle one is taken: 60, 60, 120, 600 gives 120.
// Fewer than two times give 0, which as a gap limit keeps only rows at the very time of a reading.
double medianInterval(const std::vector<double>& t) {
  std::vector<double> d;
  d.reserve(t.size());
  for (std::size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
  if (d.empty()) return 0.0;
  const auto mid = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
  std::nth_element(d.begin(), mid, d.end());
  return *mid;
}

}  // namespace

bool readWellRecord(const std::string& path, const SeriesOptions& options, const WellOptions& well,
                    WellRecord& out, SeriesFault& fault) {
  out = WellRecord{};
  SeriesOptions o = options;
  o.columns.clear();
  ValueColumn level;
  level.role = well.depth ? "depth" : "level";
  level.names = {"level", "depth"};
  level.choice = well.levelColumn;
  level.quantity = well.absolute ? Quantity::Pressure : Quantity::Length;
  level.unit = well.absolute && well.levelUnit.empty() ? well.pressureUnit : well.levelUnit;
  level.expected = well.levelExpected;
  // The level goes in first: below, index 0 of names, values and leftOut is the level and index 1
  // the pressure.
  o.columns.push_back(level);
  ValueColumn pressure;
  pressure.role = "pressure";
  pressure.names = {"pressure"};
  pressure.choice = well.pressureColumn;
  pressure.quantity = Quantity::Pressure;
  pressure.unit = well.pressureUnit;
  // An absolute level cannot be made without a barometer, and a column the user named must exist;
  // otherwise it may be absent.
  pressure.required = well.absolute || !well.pressureColumn.empty();
  pressure.expected = well.pressureExpected;
  const bool ownFile = !well.pressureFile.empty();
  if (well.withPressure && !ownFile) o.columns.push_back(pressure);
  // Rows the barometer does not reach are left out after the reading: the times as written are
  // kept until then, for the first and the last row kept.
  if (ownFile) o.keepTimeTexts = true;

  ObservedSeries s;
  if (!readObservedSeries(path, o, s, fault)) return false;
  const bool hasPressure = s.values.size() > 1 && !s.names[1].empty();
  out.levelName = s.names[0].empty() ? level.role : s.names[0];
  // A header named depth switches to depth even when the option is off.
  const bool depth = well.depth || sameIgnoringCase(s.names[0], "depth");
  out.leftOutLevel = s.leftOut[0];
  out.leftOutPressure = hasPressure ? s.leftOut[1] : 0;
  out.longestGapSeconds = s.longestGapSeconds;
  out.times = std::move(s.times);
  out.level = std::move(s.values[0]);
  if (hasPressure) out.pressure = std::move(s.values[1]);
  out.timeTexts = std::move(s.timeTexts);
  out.timeEnds = std::move(s.timeEnds);
  out.firstTime = std::move(s.firstTime);
  out.lastTime = std::move(s.lastTime);

  if (ownFile) {
    // The layout settings describe the well's file, so they are reset here; the remaining options
    // carry over.
    SeriesOptions b = options;
    b.keepLines = false;
    b.keepTimeTexts = false;
    b.headerLine = -1;
    b.skipLines = 0;
    b.delimiter = Delimiter::Found;
    b.decimal = Decimal::Found;
    pressure.required = true;
    b.columns = {pressure};
    ObservedSeries baro;
    if (!readObservedSeries(well.pressureFile, b, baro, fault)) {
      fault.message = well.pressureFile + ": " + fault.message;
      return false;
    }
    // Barometer readings every 900 s give a default limit of 1800 s.
    const double gap =
        std::isnan(well.maxGapSeconds) ? 2.0 * medianInterval(baro.times) : well.maxGapSeconds;
    out.pressure.resize(out.times.size());
    std::size_t j = 0;
    std::size_t kept = 0;
    double lastKept = std::numeric_limits<double>::quiet_NaN();
    bool gapOpen = false;
    double gapStart = 0.0;
    for (std::size_t i = 0; i < out.times.size(); ++i) {
      const double p = barometerAt(baro.times, baro.values[0], out.times[i], gap, j);
      if (std::isnan(p)) {
        ++out.leftOutPressure;
        if (!gapOpen) {
          gapOpen = true;
          // A gap runs from the last kept row, or from the first row if none was kept yet. With
          // rows at 0, 60, 120 and 180, losing the middle two gives 180 - 0 = 180 s.
          gapStart = std::isnan(lastKept) ? out.times[i] : lastKept;
        }
        continue;
      }
      if (gapOpen) {
        out.longestGapSeconds = std::max(out.longestGapSeconds, out.times[i] - gapStart);
        gapOpen = false;
      }
      lastKept = out.times[i];
      out.times[kept] = out.times[i];
      out.level[kept] = out.level[i];
      out.pressure[kept] = p;
      // Ends 2, 5, 7 with the second row dropped: the third row's text moves from 5 to 2 and its
      // end becomes 4. Entry i - 1 still holds its original end, since writes reach it only when
      // no row was dropped.
      if (!out.timeEnds.empty()) {
        // The kept rows' time texts move forward in the one buffer.
        const std::uint32_t from = i == 0 ? 0 : out.timeEnds[i - 1];
        const std::uint32_t to = out.timeEnds[i];
        const std::uint32_t at = kept == 0 ? 0 : out.timeEnds[kept - 1];
        std::copy(out.timeTexts.begin() + from, out.timeTexts.begin() + to,
                  out.timeTexts.begin() + at);
        out.timeEnds[kept] = at + (to - from);
      }
      ++kept;
    }
    // Rows dropped at the end count as a gap too. The last time is still unmoved here, so this
    // must come before the resize.
    if (gapOpen && !std::isnan(lastKept)) {
      out.longestGapSeconds =
          std::max(out.longestGapSeconds, out.times[out.times.size() - 1] - gapStart);
    }
    out.times.resize(kept);
    out.level.resize(kept);
    out.pressure.resize(kept);
    if (!out.timeEnds.empty()) {
      out.timeEnds.resize(kept);
      out.timeTexts.resize(kept == 0 ? 0 : out.timeEnds[kept - 1]);
    }
    // The first and last rows may have been dropped, so their texts are taken again, before the
    // buffer is released below.
    if (kept > 0) {
      out.firstTime = out.timeTexts.substr(0, out.timeEnds[0]);
      out.lastTime = out.timeTexts.substr(kept == 1 ? 0 : out.timeEnds[kept - 2]);
    }
    if (!options.keepTimeTexts) {
      out.timeTexts = std::string();
      out.timeEnds = std::vector<std::uint32_t>();
    }
    if (kept == 0) {
      fault = SeriesFault{};
      fault.kind = FaultKind::NoRows;
      fault.message = "no row lies within the barometer's readings of " + well.pressureFile;
      return false;
    }
  }

  const bool datum = !std::isnan(well.datum);
  for (std::size_t i = 0; i < out.level.size(); ++i) {
    double& v = out.level[i];
    // Absolute takes precedence over depth: 12.5 less a barometer of 10.2 is 2.3 over the sensor,
    // or 52.3 with datum 50.
    if (well.absolute) {
      v = v - out.pressure[i];
      if (datum) v = well.datum + v;
    } else if (depth) {
      // A depth of 3.2 becomes 96.8 with datum 100, and -3.2 without one, so up stays positive.
      v = datum ? well.datum - v : -v;
    } else if (datum) {
      v = well.datum + v;
    }
  }
  return true;
}

}  // namespace series
