// The class of the barometric response function's shape, and the admittance band by band.
#include "tidegen/response/response_functions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "format/report_numbers.h"
#include "tidegen/response/response_analysis.h"

namespace tidegen {

namespace {

std::string number(double value) {
  return rec::reportNumber(value, 3);
}

std::string atLag(double value, double hours) {
  return number(value) + " at " + number(hours) + " h";
}

}  // namespace

ResponseClassification classifyBarometricResponse(std::span<const double> lagHours,
                                                  std::span<const double> cumulative,
                                                  std::span<const double> stdError,
                                                  double fallStdError, double reachTriedHours) {
  ResponseClassification c;
  c.name = "undetermined";
  const std::size_t n = cumulative.size();
  if (n == 0) {
    c.reasons.emplace_back("the record has no pressure");
    return c;
  }
  const double first = cumulative.front();
  const double last = cumulative.back();
  const double firstHours = lagHours.front();
  const double lastHours = lagHours.back();
  const double lastError = stdError.back();
  if (!(last > 2.0 * lastError)) {
    c.reasons.push_back("B at the longest lag (" + atLag(last, lastHours) +
                        ") is within 2 standard errors (" + number(2.0 * lastError) +
                        ") of 0: the level hardly responds to the pressure");
    return c;
  }
  if (n == 1) {
    if (reachTriedHours > lastHours) {
      c.name = "confined";
      c.reasons.push_back("B at the first lag (" + atLag(first, firstHours) +
                          ") is the whole response: BIC took no lag past it of those up to " +
                          number(reachTriedHours) + " h");
    } else {
      c.reasons.push_back("B is known at one lag only (" + atLag(first, firstHours) +
                          "): its shape over lag cannot be seen");
    }
    return c;
  }
  // Confined: the whole response at once, B flat at the efficiency from the first lag.
  const double ratio = first / last;
  const double apart = std::abs(first - last);
  const double twoErrors = 2.0 * std::max(stdError.front(), lastError);
  const std::string firstText = "B at the first lag (" + atLag(first, firstHours) + ") is " +
                                number(ratio) + " of B at the longest (" + atLag(last, lastHours) +
                                ")";
  if (ratio >= 0.8 && apart < twoErrors) {
    c.name = "confined";
    c.reasons.push_back(firstText + ", within 2 standard errors (" + number(twoErrors) + ")");
    return c;
  }
  // Well-bore storage or skin: the casing fills through the aquifer, so B rises over hours.
  std::size_t dip = n;  // the first lag more than 2 standard errors below a B before it
  double highest = first;
  for (std::size_t k = 1; k < n && dip == n; ++k) {
    if (cumulative[k] < highest - 2.0 * stdError[k]) dip = k;
    highest = std::max(highest, cumulative[k]);
  }
  if (first < 0.5 * last && dip == n) {
    c.name = "well-bore storage or skin";
    c.reasons.push_back(firstText + ", below half of it");
    c.reasons.push_back(
        "B rises over the lags: none falls more than 2 of its standard errors "
        "below a B before it");
    return c;
  }
  // Unconfined or semi-confined: the air reaches the water table through the unsaturated zone
  // (or the aquifer drains), so the response fades after its peak. The fall is weighed against
  // its own error, that of the lag coefficients after the peak summed: B at the longest lag can
  // be known far better than the lags between, and a red residual makes B wander over them.
  const auto peakAt = static_cast<std::size_t>(
      std::max_element(cumulative.begin(), cumulative.end()) - cumulative.begin());
  const double peak = cumulative[peakAt];
  const double fall = peak - last;
  const std::string fallText = "B peaks at " + atLag(peak, lagHours[peakAt]) + " and falls by " +
                               number(fall) + " to the longest lag";
  if (fall > 2.0 * fallStdError) {
    c.name = "unconfined or semi-confined";
    c.reasons.push_back(fallText + ", more than 2 standard errors (" + number(2.0 * fallStdError) +
                        ")");
    return c;
  }
  c.reasons.push_back("not confined: " + firstText +
                      (ratio >= 0.8
                           ? ", more than 2 standard errors (" + number(twoErrors) + ") apart"
                           : ", below 0.8 of it"));
  c.reasons.push_back("not well-bore storage or skin: " +
                      (first >= 0.5 * last
                           ? std::string("B at the first lag is not below half of B at the longest")
                           : "B falls to " + atLag(cumulative[dip], lagHours[dip]) +
                                 ", more than 2 standard errors (" + number(2.0 * stdError[dip]) +
                                 ") below a B before it"));
  c.reasons.push_back("not unconfined or semi-confined: " +
                      (peakAt == n - 1 ? std::string("B is highest at the longest lag")
                                       : fallText + ", within 2 standard errors (" +
                                             number(2.0 * fallStdError) + ")"));
  return c;
}

double waveCoherence(const WaveResponse& wave) {
  const double power = std::norm(wave.response);
  if (!(power > 0.0)) return 0.0;
  const double noise = wave.covariance[0][0] + wave.covariance[1][1];
  return std::max(0.0, 1.0 - noise / power);
}

std::vector<BandAdmittance> bandAdmittance(const std::vector<WaveResponse>& waves) {
  std::vector<BandAdmittance> bands(2);
  bands[0].band = "diurnal";
  bands[1].band = "semidiurnal";
  for (const WaveResponse& w : waves) {
    if (!w.fitted) continue;
    // Diurnal waves turn about 15 degrees an hour, semidiurnal ones about 30.
    BandAdmittance& b = bands[w.speedDegPerHour < 22.5 ? 0 : 1];
    b.waves.push_back(w.name);
    b.frequencyCpd.push_back(w.speedDegPerHour * 24.0 / 360.0);
    b.amplitude.push_back(w.amplitude.value);
    b.phaseDeg.push_back(w.phase.value);
    b.coherence.push_back(waveCoherence(w));
  }
  return bands;
}

}  // namespace tidegen
