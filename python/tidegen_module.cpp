// groundwater_tools._tidegen: tidegen's time base, stations and synthesis for Python. Every value
// is checked by the options mode's own checks (the same texts refuse the same values), and the
// arrays are numpy's own, filled in place with the interpreter's lock released.
#include <date/tz.h>  // date::time_zone::name
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/usage.h"
#include "python/core_call.h"
#include "python/option_text.h"
#include "python/tide_series.h"
#include "series/time_zones.h"
#include "tidegen/options/earth_options.h"
#include "tidegen/options/exact_steps.h"
#include "tidegen/options/option_values.h"
#include "tidegen/options/run_request.h"
#include "tidegen/options/type_lists.h"

namespace py = pybind11;

namespace groundwater_tools {
namespace {

void check(std::string_view name, const std::string& fault) {
  if (!fault.empty()) throw py::value_error(std::string(name) + ": " + fault);
}

// The time base of a start (an ISO text in UTC, as --start takes it), a count of steps or a last
// time (--end), and the interval in hours.
tidegen::TimeBase timeBaseOf(const std::string& start, const std::optional<std::int64_t>& steps,
                             const std::optional<std::string>& end, const py::handle& interval) {
  tidegen::UtcTime first;
  check("start", tidegen::checkTime(start, first));
  tidegen::TimeBase time;
  time.startHours = first.hours;
  time.startMinute = first.minute;
  time.startDay = first.day;
  time.year = first.year;
  tidegen::StepInterval stepInterval;
  check("interval", tidegen::checkStepInterval(textOf(interval), stepInterval));
  time.stepInterval = stepInterval.hours;
  time.stepSeconds = stepInterval.seconds;
  if (steps.has_value() == end.has_value()) {
    throw py::value_error("give steps (a whole number of steps) or end (the last time), not " +
                          std::string(steps.has_value() ? "both" : "neither"));
  }
  const long double stepSeconds = time.stepSeconds != 0
                                      ? static_cast<long double>(time.stepSeconds)
                                      : static_cast<long double>(time.stepInterval) * 3600.0L;
  if (steps.has_value()) {
    check("steps", tidegen::checkSteps(std::to_string(*steps), time.stepCount));
    return time;
  }
  tidegen::UtcTime last;
  check("end", tidegen::checkTime(*end, last));
  const std::int64_t spanSeconds = (last.minutesSinceEpoch - first.minutesSinceEpoch) * 60;
  if (spanSeconds < 0) {
    throw py::value_error("end: \"" + *end +
                          "\" is before the start; expected a time at or after " + start);
  }
  // Every step whose time, to the second as the CSV shows it, is not after the end.
  const auto elapsed = [&stepSeconds](std::int64_t n) {
    return static_cast<std::int64_t>(std::llround(static_cast<long double>(n) * stepSeconds));
  };
  auto n = static_cast<std::int64_t>(static_cast<long double>(spanSeconds) / stepSeconds);
  while (n > 0 && elapsed(n) > spanSeconds) --n;
  while (elapsed(n + 1) <= spanSeconds) ++n;
  time.stepCount = n + 1;
  return time;
}

// One station from its values, each checked as its option checks it; `row` (from 0) names the
// station of a network in a refusal.
Station stationOf(const py::handle& lat, const py::handle& lon, const py::handle& height,
                  const py::handle& type, const py::handle& azimuth,
                  std::optional<std::size_t> row) {
  const std::string where = row.has_value() ? " of station " + std::to_string(*row) : "";
  Station s;
  check("lat" + where, tidegen::checkLatitude(textOf(lat), s.latitude));
  check("lon" + where, tidegen::checkLongitude(textOf(lon), s.longitude));
  check("height" + where, tidegen::checkHeight(textOf(height), s.height));
  check("type" + where, tidegen::checkTideType(textOf(type), s.tideType));
  check("azimuth" + where, tidegen::checkAzimuth(textOf(azimuth), s.azimuth));
  return s;
}

// A handle of each station's value: a sequence of the stations' count, or one value for all.
std::vector<py::object> perStation(const char* name, const py::object& values, std::size_t count) {
  std::vector<py::object> items;
  if (py::isinstance<py::str>(values) || !py::hasattr(values, "__len__")) {
    items.assign(count, values);
    return items;
  }
  const py::sequence sequence = py::module_::import("builtins").attr("list")(values);
  if (sequence.size() != count) {
    throw py::value_error(std::string(name) + ": " + std::to_string(sequence.size()) +
                          " values for " + std::to_string(count) +
                          " stations; expected one per station, or one for all");
  }
  for (const py::handle item : sequence) items.push_back(py::reinterpret_borrow<py::object>(item));
  return items;
}

using Times = py::array_t<std::int64_t>;
using Values = py::array_t<double>;

// The step times and a stations x steps array of values, computed without the interpreter's
// lock into numpy's own storage.
// The earth of --earth and --love: "rigid" or "elastic", and the Love and Shida numbers as a
// text or a sequence of three or six numbers (given alone, they mean the elastic earth).
Earth earthOf(const py::object& earth, const py::object& love) {
  Earth e;
  if (!earth.is_none()) check("earth", tidegen::checkEarth(textOf(earth), e.model));
  if (love.is_none()) return e;
  std::string text;
  if (py::isinstance<py::str>(love)) {
    text = love.cast<std::string>();
  } else {
    for (const py::handle number : love) {
      if (!text.empty()) text += ',';
      text += textOf(number);
    }
  }
  if (!earth.is_none() && e.model == tidegen::EarthModel::Rigid) {
    throw py::value_error(
        "love: given with earth=\"rigid\"; expected earth=\"elastic\", or no love");
  }
  check("love", tidegen::checkLoveNumbers(text, e.love));
  e.model = tidegen::EarthModel::Elastic;
  return e;
}

// Values (steps times stations) of a call long enough to run interruptibly: about 10 ms of
// synthesis, against the 20 to 50 us that starting its thread costs.
constexpr std::size_t LONG_CALL_VALUES = 16384;

py::tuple compute(const tidegen::TimeBase& time, const std::vector<Station>& stations,
                  const Earth& earth, std::int32_t jobs, bool oneRow) {
  const auto steps = static_cast<py::ssize_t>(time.stepCount);
  Times times(steps);
  Values values =
      oneRow ? Values(steps) : Values({static_cast<py::ssize_t>(stations.size()), steps});
  const std::span<std::int64_t> t(times.mutable_data(), static_cast<std::size_t>(steps));
  const std::span<double> v(values.mutable_data(), static_cast<std::size_t>(values.size()));
  // About 10 ms of work and more is worth a thread of its own to be interruptible.
  const bool isLong = v.size() >= LONG_CALL_VALUES;
  callInterruptible(isLong, [&](const std::atomic<bool>* stop) {
    const std::string fault = stepTimesNs(time, t, stop);
    if (!fault.empty()) throw Refusal{"steps: " + fault};
    computeTideValues(time, stations, earth, jobs, v, stop);
  });
  return py::make_tuple(times, values);
}

std::int32_t jobsOf(const py::object& jobs) {
  if (jobs.is_none()) return 1;
  std::int32_t n = 1;
  check("jobs", cmdline::checkJobs(textOf(jobs), n));
  return n;
}

py::tuple series(const std::string& start, const std::optional<std::int64_t>& steps,
                 const std::optional<std::string>& end, const py::object& interval,
                 const py::object& lat, const py::object& lon, const py::object& height,
                 const py::object& type, const py::object& azimuth, const py::object& earth,
                 const py::object& love) {
  const tidegen::TimeBase time = timeBaseOf(start, steps, end, interval);
  // A type list, as --type takes it ("gravity,dilatation,tilt@90", or a sequence of those
  // names): one station per column, each the single-type series of its type and azimuth.
  const bool list = !py::isinstance<py::str>(type) && py::hasattr(type, "__iter__");
  std::string types;
  if (list) {
    for (const py::handle item : type) {
      if (!types.empty()) types += ',';
      types += textOf(item);
    }
  } else {
    types = textOf(type);
  }
  std::vector<tidegen::TypeColumn> columns;
  check("type", tidegen::checkTypeList(types, columns));
  const Station station = stationOf(lat, lon, height, py::str("1"), azimuth, {});
  std::vector<Station> stations;
  py::list names;
  for (const tidegen::TypeColumn& column : columns) {
    Station s = station;
    s.tideType = column.tideType;
    if (column.hasAzimuth) s.azimuth = column.azimuth;
    stations.push_back(s);
    names.append(tidegen::columnName(column));
  }
  // One type is a plain series, its column named as a single-type CSV names it.
  const bool oneRow = !list && columns.size() == 1;
  if (oneRow) names[0] = py::str(std::string(tidegen::tideQuantity(columns[0].tideType)));
  py::tuple result = compute(time, stations, earthOf(earth, love), 1, oneRow);
  return py::make_tuple(result[0], result[1], names);
}

py::tuple network(const std::string& start, const std::optional<std::int64_t>& steps,
                  const std::optional<std::string>& end, const py::object& interval,
                  const py::object& lat, const py::object& lon, const py::object& height,
                  const py::object& type, const py::object& azimuth, const py::object& earth,
                  const py::object& love, const py::object& jobs) {
  const tidegen::TimeBase time = timeBaseOf(start, steps, end, interval);
  const std::size_t count = py::len(lat);
  const std::vector<py::object> lats = perStation("lat", lat, count);
  const std::vector<py::object> lons = perStation("lon", lon, count);
  const std::vector<py::object> heights = perStation("height", height, count);
  const std::vector<py::object> types = perStation("type", type, count);
  const std::vector<py::object> azimuths = perStation("azimuth", azimuth, count);
  std::vector<Station> stations;
  stations.reserve(count);
  for (std::size_t s = 0; s < count; ++s) {
    stations.push_back(stationOf(lats[s], lons[s], heights[s], types[s], azimuths[s], s));
  }
  return compute(time, stations, earthOf(earth, love), jobsOf(jobs), false);
}

}  // namespace
}  // namespace groundwater_tools

