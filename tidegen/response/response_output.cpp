// Numbers are the exact binary values rounded by std::to_chars: four significant digits in the
// report, the shortest text that reads back to the same double in the JSON, micrometres in the
// CSV.
#include "tidegen/response/response_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "format/report_numbers.h"

namespace tidegen {

namespace {

// Default number of significant digits in the report. Calls that need another count pass it
// themselves: 7 for the station's coordinates and height, 3 for the autocorrelation, the noise
// ratios and the AICc differences.
constexpr int REPORT_DIGITS = 4;

std::string significant(double value, int digits = REPORT_DIGITS) {
  return rec::reportNumber(value, digits);
}

// Digits after the point rather than significant digits, for CSV columns and for table columns
// such as speeds and coherences, where values of different size should line up on the decimal
// point.
std::string fixed(double value, int decimals) {
  return rec::csvFixed(value, decimals);
}

std::string shortest(double value) {
  return rec::jsonNumber(value);
}

// Right-aligns text by adding spaces on the left. Text already as wide as the column comes back
// uncut, so a long number pushes the rest of its line to the right instead of losing digits.
std::string padded(std::string text, std::size_t width) {
  while (text.size() < width) text.insert(text.begin(), ' ');
  return text;
}

// One estimate as report text: value, unit, standard error and, where there is one, the 95 %
// interval. An empty unit leaves out its space too, which the dimensionless efficiencies and S
// rely on. Callers test e.known first, since it is not looked at here.
std::string withError(const Estimate& e, std::string_view unit) {
  std::string s = significant(e.value) + (unit.empty() ? "" : " ") + std::string(unit) +
                  ", standard error " + significant(e.stdError);
  // An interval of no width, such as low and high both left at 0, is not printed. The comparison
  // is also false when either end is NaN.
  if (e.low < e.high) {
    s += ", 95 % " + significant(e.low) + " to " + significant(e.high);
  }
  return s;
}

// Puts the text in quotation marks and a backslash before each quotation mark or backslash inside
// it, so that a name such as a"b becomes "a\"b" and does not end the JSON string early.
std::string jsonString(std::string_view text) {
  std::string s = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  s += '"';
  return s;
}

// A time as ISO 8601 UTC to the second.
std::string utcText(double unixSeconds) {
  using namespace std::chrono;
  // Floor, not a cast alone: a cast rounds toward zero and would move a fractional time before
  // 1970 one second later, -1.5 becoming -1 instead of -2.
  const auto whole = static_cast<std::int64_t>(std::floor(unixSeconds));
  // Integer division truncates toward zero, so times before 1970 are shifted by 86399 first to get
  // the day they fall in. For -2 this is -86401 / 86400 = -1, which is 1969-12-31; plain division
  // would give day 0.
  const sys_days day{days{whole >= 0 ? whole / 86400 : (whole - 86399) / 86400}};
  const year_month_day date{day};
  // Seconds since that day's midnight, from 0 to 86399 because the day was rounded down. For -2 on
  // day -1 it is -2 + 86400 = 86398, printed as 23:59:58.
  const std::int64_t second =
      whole - static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400;
  char text[48];
  // The chrono fields are cast to int and unsigned because a variadic call cannot format class
  // types; the casts have to match the %d, %u and %lld of the format.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(second / 3600),
                static_cast<long long>(second / 60 % 60), static_cast<long long>(second % 60));
  return text;
}

// An unknown estimate becomes a JSON null, so its default numbers are never read as results. A
// known one carries two errors: std_error, to which the interval belongs in the report's wording,
// and std_error_white for white noise.
std::string jsonEstimate(const Estimate& e) {
  if (!e.known) return "null";
  return "{\"value\": " + shortest(e.value) + ", \"std_error\": " + shortest(e.stdError) +
         ", \"low95\": " + shortest(e.low) + ", \"high95\": " + shortest(e.high) +
         ", \"std_error_white\": " + shortest(e.stdErrorWhite) + "}";
}

// The report's head: the station, the well and the record.
void reportHead(const ResponseSetting& setting, const ObservedRecord& record,
                const ResponseResult& result, std::string& r) {
  // The head uses only the settings, the record and the row count and span of the result, so it
  // can be written for a record too short to analyse as well.
  const ResponseOptions& o = setting.options;
  r += "tidegen response: " + setting.observed + "\n";
  r += "Station: latitude " + significant(o.station.latitude, 7) + ", longitude " +
       significant(o.station.longitude, 7) + ", height " + significant(o.station.height, 7) +
       " m\n";
  r += "Well: casing radius " + significant(o.radii.casing) + " m, screen radius " +
       significant(o.radii.screen) + " m\n";
  r += "Record: " + std::to_string(result.rows) + (result.rows == 1 ? " value" : " values") +
       " from " + record.firstTime + " to " + record.lastTime + ", " + fixed(result.spanDays, 3) +
       " days\n";
  // Rows the reader left out (a missing level or pressure, a barometer out of reach).
  if (record.leftOutLevel > 0 || record.leftOutPressure > 0) {
    // Builds one count with its noun, e.g. "1 row without a level" or "3 rows without a pressure".
    // The verb is chosen separately below, from both counts together.
    const auto rows = [](std::int64_t n, const char* what) {
      return std::to_string(n) + (n == 1 ? " row without " : " rows without ") + what;
    };
    std::string parts;
    if (record.leftOutLevel > 0) parts = rows(record.leftOutLevel, "a level");
    if (record.leftOutPressure > 0) {
      parts += (parts.empty() ? "" : ", ") + rows(record.leftOutPressure, "a pressure");
    }
    // The verb follows the total: one row without a level alone takes "was", but one without a
    // level and one without a pressure make 2 and take "were".
    const bool one = record.leftOutLevel + record.leftOutPressure == 1;
    r += parts + (one ? " was" : " were") + " left out, the longest gap " +
         fixed(record.longestGapSeconds / 3600.0, 1) + " h\n";
  }
}

// How the level was fitted: the rows, the strain, the drift, the rest of the tide, the pressure.
void reportMethod(const ResponseOptions& o, const ResponseResult& result, std::string& r) {
  // Printed only when the fit used fewer rows than the record holds. The first rows have no
  // pressure far enough back in time for the longest lag.
  if (result.rowsFitted != result.rows) {
    r += "Fitted: " + std::to_string(result.rowsFitted) + " values (the first " +
         std::to_string(result.firstFitted) + " lack a lagged pressure)\n";
  }
  r += "Strain: the areal strain of an elastic earth (Love and Shida numbers of the IERS "
       "Conventions 2010) at the record's times.\n";
  r += "Ocean loading is not modelled: a coastal well's strain can differ from it by several per "
       "cent in amplitude and by degrees in phase.\n";
  r += "Drift: a polynomial of degree " + std::to_string(o.driftDegree) +
       " over the fitted rows (Legendre polynomials).\n";
  r += "Rest of the tide: what the five waves leave of the strain (P1, K2, Q1, L2, ...) and its "
       "rate, of its semidiurnal part (K2, L2, ...) and that part a quarter cycle on, and of its "
       "diurnal part (P1, Q1, ...) a quarter cycle on enter the level's fit with one coefficient "
       "each, so that they are not taken for noise and each band has a response of its own.\n";
  // The constant pressure is tested before the lags, so that a record with a flat barometer is
  // reported as such whatever pressureLags holds. The next test relies on a negative pressureLags
  // meaning no pressure at all; from there on it is 0 or more.
  if (result.pressureConstant) {
    r += "Pressure: one value throughout the record, no pressure to fit.\n";
  } else if (result.pressureLags < 0) {
    r += "Pressure: none in the record.\n";
  } else if (result.lagsChosen) {
    // pressureLags is the index of the last lag used, not the number of lags, hence the + 1 in the
    // coefficient counts. Chosen lags are not evenly spaced, so their reach has to be looked up in
    // lagHours; multiplying by the step would be wrong beyond 2 h.
    const double reach = result.lagHours[static_cast<std::size_t>(result.pressureLags)];
    r += "Pressure: regression on " +
         (result.pressureLags == 0
              ? std::string("the pressure at the same time only")
              : "lags 0 to " + significant(reach) + " h (" +
                    std::to_string(result.pressureLags + 1) + " coefficients)") +
         ", the reach chosen by BIC from 0 to " + significant(result.lagMaxHours) +
         " h on lags every " + significant(result.lagStepHours) +
         " h up to 2 h and 8 a decade beyond.\n";
  } else {
    // Lags set beforehand are evenly spaced, so the reach is index times step: pressureLags 12 at
    // a step of 0.5 h gives lags 0 to 6 h and 13 coefficients.
    r += "Pressure: regression on lags 0 to " +
         significant(result.pressureLags * result.lagStepHours) + " h in steps of " +
         significant(result.lagStepHours) + " h (" + std::to_string(result.pressureLags + 1) +
         " coefficients).\n";
  }
  // Levels are held in metres; the factor 1000 here and in the steps and the wave table turns them
  // into millimetres for the report. The JSON keeps metres.
  r += "Residual standard deviation: " + significant(result.levelResidualStd * 1000.0) + " mm\n";
  // Steps and spikes are mentioned only if they were looked for, so that "none found" always means
  // a search was made. The limits in these sentences (6 robust spreads, 1 to 3 values) are plain
  // text and have to be changed by hand when the search changes.
  if (result.stepsSought) {
    r += "Steps: ";
    if (result.steps.empty()) r += "none found";
    for (std::size_t k = 0; k < result.steps.size(); ++k) {
      const LevelStep& step = result.steps[k];
      r += (k == 0 ? "" : "; ") + utcText(step.unixSeconds) + " " +
           significant(step.size.value * 1000.0) + " mm, standard error " +
           significant(step.size.stdError * 1000.0);
    }
    r += " (a jump of the residual beyond 6 robust spreads of its differences, fitted from its "
         "row on where it lowers BIC)\n";
    r += "Spikes: " +
         (result.spikeRuns == 0
              ? std::string("none found")
              : std::to_string(result.spikeRuns) + " runs of 1 to 3 values (" +
                    std::to_string(result.spikeRows) + " values) left out of the fits") +
         " (beyond 6 robust spreads of the residual)\n";
  }
  r += "Residual: lag-1 autocorrelation " + significant(result.residualLag1, 3) + " at " +
       significant(result.recordIntervalHours) + " h; power in the diurnal band " +
       significant(result.diurnalNoiseRatio, 3) + " and in the semidiurnal band " +
       significant(result.semidiurnalNoiseRatio, 3) + " times white noise's of its variance\n\n";
}

// The table of the waves.
void reportWaves(const ResponseResult& result, std::string& r) {
  // The widths passed to padded below belong to this heading; change them together.
  r += "Wave  speed deg/h  level mm  strain nstrain  response m/nstrain  std error  phase deg  "
       "std error\n";
  for (const WaveResponse& w : result.waves) {
    // Name and speed share 16 characters: for M2 the speed gets a width of 15 - 2 + 1 = 14, so
    // 28.9841042 has four spaces before it. The subtraction is unsigned, so a name must not be
    // longer than 16 characters.
    std::string line = w.name + padded(fixed(w.speedDegPerHour, 7), 15 - w.name.size() + 1);
    // A wave that was not fitted gets its reason in place of the numbers and stays in the table,
    // so a reader sees that it was considered.
    if (!w.fitted) {
      r += line + "  not fitted: " + w.whyNot + "\n";
      continue;
    }
    line += padded(significant(w.levelAmplitude * 1000.0), 10);
    line += padded(significant(w.strainAmplitude), 16);
    line += padded(significant(w.amplitude.value), 20);
    line += padded(significant(w.amplitude.stdError), 11);
    line += padded(significant(w.phase.value), 11);
    line += padded(significant(w.phase.stdError), 11);
    r += line + "\n";
  }
}

// Gives the two efficiencies one under the other, each on its own: either can be missing while the
// other is known, and the missing one is replaced by the reason.
void reportEfficiencies(const ResponseResult& result, std::string& r) {
  r += "\nBarometric efficiency:\n";
  if (result.efficiencyRegression.known) {
    r += "  regression (the lag coefficients summed): " +
         withError(result.efficiencyRegression, "") + "\n";
  } else {
    r += "  regression: none, the record has no pressure\n";
  }
  if (result.efficiencyS2.known) {
    r += "  frequency domain at S2: " + withError(result.efficiencyS2, "") + "\n";
  } else {
    r += "  frequency domain at S2: none, " + result.whyNoS2Efficiency + "\n";
  }
}

// The aquifer's values from M2.
void reportAquifer(const ResponseOptions& o, const ResponseResult& result, std::string& r) {
  const AquiferProperties& aq = result.aquifer;
  r += "\nAquifer, from M2: model " + aq.model + "\n";
  if (aq.transmissivity.known) r += "  T  " + withError(aq.transmissivity, "m^2/s") + "\n";
  // A value above 0 means that only a lower bound on T was found; 0 stands for no bound. The JSON
  // uses the same test to choose between the number and null.
  if (aq.transmissivityAbove > 0.0) {
    r += "  T  above " + significant(aq.transmissivityAbove) +
         " m^2/s (the phase cannot be told from 0)\n";
  }
  if (aq.conductance.known) r += "  K'/b'  " + withError(aq.conductance, "1/s") + "\n";
  if (aq.storativity.known) {
    // S set in the options was not estimated, so it is shown as held and without an error. Only an
    // S that came out of the analysis has an interval to print.
    if (o.storativity > 0.0) {
      r += "  S  " + significant(aq.storativity.value) + " (held)\n";
    } else {
      r += "  S  " + withError(aq.storativity, "") + "\n";
    }
  }
  if (aq.specificStorage.known) {
    r += "  Ss  " + withError(aq.specificStorage, "1/m") + " (Poisson's ratio " +
         significant(o.poisson) + ")\n";
  }
  if (aq.transmissivityO1.known) {
    r += "  T from O1 for the same S  " + withError(aq.transmissivityO1, "m^2/s") + "\n";
  }
  // Each pair is an assumed S and the T found for it. An S for which no T was found keeps its line
  // with "none", so the list shows all values that were tried.
  for (const auto& [s, t] : aq.transmissivityForS) {
    r += "  S " + significant(s) + ": T  " +
         (t.known ? withError(t, "m^2/s") : std::string("none")) + "\n";
  }
}

// The models side by side: a table by rank, each model's parameters, and what the ranking says.
void reportModels(const ResponseResult& result, std::string& r) {
  if (result.models.empty()) return;
  // Counts the fitted waves only, since the others have no response for a model to be compared
  // with.
  std::size_t waves = 0;
  for (const WaveResponse& w : result.waves) waves += w.fitted ? 1 : 0;
  r += "\nModels, fitted to the responses at " + std::to_string(waves) +
       " waves together and ranked by AICc:\n";
  std::string model = "model";
  // resize both fills with spaces and cuts, so heading and names take exactly 21 characters and
  // the columns after them stay in line. A longer name is cut in this table but printed whole in
  // the list below it.
  model.resize(21, ' ');
  r += "  rank  " + model + padded("misfit", 10) + padded("k", 3) + padded("AICc", 12) +
       padded("delta", 10) + "  status\n";
  // Models appear in the order of result.models; nothing is sorted here. An unranked model shows
  // dashes for rank, misfit, AICc and delta, because those numbers mean nothing for it, but still
  // shows its parameter count and status.
  for (const ModelFit& m : result.models) {
    std::string name = m.name;
    name.resize(21, ' ');
    r += "  " + padded(m.ranked ? std::to_string(m.rank) : std::string("-"), 4) + "  " + name +
         padded(m.ranked ? significant(m.misfit) : std::string("-"), 10) +
         padded(std::to_string(m.parametersFitted), 3) +
         padded(m.ranked ? significant(m.aicc) : std::string("-"), 12) +
         padded(m.ranked ? significant(m.deltaAicc, 3) : std::string("-"), 10) + "  " + m.status +
         "\n";
  }
  // A second pass, because the parameters are too many and too varied for table columns. A model
  // without parameters gives the reason it has none on the same line.
  for (const ModelFit& m : result.models) {
    r += "  " + m.name + " (" + m.reference + "):";
    if (m.parameters.empty()) r += " " + m.whyNot;
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
      const FittedParameter& p = m.parameters[i];
      r += std::string(i == 0 ? " " : "; ") + p.name;
      // The data do not bear on it: its value is wherever the fit stopped on the plateau, and
      // its digits would follow the rounding of the responses.
      if (!p.fixed && !p.determined) {
        r += " not determined";
        continue;
      }
      r += " " + significant(p.value) + (p.unit.empty() ? "" : " " + p.unit);
      // The order of the tests matters. A held value is named as held before anything else; a
      // known one has an interval; what is left has passed the test for undetermined parameters
      // above and is a fit that ended at the edge of its range.
      if (p.fixed) {
        r += " (held)";
      } else if (p.known) {
        r += " (95 % " + significant(p.low) + " to " + significant(p.high) + ")";
      } else {
        r += " (at its bound)";
      }
    }
    r += "\n";
  }
  std::string summary = result.modelsSummary;
  // Turns the first letter into a capital because the summary opens a sentence here, while the
  // JSON gives it as stored. The arithmetic holds only for a lower-case ASCII letter, so the
  // summary has to begin with one. The check for empty text is needed because front() on an empty
  // string is undefined.
  if (!summary.empty()) summary.front() = static_cast<char>(summary.front() - 'a' + 'A');
  r += summary + " (models within 2 of each other's AICc cannot be told apart).\n";
}

