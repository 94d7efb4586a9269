// The fit's report, JSON, CSV and fitted deck.

#include "kaven/fit/fit_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "format/report_numbers.h"

namespace kaven {
namespace {

// The JSON's numbers: a number that is not finite is null.
std::string shortest(double v) {
  return rec::jsonNumber(v);
}

// The report's numbers: a number that is not finite prints as "-", as one not determined does.
std::string number(double v) {
  if (!std::isfinite(v)) return "-";
  return rec::significantDigits(v, 6);
}

// `format` must hold a single conversion for a double, such as "%.3f". The text is bounded by the
// buffer: anything beyond 63 characters is cut, not written past the end.
std::string printed(const char* format, double v) {
  if (!std::isfinite(v)) return "-";
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Where plain char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass the test for a
    // control character; as unsigned it is 195.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      // Backslash, u, four hex digits and the terminator take 7 bytes.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

// Writes the shortest digits that read back as the same double, with a capital E and always a
// point or an exponent: 5 gives 5.0, 0.25 stays 0.25, 1e+20 gives 1E+20.
std::string deckNumber(double v) {
  // The shortest form of a double takes at most 24 characters, so to_chars has room and its error
  // code is not looked at.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  if (s.find_first_of(".E") == std::string::npos) s += ".0";
  return s;
}

// Builds the whole report in one string. Sections that hang on an option (noise, robust scale,
// profiles) are switched by the result's own fields, so a caller passes no settings. The
// correlation matrix must be in the order of `estimates`, whose names label its rows and columns.
std::string fitReportText(const FitResult& r, std::string_view deck, std::string_view observed) {
  std::string out;
  out += "kaven fit of " + std::string(deck) + " to " + std::string(observed) + "\n\n";
  // `used` has an entry for every row, warm-up included, so its false entries are the rows that
  // were read but not fitted.
  const int skipped = static_cast<int>(std::count(r.used.begin(), r.used.end(), false));
  out += "Observations fitted: " + std::to_string(r.observations);
  if (skipped > 0) out += " (" + std::to_string(skipped) + " more before the warm-up, not fitted)";
  // Rows the reader left out for a missing head (an empty cell, NaN, --missing ...).
  if (r.leftOutHeads > 0) {
    out += "\n" + std::to_string(r.leftOutHeads) +
           (r.leftOutHeads == 1 ? " row without a head was" : " rows without a head were") +
           " left out, the longest gap " + shortest(r.leftOutLongestGap) + " (deck time units)";
  }
  out += "\nFree values: " + std::to_string(r.estimates.size()) +
         "; degrees of freedom: " + std::to_string(r.degreesOfFreedom) + "\n";
  out += std::string("Solver: ") +
         (r.solverConverged ? "converged" : "stopped without converging") + " after " +
         plural(r.iterations, "iteration") + ": " + r.solverReason + "\n";
  // `starts` counts the deck's own start, so 8 starts read as the deck's values and 7 spread ones.
  // With a single start, whether the deck's is among those that reached the lowest cost goes
  // unsaid.
  out += "Starts: " + std::to_string(r.starts) +
         (r.starts == 1 ? " (the deck's values)"
                        : " (the deck's values and " + std::to_string(r.starts - 1) +
                              " spread over 0.01 to 100 times them)") +
         "; " + std::to_string(r.startsReached) + " reached the lowest cost" +
         (r.starts == 1        ? ""
          : r.deckStartReached ? ", the deck's among them"
                               : ", the deck's not among them") +
         "\n";
  // A tau above zero is what marks AR(1) noise, here and in the JSON. `residualLag1` belongs to
  // the raw residuals, while `lag1`, printed further down, is then that of the innovations.
  if (r.tau > 0.0) {
    out += "Noise: AR(1), tau " + number(r.tau) + " (deck time units): phi " + number(r.phi) +
           " at the median interval " + number(r.medianInterval) +
           " between a well's rows; the residual statistics below are the innovations' (the "
           "residuals' lag-1 autocorrelation: " +
           printed("%.3f", r.residualLag1) + ")\n";
  }
  if (r.robustScale > 0.0) {
    out += "Robust scale: " + number(r.robustScale) +
           " head units, the sigma of every row (1.4826 times the median absolute deviation of a "
           "first plain fit's residuals)\n";
  }
  // Separate from the solver line above: the solver can have converged while the fit's status is
  // something else, and then both are printed.
  if (r.status != FitStatus::Converged) {
    out += std::string("Status: ") + fitStatusText(r.status) + ": " + r.reason + "\n";
  }
  out += "\n";

  // One buffer serves every table row, so each row must be appended to `out` before the next is
  // formatted. The widths 8 and 14 are repeated in the rows below and must change together with
  // the heading.
  char line[256];
  std::snprintf(line, sizeof line, "%-8s %14s %14s %14s   %s\n", "value", "start", "estimate",
                "std. error", "95 % interval");
  out += line;
  for (const FitEstimate& e : r.estimates) {
    // An estimate that is not known still shows its start and value; only its error and interval
    // are withheld.
    if (e.known) {
      std::snprintf(line, sizeof line, "%-8s %14s %14s %14s   %s to %s\n", e.name.c_str(),
                    number(e.start).c_str(), number(e.value).c_str(), number(e.stdError).c_str(),
                    number(e.low).c_str(), number(e.high).c_str());
    } else {
      std::snprintf(line, sizeof line, "%-8s %14s %14s %14s   not determined\n", e.name.c_str(),
                    number(e.start).c_str(), number(e.value).c_str(), "-");
    }
    out += line;
  }
  // These names have no entry of their own to print from, so dashes fill their columns.
  for (const std::string& name : r.notDetermined) {
    std::snprintf(line, sizeof line, "%-8s %14s %14s %14s   not determined (only AK/AS enters)\n",
                  name.c_str(), "-", "-", "-");
    out += line;
  }
  out +=
      "\nThe intervals are exp(ln estimate +/- t s) for the positive values (their logarithms "
      "are estimated), the estimate +/- t s for HINIT; t is Student's for the degrees of "
      "freedom.\n";

  // One profiled estimate is enough for the section; the loop then passes over those that were
  // not. A bound that is not finite prints as "-", which the heading explains.
  if (std::any_of(r.estimates.begin(), r.estimates.end(),
                  [](const FitEstimate& e) { return e.profiled; })) {
    out +=
        "\nProfile-likelihood 95 % intervals (the cost re-minimised over the other values "
        "along each; " +
        printed("%.2f", r.profileSeconds) + " s; - where the search range ends first)\n";
    for (const FitEstimate& e : r.estimates) {
      if (!e.profiled) continue;
      std::snprintf(line, sizeof line, "%-8s %s to %s\n", e.name.c_str(),
                    number(e.profileLow).c_str(), number(e.profileHigh).c_str());
      out += line;
    }
  }

  // A single estimate correlates only with itself, so the matrix is left out.
  if (r.estimates.size() > 1) {
    out += "\nCorrelations of the estimates\n";
    // An empty cell as wide as the row names, so that the headings stand over their columns; each
    // further column takes a blank and 8 characters.
    std::snprintf(line, sizeof line, "%-8s", "");
    out += line;
    for (const FitEstimate& e : r.estimates) {
      std::snprintf(line, sizeof line, " %8s", e.name.c_str());
      out += line;
    }
    out += "\n";
    for (std::size_t a = 0; a < r.estimates.size(); ++a) {
      std::snprintf(line, sizeof line, "%-8s", r.estimates[a].name.c_str());
      out += line;
      for (std::size_t b = 0; b < r.estimates.size(); ++b) {
        // The flag is tested first, so the matrix is not indexed when there is no covariance.
        if (r.covarianceAvailable && std::isfinite(r.correlation[a][b])) {
          std::snprintf(line, sizeof line, " %8.3f", r.correlation[a][b]);
        } else {
          std::snprintf(line, sizeof line, " %8s", "-");
        }
        out += line;
      }
      out += "\n";
    }
  }

  out += "\nResidual RMS (observed - fitted, over sigma): " + printed("%.6g", r.residualRms) + "\n";
  out += "Residual variance (per degree of freedom): " + printed("%.6g", r.residualVariance) + "\n";
  if (r.huberScale > 0.0) {
    // Under the loss the errors are not the residual variance's: the spikes it clips would
    // widen them.
    out += "Covariance scale (Huber's, of an M-estimate): " + printed("%.6g", r.covarianceScale) +
           "\n";
  }
  out += "Lag-1 autocorrelation of the residuals: " + printed("%.3f", r.lag1) + "\n";
  if (!r.flags.empty()) {
    out += "\nWhat the data do not determine, and warnings\n";
    for (const std::string& f : r.flags) out += "- " + f + "\n";
  }
  return out;
}

// Written by hand, so each piece before the last must end in a comma. Keys that depend on the fit
// (tau and its companions, left_out, covariance_scale) are absent when they do not apply, whereas
// robust_scale stays and is null.
std::string fitReportJson(const FitResult& r, std::string_view deck, std::string_view observed) {
  std::string o = "{\n";
  o += "  \"deck\": " + jsonString(deck) + ",\n";
  o += "  \"observed\": " + jsonString(observed) + ",\n";
  // The std::string is needed: a literal and the conditional's pointer cannot be added.
  o += std::string("  \"converged\": ") + (r.converged ? "true" : "false") + ",\n";
  o += std::string("  \"status\": ") + jsonString(fitStatusText(r.status)) + ",\n";
  o += "  \"reason\": " + jsonString(r.reason) + ",\n";
  o += "  \"solver_reason\": " + jsonString(r.solverReason) + ",\n";
  o += "  \"iterations\": " + std::to_string(r.iterations) + ",\n";
  o += std::string("  \"noise\": ") + (r.tau > 0.0 ? "\"ar1\"" : "\"white\"") + ",\n";
  if (r.tau > 0.0) {
    o += "  \"tau\": " + shortest(r.tau) + ",\n  \"phi\": " + shortest(r.phi) +
         ",\n  \"median_interval\": " + shortest(r.medianInterval) +
         ",\n  \"residual_lag1\": " + shortest(r.residualLag1) + ",\n";
  }
  o += "  \"robust_scale\": " + (r.robustScale > 0.0 ? shortest(r.robustScale) : "null") + ",\n";
  o += "  \"profile_seconds\": " + shortest(r.profileSeconds) + ",\n";
  o += "  \"starts\": " + std::to_string(r.starts) + ",\n";
  o += "  \"starts_reached\": " + std::to_string(r.startsReached) + ",\n";
  o += std::string("  \"deck_start_reached\": ") + (r.deckStartReached ? "true" : "false") + ",\n";
  o += "  \"observations\": " + std::to_string(r.observations) + ",\n";
  if (r.leftOutHeads > 0) {
    o += "  \"left_out\": {\"head\": " + std::to_string(r.leftOutHeads) +
         ", \"longest_gap\": " + shortest(r.leftOutLongestGap) + "},\n";
  }
  o += "  \"degrees_of_freedom\": " + std::to_string(r.degreesOfFreedom) + ",\n";
  o += "  \"residual_rms\": " + shortest(r.residualRms) + ",\n";
  o += "  \"residual_variance\": " + shortest(r.residualVariance) + ",\n";
  if (r.huberScale > 0.0) o += "  \"covariance_scale\": " + shortest(r.covarianceScale) + ",\n";
  o += "  \"lag1_autocorrelation\": " + shortest(r.lag1) + ",\n";
  o += "  \"estimates\": [";
  for (std::size_t c = 0; c < r.estimates.size(); ++c) {
    const FitEstimate& e = r.estimates[c];
    // The error and the 95 % bounds are null unless the estimate is known. The profile bounds
    // depend on `profiled` alone, and are also null when a profiled bound is not finite.
    o += std::string(c == 0 ? "\n" : ",\n") + "    {\"name\": " + jsonString(e.name) +
         ", \"logarithmic\": " + (e.logarithmic ? "true" : "false") +
         ", \"start\": " + shortest(e.start) + ", \"estimate\": " + shortest(e.value) +
         ", \"standard_error\": " + (e.known ? shortest(e.stdError) : "null") +
         ", \"lower95\": " + (e.known ? shortest(e.low) : "null") +
         ", \"upper95\": " + (e.known ? shortest(e.high) : "null") +
         ", \"profile_lower95\": " + (e.profiled ? shortest(e.profileLow) : "null") +
         ", \"profile_upper95\": " + (e.profiled ? shortest(e.profileHigh) : "null") + "}";
  }
  o += "\n  ],\n  \"not_determined\": [";
  for (std::size_t n = 0; n < r.notDetermined.size(); ++n) {
    o += (n == 0 ? "" : ", ") + jsonString(r.notDetermined[n]);
  }
  o += "],\n";
  // Writes a matrix as nested rows, [[a, b], [c, d]]. Without a covariance the shape stays and
  // each entry is null; an empty matrix gives []. It ends in a comma, so another key must follow.
  auto matrix = [&](const char* name, const std::vector<std::vector<double>>& m) {
    o += std::string("  \"") + name + "\": [";
    for (std::size_t a = 0; a < m.size(); ++a) {
      o += a == 0 ? "[" : ", [";
      for (std::size_t b = 0; b < m[a].size(); ++b) {
        o += (b == 0 ? "" : ", ") + (r.covarianceAvailable ? shortest(m[a][b]) : "null");
      }
      o += "]";
    }
    o += "],\n";
  };
  // The covariance is that of the coordinates: the logarithms, and HINIT itself.
  matrix("covariance", r.covariance);
  matrix("correlation", r.correlation);
  o += "  \"flags\": [";
  for (std::size_t n = 0; n < r.flags.size(); ++n) {
    o += std::string(n == 0 ? "\n    " : ",\n    ") + jsonString(r.flags[n]);
  }
  o += r.flags.empty() ? "],\n" : "\n  ],\n";
  // The same eight values that fittedDeck can write, listed whether or not they were free.
  o += "  \"deck_values\": {\"AK\": " + shortest(r.AK) + ", \"AS\": " + shortest(r.AS) +
       ", \"XAA\": " + shortest(r.XAA) + ", \"AKT\": " + shortest(r.AKT) +
       ", \"ABT\": " + shortest(r.ABT) + ", \"AST\": " + shortest(r.AST) +
       ", \"ASYT\": " + shortest(r.ASYT) + ", \"HINIT\": " + shortest(r.HINIT) + "},\n";
  // `value` turns a row's index into JSON text. Each column runs over all of `rows`, so one index
  // means the same observation throughout, and `fitted` and `used` must be as long as `rows`.
  // `last` leaves out the comma.
  auto column = [&](const char* name, auto value, bool last) {
    o += std::string("    \"") + name + "\": [";
    for (std::size_t i = 0; i < r.rows.size(); ++i) o += (i == 0 ? "" : ", ") + value(i);
    o += last ? "]\n" : "],\n";
  };
  o += "  \"rows\": {\n";
  column(
      "time", [&](std::size_t i) { return shortest(r.rows[i].time); }, false);
  column(
      "x", [&](std::size_t i) { return shortest(r.rows[i].x); }, false);
  column(
      "observed", [&](std::size_t i) { return shortest(r.rows[i].head); }, false);
  column(
      "sigma", [&](std::size_t i) { return shortest(r.rows[i].sigma); }, false);
  column(
      "fitted", [&](std::size_t i) { return shortest(r.fitted[i]); }, false);
  // Tells which rows were fitted, as the columns hold the warm-up rows too. It returns a
  // std::string because `column` adds it to a literal.
  column(
      "used", [&](std::size_t i) { return std::string(r.used[i] ? "true" : "false"); }, true);
  o += "  }\n}\n";
  return o;
}

// Only the fitted rows are written, unlike the JSON's columns. The residual is observed less
// fitted in head units, not divided by sigma as in the report's RMS.
std::string fitCsv(const FitResult& r) {
  std::string o = "time,x,observed,fitted,residual\n";
  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    if (!r.used[i]) continue;
    o += shortest(r.rows[i].time) + "," + shortest(r.rows[i].x) + "," + shortest(r.rows[i].head) +
         "," + shortest(r.fitted[i]) + "," + shortest(r.rows[i].head - r.fitted[i]) + "\n";
  }
  return o;
}

// Copies the deck line by line and rewrites only lines that hold a free value; the rest keep their
// bytes and line endings. Values are found by line number and position, so the deck must have the
// layout of the table below. A fit that did not converge still has its values written, with the
// second line replaced to say so.
std::string fittedDeck(std::string_view deckText, const FitResult& r, const FitSettings& settings) {
  // The deck lines (from 1) that hold values a fit may move, how many values each supplies, and
  // which of them change: name, line, position.
  struct Slot {
    const char* name;
    int line;
    int position;
    double value;
  };
  const Slot slots[] = {{"XAA", 5, 2, r.XAA},   {"AK", 6, 0, r.AK},      {"AS", 6, 1, r.AS},
                        {"AKT", 7, 0, r.AKT},   {"AST", 7, 1, r.AST},    {"ABT", 7, 2, r.ABT},
                        {"ASYT", 7, 3, r.ASYT}, {"HINIT", 8, 1, r.HINIT}};
  // Indexed by line number, entry 0 being unused. It is read only for lines named in `slots`, so a
  // deck of more than 8 lines does not run past its end.
  constexpr int VALUES_ON_LINE[] = {0, 0, 0, 3, 3, 4, 3, 4, 3};
  auto isFree = [&](const std::string& name) {
    return std::find(settings.free.begin(), settings.free.end(), name) != settings.free.end();
  };
  std::string out;
  int lineNumber = 0;
  while (!deckText.empty()) {
    // The last line may lack a newline: `nl` is then npos, the substr takes all that remains and
    // nothing is added to it.
    const std::size_t nl = deckText.find('\n');
    std::string_view line = deckText.substr(0, nl);
    std::string_view ending = nl == std::string_view::npos ? "" : "\n";
    // The carriage return is taken off so that it does not stick to the last value or note, and
    // goes back with the ending.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      ending = nl == std::string_view::npos ? "\r" : "\r\n";
    }
    deckText.remove_prefix(nl == std::string_view::npos ? deckText.size() : nl + 1);
    ++lineNumber;
    if (lineNumber == 2 && !r.converged) {
      // The second title line says that the values are not an estimate to trust.
      std::string title = "kaven fit: not converged: " + r.reason;
      if (title.size() > 70) title.resize(70);
      out += title + std::string(ending);
      continue;
    }
    std::vector<const Slot*> changes;
    for (const Slot& s : slots) {
      // AK moves with AK/AS too: AS stays.
      if (s.line == lineNumber && isFree(s.name) &&
          !(std::string(s.name) == "AS" && r.notDetermined.size() == 2)) {
        changes.push_back(&s);
      }
    }
    if (changes.empty()) {
      out += std::string(line) + std::string(ending);
      continue;
    }
    // The values the reader takes: the first VALUES_ON_LINE fields split at blanks and commas.
    std::vector<std::string> values;
    std::size_t at = 0;
    const int wanted = VALUES_ON_LINE[lineNumber];
    // A run of separators counts as one, so "1, ,2" gives two values, not three. The scan stops
    // right after the last wanted value, leaving `at` where the notes begin.
    while (static_cast<int>(values.size()) < wanted && at < line.size()) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == ',')) ++at;
      const std::size_t startAt = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != ',') ++at;
      if (at > startAt) values.emplace_back(line.substr(startAt, at - startAt));
    }
    // Keeps every slot's position within range when the line has fewer fields.
    values.resize(static_cast<std::size_t>(wanted));
    std::string notes(line.substr(std::min(at, line.size())));
    // Only the free values are reformatted; their neighbours keep the digits they were read with.
    for (const Slot* s : changes)
      values[static_cast<std::size_t>(s->position)] = deckNumber(s->value);
    std::string text;
    for (std::size_t v = 0; v < values.size(); ++v) text += (v == 0 ? "" : "  ") + values[v];
    // The notes keep their place after the values where the line still fits 80 columns.
    const std::size_t firstNote = notes.find_first_not_of(" \t,");
    if (firstNote != std::string::npos) {
      const std::string note = notes.substr(firstNote);
      std::string candidate = text;
      // Notes start at offset 30, or two blanks after longer values: 20 characters of values give
      // 30, 35 give 37.
      const std::size_t column = std::max<std::size_t>(text.size() + 2, 30);
      candidate.resize(column, ' ');
      candidate += note;
      // From offset 30 a note of 50 characters just fits; with 51 the line is written with its
      // values alone.
      if (candidate.size() <= 80) text = candidate;
    }
    out += text + std::string(ending);
  }
  return out;
}

}  // namespace kaven
