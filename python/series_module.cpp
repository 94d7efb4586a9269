// groundwater_tools._series: the reader of observed series (series/) for Python. Each option is
// checked by the command line's own check (applySeriesOption), so that a keyword is refused with
// its option's words; the values come back in metres, the times in seconds from 1970 UTC.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/core_call.h"
#include "series/observed_series.h"
#include "series/series_options.h"
#include "series/well_record.h"
#include "tidegen/options/option_values.h"

namespace py = pybind11;

namespace groundwater_tools {
namespace {

using Array = py::array_t<double>;

// The values are copied into memory that numpy owns, so the array outlives the record the vector
// came from.
Array arrayOf(const std::vector<double>& values) {
  Array a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

// "--time-format: ..." as the keyword names it: "time_format: ...".
std::string asKeyword(const std::string& fault) {
  // For "--time-format: bad" the first colon is at 13, so the 11 characters from 2 on are the name
  // and the result is "time_format: bad".
  const std::size_t colon = fault.find(':');
  // A fault that does not open with an option passes unchanged. After this test the colon is at 2
  // or later, so colon - 2 cannot wrap round.
  if (!fault.starts_with("--") || colon == std::string::npos) return fault;
  std::string name = fault.substr(2, colon - 2);
  for (char& c : name) {
    // Only the name is altered; hyphens after the colon, as in a quoted value, stay as they are.
    if (c == '-') c = '_';
  }
  return name + fault.substr(colon);
}

// One column of the generic read: its role, the user's column (a name or a number; empty: the
// role's own name, optional), its quantity and unit.
struct Role {
  std::string role;
  std::string choice;
  std::string quantity;  // "length", "pressure" or "plain"
  std::string unit;
};

// Text other than the two names gives Plain; nothing is refused here.
series::Quantity quantityOf(const std::string& q) {
  if (q == "length") return series::Quantity::Length;
  if (q == "pressure") return series::Quantity::Pressure;
  return series::Quantity::Plain;
}

// Options are applied first, then zone, depth and years on top of them. With `well` the function
// returns before it looks at `roles`.
py::dict readRecord(const std::string& path, const std::map<std::string, std::string>& options,
                    const std::optional<std::string>& zone, const std::vector<Role>& roles,
                    bool well, bool depth, std::int32_t firstYear, std::int32_t lastYear) {
  series::SeriesChoices choices;
  // A map runs in the order of its keys, so with several bad options the first by name is the one
  // reported.
  for (const auto& [name, value] : options) {
    const std::string fault = series::applySeriesOption("--" + name, value, choices);
    if (!fault.empty()) throw py::value_error(asKeyword(fault));
  }
  // A reference, not a copy: the zone, years and columns set below join what the options already
  // put into `choices`.
  series::SeriesOptions& reading = choices.reading;
  if (zone) {
    const std::string fault = tidegen::checkZone(*zone, reading.zoneMinutes, reading.zone);
    if (!fault.empty()) throw py::value_error("zone: " + fault);
    reading.zoneName = *zone;
  }
  // A false `depth` leaves whatever the options chose.
  if (depth) choices.well.depth = true;
  reading.firstYear = firstYear;
  reading.lastYear = lastYear;
  py::dict out;
  series::SeriesFault fault;
  if (well) {
    series::WellRecord record;
    bool read = false;
    callCore([&] { read = series::readWellRecord(path, reading, choices.well, record, fault); });
    if (!read) throw py::value_error(path + ": " + fault.message);
    out["times"] = arrayOf(record.times);
    out["level"] = arrayOf(record.level);
    // Without pressures the key is absent, not an empty array, though left_out still carries its
    // pressure count.
    if (!record.pressure.empty()) out["pressure"] = arrayOf(record.pressure);
    py::dict leftOut;
    leftOut["level"] = record.leftOutLevel;
    leftOut["pressure"] = record.leftOutPressure;
    leftOut["longest_gap_hours"] = record.longestGapSeconds / 3600.0;
    out["left_out"] = leftOut;
    return out;
  }
  // Results are fetched below by a role's position in this list, so each role must push one
  // column, in order.
  for (const Role& r : roles) {
    series::ValueColumn c;
    c.role = r.role;
    c.names = {r.role};
    c.choice = r.choice;
    c.quantity = quantityOf(r.quantity);
    c.unit = r.unit;
    // An empty unit skips the check. A refusal names the keyword built from the role, such as
    // "level_unit".
    if (!c.unit.empty() && !series::knownUnit(c.unit, c.quantity)) {
      throw py::value_error(r.role + "_unit: \"" + c.unit + "\" is not a unit of " + r.quantity);
    }
    // With both off, a role whose column is not found is left out of the results instead of being
    // demanded.
    c.required = false;
    c.needed = false;
    c.expected = c.quantity == series::Quantity::Plain ? "a number" : "metres";
    reading.columns.push_back(c);
  }
  // Wells one after the other (an x column), each its own series of times.
  reading.seriesRole = "x";
  series::ObservedSeries record;
  bool read = false;
  callCore([&] { read = series::readObservedSeries(path, reading, record, fault); });
  if (!read) throw py::value_error(path + ": " + fault.message);
  out["times"] = arrayOf(record.times);
  py::dict leftOut;
  for (std::size_t k = 0; k < roles.size(); ++k) {
    if (record.names[k].empty()) continue;  // no such column
    out[py::str(roles[k].role)] = arrayOf(record.values[k]);
    leftOut[py::str(roles[k].role)] = record.leftOut[k];
  }
  leftOut["longest_gap_hours"] = record.longestGapSeconds / 3600.0;
  out["left_out"] = leftOut;
  py::dict names;
  for (std::size_t k = 0; k < roles.size(); ++k) {
    if (!record.names[k].empty()) names[py::str(roles[k].role)] = record.names[k];
  }
  out["names"] = names;
  return out;
}

// The flags make numpy hand over contiguous doubles, converting if need be, which lets one index
// walk them all. The result is one-dimensional: a 2 x 3 input gives 6 values, row by row.
Array toMetres(const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
               const std::string& unit, const std::string& quantity, const char* name) {
  const series::Quantity q = quantityOf(quantity);
  // Checked once, before the loop converts anything; here an empty unit is checked too.
  if (!series::knownUnit(unit, q)) {
    throw py::value_error(std::string(name) + ": \"" + unit + "\" is not a unit of " + quantity);
  }
  Array out(values.size());
  const double* in = values.data();
  double* o = out.mutable_data();
  for (py::ssize_t i = 0; i < values.size(); ++i) o[i] = series::toMetres(in[i], unit, q);
  return out;
}

}  // namespace
}  // namespace groundwater_tools

PYBIND11_MODULE(_series, m) {
  using namespace pybind11::literals;
  namespace gt = groundwater_tools;
  m.doc() = "The reader of observed series: loggers', gauges' and spreadsheets' tables.";
  // Role has no constructor, so pybind11 fills its fields by braces in the order declared. All
  // four are strings, so a swapped pair would still compile. No field is exposed for reading from
  // Python.
  py::class_<gt::Role>(m, "Role").def(
      py::init<std::string, std::string, std::string, std::string>(), "role"_a, "choice"_a,
      "quantity"_a, "unit"_a);
  // No argument has a default, so the Python caller must pass all eight.
  m.def("read", &gt::readRecord, "path"_a, "options"_a, "zone"_a, "roles"_a, "well"_a, "depth"_a,
        "first_year"_a, "last_year"_a,
        "The times (seconds from 1970 UTC) and each role's values in metres, NaN where missing.");
  m.def(
      "to_metres",
      [](const py::array_t<double, py::array::c_style | py::array::forcecast>& values,
         const std::string& unit, const std::string& quantity,
         const std::string& name) { return gt::toMetres(values, unit, quantity, name.c_str()); },
      "values"_a, "unit"_a, "quantity"_a, "name"_a,
      "The values in metres (of water for a pressure), each converted as the reader converts it.");
}