// The statements, what was held fixed and how the errors were found.
void reportStatements(const ResponseOptions& o, const ResponseResult& result, std::string& r) {
  r += "\n";
  for (const std::string& s : result.statements) r += s + "\n";
  r += "Held fixed: the radii";
  // The list of what was held follows the options, by the convention that 0 means not given.
  // Thickness and Poisson's ratio are named only when S was not given, because a given S takes
  // precedence over them.
  if (o.storativity > 0.0) r += ", S";
  if (o.storativity == 0.0 && o.thickness > 0.0) {
    r += ", the thickness (" + significant(o.thickness) + " m) and Poisson's ratio (" +
         significant(o.poisson) + ")";
  }
  if (o.transmissivity > 0.0) r += ", T for the leaky model";
  r += "; their own errors are not in the intervals.\n";
  r += "Specific storage: Ss = (1 - 2 nu) / ((1 - nu) A), A the static head per unit compressive "
       "areal strain, for incompressible grains, an unchanged vertical stress and no flow "
       "during a tidal cycle.\n";
  r += "Errors: from the residual's power in each wave's band (the coloured errors of tidal "
       "analysis) and, for the regression's efficiency, from the residual's autocorrelation; "
       "carried to T, S and K'/b' by the Jacobian of the inversion on their logarithms; 95 % "
       "intervals are exp(ln x +- 1.96 se). The errors for white noise are in the JSON "
       "(std_error_white).\n";
}

