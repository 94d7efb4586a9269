// The response functions of the analysis: the barometric response over lag with the class of its
// shape, and the earth-tide admittance band by band. Filled by the response analysis, read by its
// outputs and the tests.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tidegen {

struct WaveResponse;

// The barometric response function: B at each lag of the level's fit, the lag coefficients summed
// from lag 0 up to it, with the sign of the barometric efficiency (the level's fall per metre of
// water of pressure), so that B at the longest lag is the regression's efficiency.
struct BarometricResponse {
  bool known = false;  // false: the record has no pressure
  std::vector<double> lagHours;
  std::vector<double> cumulative;
  std::vector<double> stdError;       // from the residual's autocorrelation
  std::vector<double> stdErrorWhite;  // from its variance alone
  // B at its highest lag (the first of equal ones) less B at the longest: the lag coefficients
  // after the peak summed, and that sum's error as stdError's (0 when the peak is the longest lag).
  std::size_t peak = 0;
  double fallStdError = 0.0;
  double reachHours = 0.0;
};

// What the shape of B says of the aquifer: "confined", "well-bore storage or skin", "unconfined or
// semi-confined" or "undetermined", and why, with the numbers.
struct ResponseClassification {
  std::string name;
  std::vector<std::string> reasons;
};

// The level's response to the strain at the fitted waves of one tidal band.
struct BandAdmittance {
  std::string band;  // "diurnal", "semidiurnal"
  std::vector<std::string> waves;
  std::vector<double> frequencyCpd;
  std::vector<double> amplitude;  // m per nanostrain of compression
  std::vector<double> phaseDeg;   // negative when the level lags
  std::vector<double> coherence;
};

// The class of a barometric response function from its lags (hours, increasing), B, B's
// standard errors and the standard error of B's fall from its peak to the longest lag
// (BarometricResponse::fallStdError). Confined: B at the first lag at least 0.8 of B at the
// longest and within 2 standard errors of it; well-bore storage or skin: B from below half of B
// at the longest rising over the lags (no lag more than 2 of its standard errors below a B before
// it); unconfined or semi-confined: B peaking and falling to the longest lag by more than 2
// standard errors of that fall; none of them when B at the longest lag is within 2 standard
// errors of 0. B at one lag only is confined when the reach was chosen (by BIC) over longer ones
// up to reachTriedHours, the lags past it adding nothing; with the reach given (reachTriedHours
// 0) its shape is not seen.
ResponseClassification classifyBarometricResponse(std::span<const double> lagHours,
                                                  std::span<const double> cumulative,
                                                  std::span<const double> stdError,
                                                  double fallStdError, double reachTriedHours);

// The coherence of the level with the strain at a wave: 1 - G_nn / G_yy, the share of the level's
// power at the wave that the strain explains (Bendat and Piersol, 2010, Random Data, 4th ed.,
// Wiley, section 6.1.4: a linear system with noise at its output alone; the strain is computed,
// free of noise). G_nn / G_yy is estimated by the response's variance (the trace of the coloured
// covariance of its real and imaginary parts) over its squared modulus, as the fit's noise adds
// that variance to the squared modulus on average; 0 where the noise outweighs the wave.
double waveCoherence(const WaveResponse& wave);

// The admittance of the diurnal waves (O1, K1) and of the semidiurnal ones (N2, M2, S2) that
// were fitted, in that order.
std::vector<BandAdmittance> bandAdmittance(const std::vector<WaveResponse>& waves);

}  // namespace tidegen