PYBIND11_MODULE(_tidegen, m) {
  using namespace pybind11::literals;
  m.doc() = "tidegen's computation: the options mode's checks, ephemeris and synthesis.";
  m.def("series", &groundwater_tools::series, "start"_a, "steps"_a, "end"_a, "interval"_a, "lat"_a,
        "lon"_a, "height"_a, "type"_a, "azimuth"_a, "earth"_a = py::none(), "love"_a = py::none(),
        "One station: (times in ns since 1970 UTC, values before their rounding to float32, the "
        "columns' names); a type list gives a row of values per type.");
  m.def("network", &groundwater_tools::network, "start"_a, "steps"_a, "end"_a, "interval"_a,
        "lat"_a, "lon"_a, "height"_a, "type"_a, "azimuth"_a, "earth"_a = py::none(),
        "love"_a = py::none(), "jobs"_a = py::none(),
        "Many stations: (times in ns since 1970 UTC, stations x steps values).");
  m.def(
      "quantity", [](std::int32_t type) { return std::string(tidegen::tideQuantity(type)); },
      "type"_a, "The quantity and unit of tide type 1 to 9, as the CSV header names it.");
  m.def(
      "check_type",
      [](const py::object& type) {
        std::int32_t t = 1;
        groundwater_tools::check("type",
                                 tidegen::checkTideType(groundwater_tools::textOf(type), t));
        return t;
      },
      "type"_a, "The tide type's number from its number or name; ValueError otherwise.");
  m.def(
      "check_zone",
      [](const std::string& zone) {
        std::int32_t minutes = 0;
        const date::time_zone* named = nullptr;
        groundwater_tools::check("zone", tidegen::checkZone(zone, minutes, named));
        return py::make_tuple(minutes, named == nullptr ? py::object(py::none())
                                                        : py::object(py::str(named->name())));
      },
      "zone"_a, "A zone as --zone takes it: (minutes east of UTC, or the IANA name).");
  m.attr("MAX_JOBS") = 1024;
}