// An empty vector gives [], which is valid JSON, so callers need no test of their own.
std::string jsonList(const std::vector<double>& values) {
  std::string j = "[";
  for (std::size_t i = 0; i < values.size(); ++i) j += (i == 0 ? "" : ", ") + shortest(values[i]);
  return j + "]";
}

// The lags: their count and step; chosen ones also with every candidate's hours and BIC.
std::string jsonLags(const ResponseResult& result) {
  // The same convention as in the report: a negative pressureLags means no lags, and count is the
  // last index plus one. An index of 0, the pressure at the same time only, is therefore a count
  // of 1 and not null.
  if (result.pressureLags < 0) return "null";
  std::string j = "{\"count\": " + std::to_string(result.pressureLags + 1) +
                  ", \"step_hours\": " + shortest(result.lagStepHours) +
                  ", \"chosen\": " + (result.lagsChosen ? "true" : "false");
  // candidate_hours and bic are lists to be read side by side, entry k of one belonging to entry k
  // of the other. They are left out for lags set beforehand, where no candidates were compared.
  if (result.lagsChosen) {
    j += ", \"max_hours\": " + shortest(result.lagMaxHours) +
         ", \"candidate_hours\": " + jsonList(result.lagHours) +
         ", \"bic\": " + jsonList(result.lagBic);
  }
  return j + "}";
}

