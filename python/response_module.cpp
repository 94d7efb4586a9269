// groundwater_tools._response: tidegen response's well models, their inversions and the whole
// analysis for Python. The station and the well are checked as the command line checks them; the
// analysis returns the JSON text that `tidegen response --json` writes for the same record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tidegen/options/option_values.h"
#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_models.h"
#include "tidegen/response/response_output.h"

namespace py = pybind11;

namespace groundwater_tools {
namespace {

// A keyword's value checked as its option is on the command line: the same range, refused with
// the same words ("casing_radius: "1e+308" is out of range; expected metres above 0 and below
// 1000"), named by the keyword. A value that is not finite is not a decimal number there either.
double checked(const char* name, const double& value, const double& low, const bool& lowAllowed,
               const double& high, const bool& highAllowed, const char* expected) {
  // Holds the shortest text that reads back to the same double. No double needs more than 24
  // characters in that form, so 32 is enough and the result of to_chars needs no check.
  char text[32];
  const std::string shown(text, std::to_chars(text, text + sizeof text, value).ptr);
  // Builds the exception without throwing it, so the throw stands visibly at each test below and
  // both messages share one form.
  const auto fault = [&](const char* problem) {
    return py::value_error(std::string(name) + ": \"" + shown + "\" " + problem + "; expected " +
                           expected);
  };
  // Must come before the range test: every comparison with NaN is false, so a NaN would pass all
  // four conditions there and be returned as valid.
  if (!std::isfinite(value)) throw fault("is not a decimal number");
  // The two flags matter only when the value equals a bound. For the Poisson ratio (low 0 allowed,
  // high 0.5 not allowed), 0.0 is accepted, 0.4999 is accepted and 0.5 is refused.
  if (value < low || (value == low && !lowAllowed) || value > high ||
      (value == high && !highAllowed)) {
    throw fault("is out of range");
  }
  return value;
}

// These upper limits are exclusive, and the calls to checked spell them out again in their
// "expected" texts, so a limit and its wording have to change together.
constexpr double MAX_RADIUS_METRES = 1e3;
constexpr double MAX_THICKNESS_METRES = 1e5;
constexpr double MAX_TRANSMISSIVITY = 1e3;

// Angular frequency in radians per second from a period in hours: 12 hours is 43200 s, which gives
// about 1.454e-4.
double omegaOf(const double& periodHours) {
  // Written as a negated comparison so that NaN is refused along with zero and negative periods;
  // infinity passes the first test and needs the second.
  if (!(periodHours > 0.0) || !std::isfinite(periodHours)) {
    throw py::value_error("period_hours: expected hours above 0");
  }
  return 2.0 * std::numbers::pi / (periodHours * 3600.0);
}

// The braces are evaluated from left to right, so when both radii are bad the casing is the one
// reported. The order also has to match the fields of WellRadii.
tidegen::WellRadii radiiOf(const double& casing, const double& screen) {
  return {checked("casing_radius", casing, 0.0, false, MAX_RADIUS_METRES, false,
                  "metres above 0 and below 1000"),
          checked("screen_radius", screen, 0.0, false, MAX_RADIUS_METRES, false,
                  "metres above 0 and below 1000")};
}

// Sets no upper limit, unlike checked: the model functions accept a transmissivity or storativity
// of any finite size above 0, while analyse bounds both.
void positive(const char* name, const double& value) {
  if (!(value > 0.0) || !std::isfinite(value)) {
    throw py::value_error(std::string(name) + ": expected a value above 0");
  }
}

std::pair<double, double> wellResponse(double T, double S, double conductance, double casing,
                                       double screen, double periodHours) {
  positive("transmissivity", T);
  positive("storativity", S);
  // Zero is let through here, which is why positive is not used: a conductance of 0 selects the
  // open well.
  if (!(conductance >= 0.0) || !std::isfinite(conductance)) {
    throw py::value_error("conductance: expected a value of 0 or more");
  }
  const tidegen::WellRadii radii = radiiOf(casing, screen);
  double phase = 0.0, ratio = 0.0;
  tidegen::wellPhaseAndRatio(T, S, conductance, radii, omegaOf(periodHours), phase, ratio);
  return {phase, ratio};
}

double transmissivityFromPhase(double phase, double S, double casing, double screen,
                               double periodHours) {
  positive("storativity", S);
  double T = 0.0;
  // The inversion reports failure through its return value and the result through T, so T is
  // handed back only after a true return.
  if (!tidegen::transmissivityFromPhase(phase, S, radiiOf(casing, screen), omegaOf(periodHours),
                                        T)) {
    throw py::value_error(
        "phase: no transmissivity from 1e-12 to 1e3 m^2/s gives this phase "
        "shift (the open-well model's phase shifts lie between -90 and 0 "
        "degrees)");
  }
  return T;
}

double conductanceFromPhase(double phase, double T, double S, double casing, double screen,
                            double periodHours) {
  positive("transmissivity", T);
  positive("storativity", S);
  double c = 0.0;
  if (!tidegen::conductanceFromPhase(phase, T, S, radiiOf(casing, screen), omegaOf(periodHours),
                                     c)) {
    throw py::value_error(
        "phase: no vertical conductance from 1e-16 to 1 1/s gives this phase "
        "shift with this T and S");
  }
  return c;
}

std::string isoSecond(const double& unixSeconds) {
  using namespace std::chrono;
  // Floor rather than a plain cast, which would round towards zero: -0.5 has to become -1, that is
  // 1969-12-31T23:59:59Z, and not the first second of 1970. The value must be finite and fit the
  // integer; analyse calls this only after its loop has checked the times.
  const auto whole = static_cast<std::int64_t>(std::floor(unixSeconds));
  const sys_seconds at{seconds{whole}};
  // Flooring to days keeps the remainder between 0 and 86399 before 1970 too. For -1 the day is
  // 1969-12-31 and the remainder 86399, which splits into 23, 59 and 59.
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const auto second = (at - day).count();
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(second / 3600),
                static_cast<long long>(second / 60 % 60), static_cast<long long>(second % 60));
  return text;
}

// The analysis of a record given as arrays: seconds from 1970 UTC, the level in metres up
// positive and the pressure in metres of water (or none). Returns the JSON text and, when asked
// for, the corrected level at each row (NaN outside the fits), or None.
py::tuple analyse(
    const py::array_t<double, py::array::c_style | py::array::forcecast>& times,
    const py::array_t<double, py::array::c_style | py::array::forcecast>& level,
    const std::optional<py::array_t<double, py::array::c_style | py::array::forcecast>>& pressure,
    const py::object& lat, const py::object& lon, const py::object& height, double casing,
    double screen, std::optional<double> thickness, std::optional<double> storativity,
    std::optional<double> transmissivity, double poisson, std::int32_t driftDegree,
    const py::object& pressureLags, bool steps, bool corrected) {
  tidegen::ResponseSetting setting;
  setting.observed = "python";
  // A reference into setting, not a copy: the options filled in below are read by analyseResponse
  // through o and by responseJson through setting.
  tidegen::ResponseOptions& o = setting.options;
  float latitude = 0.0F, longitude = 0.0F, metres = 0.0F;
  // The station checks take text, so a Python number is turned into its str() form first, and a
  // string is passed as it stands.
  const auto text = [](const py::object& v) { return py::str(v).cast<std::string>(); };
  // All three checks run while the list is built; the loop then raises the first fault in the
  // order lat, lon, height. The three floats are used only after it has found none.
  for (const auto& [name, fault] :
       {std::pair{"lat", tidegen::checkLatitude(text(lat), latitude)},
        std::pair{"lon", tidegen::checkLongitude(text(lon), longitude)},
        std::pair{"height", tidegen::checkHeight(text(height), metres)}}) {
    if (!fault.empty()) throw py::value_error(std::string(name) + ": " + fault);
  }
  o.station = {latitude, longitude, metres};
  o.radii = radiiOf(casing, screen);
  // For this and the next two values, None leaves the option as ResponseOptions initialises it.
  if (thickness) {
    o.thickness = checked("thickness", *thickness, 0.0, false, MAX_THICKNESS_METRES, false,
                          "metres above 0 and below 100000");
  }
  if (storativity) {
    o.storativity =
        checked("storativity", *storativity, 0.0, false, 1.0, false, "a value above 0 and below 1");
  }
  if (transmissivity) {
    o.transmissivity = checked("transmissivity", *transmissivity, 0.0, false, MAX_TRANSMISSIVITY,
                               false, "m^2/s above 0 and below 1000");
  }
  o.poisson = checked("poisson", poisson, 0.0, true, 0.5, false, "a ratio from 0 to below 0.5");
  if (driftDegree < 0 || driftDegree > 10) {
    throw py::value_error("drift_degree: \"" + std::to_string(driftDegree) +
                          "\" is out of range; expected a whole number from 0 to 10");
  }
  o.driftDegree = driftDegree;
  // "auto" or "auto:MAX" chooses the reach up to MAX (24) hours by BIC; a number is the reach.
  constexpr std::string_view LAGS_EXPECTED =
      "pressure_lags: expected \"auto\", \"auto:HOURS\" or hours from 0 to 744";
  // The 24 survives only for a bare "auto"; "auto:48" and a plain number both overwrite it. A
  // plain number leaves chooseLags alone, and a number given as a string, such as "6", is refused.
  double hours = 24.0;
  if (py::isinstance<py::str>(pressureLags)) {
    // The view borrows the Python string's own buffer, which stays alive because the caller's
    // argument does.
    std::string_view given = py::cast<std::string_view>(pressureLags);
    if (!given.starts_with("auto")) throw py::value_error(std::string(LAGS_EXPECTED));
    given.remove_prefix(4);
    o.chooseLags = true;
    if (!given.empty()) {
      if (given.front() != ':') throw py::value_error(std::string(LAGS_EXPECTED));
      given.remove_prefix(1);
      const auto [end, ec] = std::from_chars(given.data(), given.data() + given.size(), hours);
      // The whole remainder must be consumed: "auto:48h" parses as 48 but stops at the h and is
      // refused, and "auto:" fails because there are no digits.
      if (ec != std::errc{} || end != given.data() + given.size()) {
        throw py::value_error(std::string(LAGS_EXPECTED));
      }
    }
  } else {
    hours = py::cast<double>(pressureLags);
  }
  // Checked once for all the forms. The negated range also refuses NaN, which from_chars and a
  // Python float can both deliver.
  if (!(hours >= 0.0 && hours <= 744.0)) throw py::value_error(std::string(LAGS_EXPECTED));
  o.pressureLagHours = hours;
  o.findSteps = steps;

  const auto n = static_cast<std::size_t>(times.size());
  // An empty record has to stop here, because t[0] and t[n - 1] are read further down.
  if (n == 0) throw py::value_error("times: no values");
  if (static_cast<std::size_t>(level.size()) != n ||
      (pressure && static_cast<std::size_t>(pressure->size()) != n)) {
    throw py::value_error("level and pressure: expected as many values as times");
  }
  tidegen::ObservedRecord record;
  const double* t = times.data();
  const double* l = level.data();
  // Checks and copies row by row, so the first bad row is the one named, with its index counted
  // from 0 as in Python.
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(t[i]) || !tidegen::ephemerisCovers(t[i])) {
      throw py::value_error("times[" + std::to_string(i) +
                            "]: expected a time in the years 1900 to 2100");
    }
    // Strictly increasing, so a repeated time is refused as well. Both values are known to be
    // finite by now, which makes the comparison meaningful.
    if (i > 0 && !(t[i] > t[i - 1])) {
      throw py::value_error("times[" + std::to_string(i) + "]: expected times in increasing order");
    }
    if (!std::isfinite(l[i])) throw py::value_error("level[" + std::to_string(i) + "]: not finite");
    record.unixSeconds.push_back(t[i]);
    record.level.push_back(l[i]);
    // Without a pressure array record.pressure stays empty; with one it has exactly one value per
    // time.
    if (pressure) {
      const double p = pressure->data()[i];
      if (!std::isfinite(p)) {
        throw py::value_error("pressure[" + std::to_string(i) + "]: not finite");
      }
      record.pressure.push_back(p);
    }
  }
  record.firstTime = isoSecond(t[0]);
  record.lastTime = isoSecond(t[n - 1]);
  // The lambda limits how long the interpreter's lock is released: it is taken back on return or
  // on an exception, before any Python object is touched again. The analysis reads only record and
  // o, which are C++ copies, so other Python threads may run meanwhile.
  const tidegen::ResponseResult result = [&] {
    py::gil_scoped_release release;
    return tidegen::analyseResponse(record, o);
  }();
  std::string json = tidegen::responseJson(setting, record, result);
  // An analysis that did not finish as Done still returns its JSON, with None in place of the
  // corrected level.
  if (!corrected || result.status != tidegen::ResponseStatus::Done) {
    return py::make_tuple(std::move(json), py::none());
  }
  const std::vector<double> values = tidegen::correctedLevel(record, result);
  // Allocates an uninitialised numpy array of the same length, which the copy then fills
  // completely; this needs the interpreter's lock.
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return py::make_tuple(std::move(json), std::move(array));
}

}  // namespace
}  // namespace groundwater_tools