// The models by rank, each with its parameters, misfit, AICc and fitted curve; and the summary.
std::string jsonModels(const ResponseResult& result) {
  const auto orNull = [](bool known, double v) {
    return known ? shortest(v) : std::string("null");
  };
  // Opens with a comma because this text continues the object that responseJson has begun; it also
  // ends without a line break, which the caller adds with the closing brace.
  std::string j = ",\n  \"models\": [";
  for (std::size_t i = 0; i < result.models.size(); ++i) {
    const ModelFit& m = result.models[i];
    j += (i == 0 ? "\n" : ",\n");
    j += "    {\"name\": " + jsonString(m.name) + ", \"reference\": " + jsonString(m.reference) +
         ", \"status\": " + jsonString(m.status);
    if (!m.whyNot.empty()) j += ", \"why_not\": " + jsonString(m.whyNot);
    j += ", \"parameters\": [";
    for (std::size_t k = 0; k < m.parameters.size(); ++k) {
      const FittedParameter& p = m.parameters[k];
      // Three cases follow from these two flags. A held parameter has a value but null errors; one
      // at its bound likewise, with fixed false; one the data do not settle has null for the value
      // too. Only a parameter that was fitted and is known has all four numbers.
      const bool interval = p.known && !p.fixed;
      // Where the data do not bear on a parameter, its value is only where the fit stopped;
      // at its bound, the bound.
      const bool determined = p.fixed || p.known || p.atBound;
      j += (k == 0 ? "" : ", ") + std::string("{\"name\": ") + jsonString(p.name) +
           ", \"unit\": " + jsonString(p.unit) + ", \"value\": " + orNull(determined, p.value) +
           ", \"std_error\": " + orNull(interval, p.stdError) +
           ", \"low95\": " + orNull(interval, p.low) + ", \"high95\": " + orNull(interval, p.high) +
           ", \"fixed\": " + (p.fixed ? "true" : "false") +
           ", \"fitted_to\": " + jsonString(p.fittedTo) + "}";
    }
    j += "], \"misfit\": " + orNull(m.ranked, m.misfit) +
         ", \"points\": " + std::to_string(m.points) +
         ", \"parameters_fitted\": " + std::to_string(m.parametersFitted) +
         ", \"aicc\": " + orNull(m.ranked, m.aicc) +
         ", \"delta_aicc\": " + orNull(m.ranked, m.deltaAicc) +
         ", \"rank\": " + (m.ranked ? std::to_string(m.rank) : std::string("null"));
    // Written only for a model that was also compared with barometric responses; for the others
    // the two fields are absent, not null.
    if (m.barometricPoints > 0) {
      j += ", \"barometric_misfit\": " + shortest(m.barometricMisfit) +
           ", \"barometric_points\": " + std::to_string(m.barometricPoints);
    }
    j += ", \"cannot_tell_apart\": [";
    for (std::size_t k = 0; k < m.cannotTellApart.size(); ++k) {
      j += (k == 0 ? "" : ", ") + jsonString(m.cannotTellApart[k]);
    }
    j += "], \"curve\": ";
    if (m.curveFrequencyCpd.empty()) {
      j += "null";
    } else {
      j += "{\"frequency_cpd\": " + jsonList(m.curveFrequencyCpd) +
           ", \"amplitude_m_per_nanostrain\": " + jsonList(m.curveAmplitude) +
           ", \"phase_deg\": " + jsonList(m.curvePhaseDeg) + "}";
    }
    j += "}";
  }
  // With no models the bracket closes at once, giving []; otherwise it goes on a line of its own
  // after the last entry.
  j += result.models.empty() ? "]" : "\n  ]";
  j += ",\n  \"models_summary\": " +
       (result.modelsSummary.empty() ? std::string("null") : jsonString(result.modelsSummary));
  return j;
}