// The keyword names given with _a must follow the order of the C++ parameters. Several also appear
// as literals in the refusal texts above, so renaming one means changing both.
PYBIND11_MODULE(_response, m) {
  using namespace pybind11::literals;
  m.doc() = "tidegen response's well models, their inversions and the analysis.";
  m.def("well_response", &groundwater_tools::wellResponse, "transmissivity"_a, "storativity"_a,
        "conductance"_a, "casing_radius"_a, "screen_radius"_a, "period_hours"_a,
        "(phase shift in degrees, amplitude ratio) of the well's level over the aquifer's "
        "undrained head; conductance 0 is the open well.");
  m.def("transmissivity_from_phase", &groundwater_tools::transmissivityFromPhase, "phase"_a,
        "storativity"_a, "casing_radius"_a, "screen_radius"_a, "period_hours"_a,
        "T (m^2/s) of the open-well model with this phase shift (degrees, negative) for S.");
  m.def("conductance_from_phase", &groundwater_tools::conductanceFromPhase, "phase"_a,
        "transmissivity"_a, "storativity"_a, "casing_radius"_a, "screen_radius"_a, "period_hours"_a,
        "K'/b' (1/s) of the leaky model with this phase shift (degrees, positive) for T and S.");
  // Only corrected has a default. The caller must pass all the other arguments, with None for a
  // pressure, thickness, storativity or transmissivity that is not known.
  m.def("analyse", &groundwater_tools::analyse, "times"_a, "level"_a, "pressure"_a, "lat"_a,
        "lon"_a, "height"_a, "casing_radius"_a, "screen_radius"_a, "thickness"_a, "storativity"_a,
        "transmissivity"_a, "poisson"_a, "drift_degree"_a, "pressure_lags"_a, "steps"_a,
        "corrected"_a = false,
        "The analysis of tidegen response as its JSON text, with the corrected level (or None).");
}