// The barometric response function, its class and the admittance by band, after the other
// fields.
void jsonResponseFunctions(const ResponseResult& result, std::string& j) {
  const BarometricResponse& b = result.brf;
  j += "  \"brf\": ";
  if (b.known) {
    j += "{\"lags_hours\": " + jsonList(b.lagHours) +
         ", \"cumulative\": " + jsonList(b.cumulative) +
         ", \"std_error\": " + jsonList(b.stdError) +
         ", \"std_error_white\": " + jsonList(b.stdErrorWhite) +
         ", \"reach_hours\": " + shortest(b.reachHours) + "}";
  } else {
    j += "null";
  }
  j += ",\n  \"classification\": ";
  // An empty class name means the response was not classified. This is tested apart from b.known,
  // so the JSON can hold a null class beside a known response function.
  if (result.classification.name.empty()) {
    j += "null";
  } else {
    j += "{\"class\": " + jsonString(result.classification.name) + ", \"reasons\": [";
    const std::vector<std::string>& reasons = result.classification.reasons;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      j += (i == 0 ? "" : ", ") + jsonString(reasons[i]);
    }
    j += "]}";
  }
  j += ",\n  \"admittance\": [";
  for (std::size_t i = 0; i < result.admittance.size(); ++i) {
    const BandAdmittance& a = result.admittance[i];
    // The literal after the separator is made a std::string because two character pointers cannot
    // be added with +. The same is done for the steps and the model parameters.
    j += (i == 0 ? "\n    " : ",\n    ") + std::string("{\"band\": ") + jsonString(a.band) +
         ", \"waves\": [";
    for (std::size_t k = 0; k < a.waves.size(); ++k) {
      j += (k == 0 ? "" : ", ") + jsonString(a.waves[k]);
    }
    j += "], \"frequency_cpd\": " + jsonList(a.frequencyCpd) +
         ", \"amplitude_m_per_nanostrain\": " + jsonList(a.amplitude) +
         ", \"phase_deg\": " + jsonList(a.phaseDeg) + ", \"coherence\": " + jsonList(a.coherence) +
         "}";
  }
  // Ends with a line break, which responseJson takes off again before it appends the models. Keep
  // the two in step.
  j += result.admittance.empty() ? "]\n" : "\n  ]\n";
}

// The barometric response function over lag and its class, after the aquifer's values.
void reportBarometricResponse(const ResponseResult& result, std::string& r) {
  const BarometricResponse& b = result.brf;
  // Returning here also leaves out the class, which is printed as part of this section only.
  if (!b.known) return;
  r += "\nBarometric response function (the lag coefficients summed up to each lag, with the "
       "efficiency's sign):\n";
  r += "  lag h         B  std error\n";
  // lagHours sets the number of lines; cumulative and stdError are read at the same index without
  // a check and must be at least as long.
  for (std::size_t k = 0; k < b.lagHours.size(); ++k) {
    r += padded(significant(b.lagHours[k]), 7) + padded(significant(b.cumulative[k]), 10) +
         padded(significant(b.stdError[k]), 11) + "\n";
  }
  r += "Class: " + result.classification.name + "\n";
  for (const std::string& reason : result.classification.reasons) r += "  " + reason + "\n";
}

// The level's response to the strain band by band, with its coherence.
void reportAdmittance(const ResponseResult& result, std::string& r) {
  r += "\nEarth-tide admittance (coherence: the share of the level's power at the wave that the "
       "strain explains):\n";
  r += "Band         Wave  freq cpd  response m/nstrain  phase deg  coherence\n";
  for (const BandAdmittance& a : result.admittance) {
    // One line for each wave of a band. The frequency, amplitude, phase and coherence lists run
    // parallel to waves, so each needs an entry for every wave name.
    for (std::size_t k = 0; k < a.waves.size(); ++k) {
      std::string line = a.band;
      // The band fills 13 characters and wave plus frequency 14: M2 leaves a width of 12, so
      // 1.9323 gets six spaces before it. Both subtractions are unsigned, so a band name may have
      // at most 13 characters and a wave name at most 14.
      line += std::string(13 - a.band.size(), ' ') + a.waves[k];
      line += padded(fixed(a.frequencyCpd[k], 4), 14 - a.waves[k].size());
      line += padded(significant(a.amplitude[k]), 20);
      line += padded(significant(a.phaseDeg[k]), 11);
      line += padded(fixed(a.coherence[k], 3), 11);
      r += line + "\n";
    }
  }
}

}  // namespace

// Builds the text by passing one string through the section writers, each of which appends to it.
// The order of the calls is the order of the report, and the sections supply their own blank lines
// between them.
std::string responseReport(const ResponseSetting& setting, const ObservedRecord& record,
                           const ResponseResult& result) {
  std::string r;
  reportHead(setting, record, result, r);
  // Without a fit there are no waves, efficiencies or aquifer values to describe, so only the head
  // and the statements, which say what is the matter, are given.
  if (result.status == ResponseStatus::TooShort) {
    for (const std::string& s : result.statements) r += s + "\n";
    return r;
  }
  reportMethod(setting.options, result, r);
  reportWaves(result, r);
  reportEfficiencies(result, r);
  reportAquifer(setting.options, result, r);
  reportBarometricResponse(result, r);
  reportAdmittance(result, r);
  reportModels(result, r);
  reportStatements(setting.options, result, r);
  return r;
}

// Writes the object by hand, field by field, so every piece has to leave the commas right for the
// next one. Unlike the report it does not stop for a record that is too short: the same keys are
// written, with nulls and empty lists where there are no results, and status tells the two cases
// apart.
std::string responseJson(const ResponseSetting& setting, const ObservedRecord& record,
                         const ResponseResult& result) {
  const ResponseOptions& o = setting.options;
  std::string j = "{\n";
  j += "  \"observed\": " + jsonString(setting.observed) + ",\n";
  j += "  \"status\": " + jsonString(result.status == ResponseStatus::Done ? "done" : "too short") +
       ",\n";
  j += "  \"station\": {\"latitude\": " + shortest(o.station.latitude) +
       ", \"longitude\": " + shortest(o.station.longitude) +
       ", \"height\": " + shortest(o.station.height) + "},\n";
  j += "  \"well\": {\"casing_radius\": " + shortest(o.radii.casing) +
       ", \"screen_radius\": " + shortest(o.radii.screen) + "},\n";
  j += "  \"record\": {\"values\": " + std::to_string(result.rows) +
       ", \"fitted\": " + std::to_string(result.rowsFitted) +
       ", \"first\": " + jsonString(record.firstTime) +
       ", \"last\": " + jsonString(record.lastTime) +
       ", \"span_days\": " + shortest(result.spanDays) + "},\n";
  j += "  \"left_out\": {\"level\": " + std::to_string(record.leftOutLevel) +
       ", \"pressure\": " + std::to_string(record.leftOutPressure) +
       ", \"longest_gap_hours\": " + shortest(record.longestGapSeconds / 3600.0) + "},\n";
  j += "  \"drift\": {\"kind\": \"polynomial\", \"degree\": " + std::to_string(o.driftDegree) +
       "},\n";
  j += "  \"pressure_lags\": " + jsonLags(result) + ",\n";
  j +=
      "  \"pressure_constant\": " + std::string(result.pressureConstant ? "true" : "false") + ",\n";
  j += "  \"residual_std_m\": " + shortest(result.levelResidualStd) + ",\n";
  j += "  \"steps\": [";
  for (std::size_t k = 0; k < result.steps.size(); ++k) {
    const LevelStep& step = result.steps[k];
    // Rows are counted from 0 in the result and from 1 in the output, so a step stored at row 0 is
    // given as row 1.
    j += (k == 0 ? "" : ", ") + std::string("{\"time\": ") + jsonString(utcText(step.unixSeconds)) +
         ", \"row\": " + std::to_string(step.row + 1) + ", \"size_m\": " + jsonEstimate(step.size) +
         "}";
  }
  j += "],\n";
  j += "  \"spikes\": {\"runs\": " + std::to_string(result.spikeRuns) +
       ", \"values\": " + std::to_string(result.spikeRows) + "},\n";
  j += "  \"residual\": {\"lag1_autocorrelation\": " + shortest(result.residualLag1) +
       ", \"interval_hours\": " + shortest(result.recordIntervalHours) +
       ", \"diurnal_noise_ratio\": " + shortest(result.diurnalNoiseRatio) +
       ", \"semidiurnal_noise_ratio\": " + shortest(result.semidiurnalNoiseRatio) + "},\n";
  j += "  \"waves\": [";
  for (std::size_t i = 0; i < result.waves.size(); ++i) {
    const WaveResponse& w = result.waves[i];
    j += i == 0 ? "\n" : ",\n";
    j += "    {\"name\": " + jsonString(w.name) +
         ", \"speed_deg_per_hour\": " + shortest(w.speedDegPerHour) +
         ", \"fitted\": " + (w.fitted ? "true" : "false");
    // Exactly one of the two sets of fields is present, the numbers or why_not, and the fitted
    // flag before them tells a reader which to expect.
    if (w.fitted) {
      j += ", \"level_amplitude_m\": " + shortest(w.levelAmplitude) +
           ", \"strain_amplitude_nanostrain\": " + shortest(w.strainAmplitude) +
           ", \"amplitude_m_per_nanostrain\": " + jsonEstimate(w.amplitude) +
           ", \"phase_deg\": " + jsonEstimate(w.phase);
    } else {
      j += ", \"why_not\": " + jsonString(w.whyNot);
    }
    j += "}";
  }
  j += "\n  ],\n";
  j +=
      "  \"barometric_efficiency\": {\"regression\": " + jsonEstimate(result.efficiencyRegression) +
      ", \"s2\": " + jsonEstimate(result.efficiencyS2) +
      ", \"difference_z\": " + shortest(result.efficiencyDifferenceZ) + "},\n";
  const AquiferProperties& aq = result.aquifer;
  j += "  \"aquifer\": {\"model\": " + jsonString(aq.model) +
       ", \"transmissivity_m2_per_s\": " + jsonEstimate(aq.transmissivity) +
       ", \"storativity\": " + jsonEstimate(aq.storativity) +
       ", \"specific_storage_per_m\": " + jsonEstimate(aq.specificStorage) +
       ", \"vertical_conductance_per_s\": " + jsonEstimate(aq.conductance) +
       ", \"transmissivity_o1_m2_per_s\": " + jsonEstimate(aq.transmissivityO1) +
       ", \"transmissivity_above_m2_per_s\": " +
       (aq.transmissivityAbove > 0.0 ? shortest(aq.transmissivityAbove) : std::string("null")) +
       ", \"from_amplitude\": " + (aq.fromAmplitude ? "true" : "false") +
       ", \"poisson_ratio\": " + shortest(o.poisson) + ", \"transmissivity_for_s\": [";
  for (std::size_t i = 0; i < aq.transmissivityForS.size(); ++i) {
    j += (i == 0 ? "" : ", ");
    j += "{\"storativity\": " + shortest(aq.transmissivityForS[i].first) +
         ", \"transmissivity_m2_per_s\": " + jsonEstimate(aq.transmissivityForS[i].second) + "}";
  }
  j += "]},\n";
  // The level's fit whole: names, values, the covariance row by row.
  j += "  \"level_fit\": {\"t0\": " + jsonString(record.firstTime) + ", \"names\": [";
  for (std::size_t i = 0; i < result.parameterNames.size(); ++i) {
    j += (i == 0 ? "" : ", ") + jsonString(result.parameterNames[i]);
  }
  j += "], \"values\": [";
  for (std::size_t i = 0; i < result.parameters.size(); ++i) {
    j += (i == 0 ? "" : ", ") + shortest(result.parameters[i]);
  }
  j += "], \"covariance\": [";
  // The covariance is one flat vector of p times p numbers, row after row, in the order of the
  // parameters: with p = 3, row 1 and column 2 are at 1 * 3 + 2 = 5. The nested lists written here
  // restore the matrix.
  const std::size_t p = result.parameters.size();
  for (std::size_t i = 0; i < p; ++i) {
    j += i == 0 ? "[" : ", [";
    for (std::size_t k = 0; k < p; ++k) {
      j += (k == 0 ? "" : ", ") + shortest(result.covariance[i * p + k]);
    }
    j += "]";
  }
  j += "]},\n";
  j += "  \"statements\": [";
  for (std::size_t i = 0; i < result.statements.size(); ++i) {
    j += (i == 0 ? "\n    " : ",\n    ") + jsonString(result.statements[i]);
  }
  j += "\n  ],\n";
  jsonResponseFunctions(result, j);
  // Takes off the line break that ends the admittance list, so that the comma with which
  // jsonModels begins comes directly after the bracket.
  j.pop_back();
  j += jsonModels(result);
  j += "\n}\n";
  return j;
}

// Writes one line for each time of the record, whether it was fitted or not, so the file lines up
// with the input row by row. Six decimals of a metre are micrometres.
std::string responseCsv(const ObservedRecord& record, const ResponseResult& result) {
  std::string c = "time,level,tidal,pressure,drift,residual\n";
  for (std::size_t i = 0; i < record.unixSeconds.size(); ++i) {
    c += std::string(timeTextOf(record, i)) + "," + fixed(record.level[i], 6);
    // The order of the pointers has to match the column names in the heading, as nothing else ties
    // a column to its vector.
    for (const std::vector<double>* part :
         {&result.tidalPart, &result.pressurePart, &result.driftPart, &result.residual}) {
      c += ",";
      // A part that is shorter than the record, or not finite at this row, leaves its field empty.
      // The comma is written before the test, so each line keeps six fields; a row outside the fit
      // ends in four commas.
      if (i < part->size() && std::isfinite((*part)[i])) c += fixed((*part)[i], 6);
    }
    c += "\n";
  }
  return c;
}

// Returns the level without its tidal and pressure parts, one value for each level of the record,
// with NaN where either part is missing. Drift and steps stay in, as only these two parts are
// subtracted.
std::vector<double> correctedLevel(const ObservedRecord& record, const ResponseResult& result) {
  // The pressure's part is taken out about its mean over the fitted rows: its mean, the
  // efficiency times the mean air pressure (metres for an absolute pressure), belongs to the
  // level's datum, which the corrected level keeps.
  const std::size_t n = std::min(result.tidalPart.size(), result.pressurePart.size());
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(result.pressurePart[i])) {
      sum += result.pressurePart[i];
      ++count;
    }
  }
  // With no finite pressure part the sum is empty, and the test avoids 0 / 0.
  const double mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
  // Starting from NaN means that rows the loop skips or does not reach are marked as missing
  // rather than as a level of 0.
  std::vector<double> corrected(record.level.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < n && i < corrected.size(); ++i) {
    // Rows outside the fits (those before every lagged pressure) have no parts to take out.
    if (std::isfinite(result.tidalPart[i]) && std::isfinite(result.pressurePart[i])) {
      // For example, a level of 10.00 m with a tidal part of 0.02, a pressure part of -5.03 and a
      // mean of -5.00 gives 9.98 - (-0.03) = 10.01 m. Without the mean it would be 15.01 m, far
      // from the measured datum.
      corrected[i] = (record.level[i] - result.tidalPart[i]) - (result.pressurePart[i] - mean);
    }
  }
  return corrected;
}

std::string correctedCsv(const ObservedRecord& record, const ResponseResult& result) {
  const std::vector<double> corrected = correctedLevel(record, result);
  std::string c = "time,level,corrected\n";
  for (std::size_t i = 0; i < record.unixSeconds.size(); ++i) {
    // correctedLevel returns as many values as there are levels, so index i is valid in both. The
    // measured level is repeated beside the corrected one to let the two be compared without
    // joining files.
    c += std::string(timeTextOf(record, i)) + "," + fixed(record.level[i], 6) + "," +
         fixed(corrected[i], 6) + "\n";
  }
  return c;
}

}  // namespace tidegen
