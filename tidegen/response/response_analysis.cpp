// The response analysis. The level is fitted twice on the same rows: with the lagged pressure
// (the regression that gives the waves' responses and the barometric efficiency) and without it
// (for the frequency-domain efficiency at S2), beside the fits of the strain and the pressure on
// the waves and the drift alone.
#include "tidegen/response/response_analysis.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "format/report_numbers.h"
#include "tidegen/response/barometric_response.h"
#include "tidegen/response/coloured_error.h"
#include "tidegen/response/response_fit.h"
#include "tidegen/response/response_inversion.h"
#include "tidegen/response/response_model_ranking.h"
#include "tidegen/response/robust_statistics.h"
#include "tidegen/response/wave_phases.h"

namespace tidegen {

namespace {

using Complex = std::complex<double>;

constexpr double Z95 = 1.959963984540054;  // the two-sided 95 % point of the normal distribution
constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;
constexpr std::size_t O1 = 0, K1 = 1, N2 = 2, M2 = 3, S2 = 4;
constexpr std::int32_t MAX_LAGS = 48;  // lag columns past lag 0
constexpr std::size_t MIN_ROWS = 24;   // rows the fits need at least
// The level's columns of the rest of the tide, after the drift's: the rest of the strain and of
// its rate, of the semidiurnal species and of its quadrature, and of the diurnal species'
// quadrature.
constexpr Eigen::Index REST_COLUMNS = 5;

double omegaOf(std::size_t wave) {
  return waveSpeed(RESPONSE_WAVES[wave]) * std::numbers::pi / 180.0 / 3600.0;  // rad/s
}

std::string number(double value, int digits) {
  return rec::reportNumber(value, digits);
}

// An estimate with its standard error and the normal 95 % interval about it.
Estimate symmetricEstimate(double value, double stdError) {
  return {true, value, stdError, value - Z95 * stdError, value + Z95 * stdError};
}

// The white standard error of an estimate whose coloured variance is `scale` times the white one.
Estimate withWhiteError(Estimate e, double scale) {
  if (e.known) e.stdErrorWhite = scale > 0.0 ? e.stdError / std::sqrt(scale) : e.stdError;
  return e;
}

// An estimate of a positive quantity from its logarithm's value and standard error.
Estimate logEstimate(double logValue, double logError) {
  Estimate e;
  e.known = std::isfinite(logValue) && std::isfinite(logError);
  if (!e.known) return e;
  e.value = std::exp(logValue);
  e.stdError = e.value * logError;
  e.low = std::exp(logValue - Z95 * logError);
  e.high = std::exp(logValue + Z95 * logError);
  return e;
}

// The variance of white noise that would give the residual's power in a band of speeds (degrees
// an hour; the fitted waves and the lines `others` left out): with A, B the residual's cosine and
// sine sums times 2/n at a speed, white noise of variance v gives A^2 + B^2 of 4 v / n on average.
// A residual that wanders (the air pressure's) holds far less in the tidal bands than its
// variance says; a red one (a logger's drift, rain) more or less, by the band.
//
// Across the band a red residual's power falls with speed (an AR(1) residual of 0.9 an hour holds
// about twice the power at 12 degrees an hour as at 18), so the band's mean understates the noise
// at the band's slow end. For each speed in `at` the variance there is also given in `atSpeeds`:
// the band's mean times exp(b (speed - mean speed)), b the least-squares slope of the sums' log
// power over speed, scaled so that the band's speeds average to the band's mean. The log of a
// periodogram ordinate has a constant offset from the log of its expectation and the same
// variance at every speed (its ordinates are chi-square with two degrees of freedom: Bendat and
// Piersol, Random Data, 4th ed., 2010, ch. 8), so the slope is unbiased and taken from the same
// sums at no further cost. With fewer than 32 speeds of power above 0 every speed is given the
// band's mean.
double bandNoiseVariance(const Eigen::Ref<const Eigen::VectorXd>& residual,
                         std::span<const double> hours, double low, double high,
                         const std::vector<double>& fittedSpeeds,
                         std::initializer_list<double> others, std::span<const double> at = {},
                         std::span<double> atSpeeds = {}) {
  const double spanHours = hours.back() - hours.front();
  // At the record's frequency spacing, but 64 speeds at most (128 degrees of freedom, the
  // variance to about 12 %): a year's spacing would be 180 sums over every row.
  const double step = std::max(360.0 / spanHours, (high - low) / 64.0);
  const auto n = static_cast<double>(residual.size());
  std::vector<double> omegas;
  for (double speed = low; speed <= high; speed += step) {
    bool near = false;
    for (const double other : others) near = near || std::abs(speed - other) < step;
    for (const double fitted : fittedSpeeds) near = near || std::abs(speed - fitted) < step;
    if (!near) omegas.push_back(speed * std::numbers::pi / 180.0);
  }
  // Every speed's sums in one pass over the rows, the passes shared by two threads: more threads
  // cost more to start on a busy machine than their share of a band's few passes saves.
  constexpr std::int32_t BAND_WORKERS = 2;
  std::vector<double> cosineSum(omegas.size()), sineSum(omegas.size());
  cosineSineSums(
      hours.first(static_cast<std::size_t>(residual.size())),
      std::span<const double>(residual.data(), static_cast<std::size_t>(residual.size())), omegas,
      cosineSum, sineSum, BAND_WORKERS);
  std::vector<double> power(omegas.size());
  double sum = 0.0;
  for (std::size_t k = 0; k < omegas.size(); ++k) {
    const double a = cosineSum[k] * (2.0 / n);
    const double b = sineSum[k] * (2.0 / n);
    power[k] = n * (a * a + b * b) / 4.0;
    sum += power[k];
  }
  const double mean = !omegas.empty() ? sum / static_cast<double>(omegas.size()) : 0.0;
  for (double& v : atSpeeds) v = mean;
  // The slope of the log power over the speeds whose power is above 0 (radians an hour).
  double count = 0.0, meanOmega = 0.0, meanLog = 0.0;
  for (std::size_t k = 0; k < omegas.size(); ++k) {
    if (power[k] > 0.0) {
      count += 1.0;
      meanOmega += omegas[k];
      meanLog += std::log(power[k]);
    }
  }
  // The slope's error at a wave a sixth of the band from its middle is about 0.8 / sqrt(count)
  // in the log, as large as the mean's own 1 / sqrt(count): below 32 speeds (records shorter
  // than about 80 to 100 days) it would add more noise than the band's tilt takes away.
  if (at.empty() || count < 32.0 || !(mean > 0.0)) return mean;
  meanOmega /= count;
  meanLog /= count;
  double sxy = 0.0, sxx = 0.0;
  for (std::size_t k = 0; k < omegas.size(); ++k) {
    if (power[k] > 0.0) {
      const double x = omegas[k] - meanOmega;
      sxy += x * (std::log(power[k]) - meanLog);
      sxx += x * x;
    }
  }
  if (!(sxx > 0.0)) return mean;
  const double slope = sxy / sxx;
  double shape = 0.0;
  for (const double omega : omegas) shape += std::exp(slope * (omega - meanOmega));
  const double level = mean / (shape / static_cast<double>(omegas.size()));
  for (std::size_t i = 0; i < at.size() && i < atSpeeds.size(); ++i) {
    const double omega = at[i] * std::numbers::pi / 180.0;
    atSpeeds[i] = level * std::exp(slope * (omega - meanOmega));
  }
  return mean;
}

constexpr double K2_SPEED = 30.0821373;  // degrees an hour
constexpr double S1_SPEED = 15.0;        // the air pressure's daily wave
constexpr double P1_SPEED = 14.9589314;

// The semidiurnal band, 26.25 to 33.75 degrees an hour, K2 left out; at the speeds `at` too.
double semidiurnalNoiseVariance(const Eigen::Ref<const Eigen::VectorXd>& residual,
                                std::span<const double> hours,
                                const std::vector<double>& fittedSpeeds,
                                std::span<const double> at = {}, std::span<double> atSpeeds = {}) {
  return bandNoiseVariance(residual, hours, 26.25, 33.75, fittedSpeeds, {K2_SPEED}, at, atSpeeds);
}

// The diurnal band, 12 to 18 degrees an hour, S1 and P1 left out; at the speeds `at` too.
double diurnalNoiseVariance(const Eigen::Ref<const Eigen::VectorXd>& residual,
                            std::span<const double> hours, const std::vector<double>& fittedSpeeds,
                            std::span<const double> at = {}, std::span<double> atSpeeds = {}) {
  return bandNoiseVariance(residual, hours, 12.0, 18.0, fittedSpeeds, {S1_SPEED, P1_SPEED}, at,
                           atSpeeds);
}

// The lag-1 autocorrelation of a residual over the consecutive rows at about the record's
// interval (a gap's pair left out).
double lagOneAutocorrelation(const Eigen::Ref<const Eigen::VectorXd>& e,
                             std::span<const double> hours, double intervalHours) {
  double products = 0.0;
  double squares = 0.0;
  for (Eigen::Index i = 0; i < e.size(); ++i) {
    squares += e(i) * e(i);
    const auto k = static_cast<std::size_t>(i);
    if (i > 0 && hours[k] - hours[k - 1] <= 1.5 * intervalHours) products += e(i) * e(i - 1);
  }
  return squares > 0.0 ? products / squares : 0.0;
}

// Bartlett's truncation for a residual of lag-1 autocorrelation phi: twenty correlation lengths
// (-1 / ln phi rows), at least 1 and at most a quarter of the rows or 5000.
Eigen::Index autocorrelationReach(double phi, Eigen::Index rows) {
  const double cap = std::min(static_cast<double>(rows) / 4.0, 5000.0);
  if (!(phi > 0.0)) return 1;
  const double length = phi < 1.0 ? -1.0 / std::log(phi) : cap;
  return static_cast<Eigen::Index>(std::clamp(std::ceil(20.0 * length), 1.0, std::max(1.0, cap)));
}

// The barometric efficiency in the frequency domain (e.g. Acworth et al., 2016, Geophysical
// Research Letters 43, 11671-11678): the S2 level without its earth-tide part (M2's response
// times the S2 strain, strainRatio = e_S2 / e_M2) over the S2 pressure,
// BE = -Re[(L_S2 - L_M2 e_S2 / e_M2) / P_S2]; the pressure's S2 must stand out of its noise.
// atM2 and atS2 are the waves' first columns in both fits.
void frequencyDomainEfficiency(const HarmonicFit& level0, const HarmonicFit& pressureFit,
                               const Eigen::Ref<const Eigen::VectorXd>& pressureResidual,
                               std::span<const double> hours, const std::vector<double>& speeds,
                               Eigen::Index atM2, Eigen::Index atS2, const Complex& strainRatio,
                               double levelScale, ResponseResult& result) {
  Complex pS2;
  double pCov[2][2];
  waveAmplitude(pressureFit, atS2, pS2, pCov);
  // The pressure's residual is far from white: its S2 errors from its power near S2.
  const double bandVariance = semidiurnalNoiseVariance(pressureResidual, hours, speeds);
  const double pressureScale = bandVariance / (pressureFit.residualStd * pressureFit.residualStd);
  for (auto& row : pCov) {
    for (double& c : row) c *= pressureScale;
  }
  double pAmpError = 0.0, pPhaseError = 0.0;
  polarErrors(pS2, pCov, pAmpError, pPhaseError);
  if (std::abs(pS2) < 3.0 * pAmpError) {
    result.whyNoS2Efficiency = "the pressure's S2 (" + number(std::abs(pS2), 3) +
                               " m of water) does not stand out of its error (" +
                               number(pAmpError, 3) + ")";
  } else {
    // The six parameters: the level's M2 and S2 cosines and sines, the pressure's S2 pair.
    const auto efficiency = [&](const double(&x)[6]) {
      const Complex lM2(x[0], -x[1]);
      const Complex lS2(x[2], -x[3]);
      const Complex p(x[4], -x[5]);
      return -((lS2 - lM2 * strainRatio) / p).real();
    };
    double x[6] = {level0.parameters(atM2),      level0.parameters(atM2 + 1),
                   level0.parameters(atS2),      level0.parameters(atS2 + 1),
                   pressureFit.parameters(atS2), pressureFit.parameters(atS2 + 1)};
    const double be = efficiency(x);
    double gradient[6];
    for (int k = 0; k < 6; ++k) {
      const double h = 1e-6 * (std::abs(x[k]) + 1e-6);
      double up[6], down[6];
      std::copy(x, x + 6, up);
      std::copy(x, x + 6, down);
      up[k] += h;
      down[k] -= h;
      gradient[k] = (efficiency(up) - efficiency(down)) / (2.0 * h);
    }
    // The level's and the pressure's estimates are taken as independent. The level's part is
    // white, or coloured by the level residual's semidiurnal power.
    const Eigen::Index levelIndex[4] = {atM2, atM2 + 1, atS2, atS2 + 1};
    double levelVariance = 0.0;
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) {
        levelVariance +=
            gradient[a] * level0.covariance(levelIndex[a], levelIndex[b]) * gradient[b];
      }
    }
    double pressureVariance = 0.0;
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        pressureVariance += gradient[4 + a] * pressureScale *
                            pressureFit.covariance(atS2 + a, atS2 + b) * gradient[4 + b];
      }
    }
    const double white = levelVariance + pressureVariance;
    result.efficiencyS2 = symmetricEstimate(
        be, std::sqrt(std::max(0.0, levelScale * levelVariance + pressureVariance)));
    result.efficiencyS2.stdErrorWhite = std::sqrt(std::max(0.0, white));
  }
}

// A phase within its error of zero: the level is the aquifer's static head, so the amplitude
// alone gives Ss (and S with the thickness), and T lies above the T at which the open-well
// model's phase equals the phase's 95 % error.
void aquiferFromAmplitude(const ResponseOptions& options, const Inversion& inv,
                          ResponseResult& result) {
  AquiferProperties& aq = result.aquifer;
  const WaveResponse& m2 = result.waves[M2];
  std::vector<std::string>& say = result.statements;
  const double scale = result.semidiurnalNoiseRatio;
  const double relative = m2.amplitude.stdError / m2.amplitude.value;
  const double ss = specificStorage(m2.amplitude.value * 1e9, options.poisson);
  aq.model = "open well";
  aq.fromAmplitude = true;
  aq.ratioM2 = 1.0;
  aq.specificStorage = withWhiteError(logEstimate(std::log(ss), relative), scale);
  double s = options.storativity;
  if (s > 0.0) {
    aq.storativity = {true, s, 0.0, s, s, 0.0};
  } else if (options.thickness > 0.0) {
    s = ss * options.thickness;
    aq.storativity = withWhiteError(logEstimate(std::log(s), relative), scale);
  }
  say.push_back(
      "Ss follows from the M2 amplitude alone (the model's amplitude ratio is 1 when "
      "the phase is 0)" +
      std::string(options.thickness > 0.0 && options.storativity == 0.0 ? ", S = Ss x thickness."
                                                                        : "."));
  const double bound = -Z95 * m2.phase.stdError;
  double T = 0.0;
  if (s > 0.0 && transmissivityFromPhase(bound, s, inv.radii, inv.omega, T)) {
    aq.transmissivityAbove = T;
    say.push_back("T is above " + number(T, 3) +
                  " m^2/s: the open-well model's phase at that T equals the phase's 95 % error (" +
                  number(bound, 3) + " degrees).");
  } else if (s == 0.0) {
    say.push_back(
        "Give --thickness or --storativity for the bound of T that the phase's error "
        "sets.");
  }
}

// The model the M2 phase supports, and the statements of why: too weak to say, a phase that
// cannot be told from zero (with a lower bound of T where S is known), a lag (the open well) or a
// lead (the leaky aquifer).
void chooseModel(const ResponseOptions& options, Inversion& inv, ResponseResult& result) {
  AquiferProperties& aq = result.aquifer;
  const WaveResponse& m2 = result.waves[M2];
  const bool weak = m2.amplitude.value < 3.0 * m2.amplitude.stdError;
  const bool lagging = m2.phase.high < 0.0;
  const bool leading = m2.phase.low > 0.0;
  std::vector<std::string>& say = result.statements;
  if (weak) {
    say.push_back("The level's M2 response (" + number(m2.amplitude.value, 3) +
                  " m per nanostrain) does not stand out of its error (" +
                  number(m2.amplitude.stdError, 3) +
                  "): the record is too weak to say anything about the aquifer.");
  } else if (!lagging && !leading) {
    say.push_back("The M2 phase shift (" + number(m2.phase.value, 3) + " degrees, 95 % " +
                  number(m2.phase.low, 3) + " to " + number(m2.phase.high, 3) +
                  ") cannot be told from zero: the well follows the aquifer without a lag that "
                  "would bound T from above, and no leakage is seen.");
    aquiferFromAmplitude(options, inv, result);
  } else if (lagging) {
    aq.model = "open well";
    say.push_back("The level lags the strain at M2 (" + number(m2.phase.value, 3) +
                  " degrees): the open-well model of a confined aquifer (Hsieh, Bredehoeft and "
                  "Farr, 1987) explains it by the water that must flow to fill the casing.");
  } else {
    aq.model = "leaky";
    inv.leaky = true;
    say.push_back("The level leads the strain at M2 (+" + number(m2.phase.value, 3) +
                  " degrees): a confined aquifer cannot do that; the leaky model (Wang et al., "
                  "2018), with vertical flow to the water table, explains it.");
  }
}

// T, S, Ss or K'/b' with their errors from the M2 response, and T from O1 for the same S.
void invertAtM2(const ResponseOptions& options, const Inversion& inv, ResponseResult& result) {
  AquiferProperties& aq = result.aquifer;
  const WaveResponse& m2 = result.waves[M2];
  std::vector<std::string>& say = result.statements;
  InversionValues v;
  LogErrors e;
  if (invertWithErrors(inv, m2.response, m2.covariance, v, e)) {
    aq.ratioM2 = v.ratio;
    const double scale = result.semidiurnalNoiseRatio;
    if (!inv.leaky) aq.transmissivity = withWhiteError(logEstimate(std::log(v.T), e.T), scale);
    if (inv.leaky) {
      aq.conductance = withWhiteError(logEstimate(std::log(v.conductance), e.conductance), scale);
    }
    if (!v.converged) {
      say.push_back(
          "The inversion for S and T had not settled after its last iteration (T "
          "changed by " +
          number(v.lastChange, 3) + " of itself there): the values are its last ones.");
    }
    if (options.storativity > 0.0) {
      aq.storativity = {true, options.storativity, 0.0, options.storativity, options.storativity,
                        0.0};
      aq.specificStorage = withWhiteError(logEstimate(std::log(v.Ss), e.Ss), scale);
    } else {
      aq.storativity = withWhiteError(logEstimate(std::log(v.S), e.S), scale);
      aq.specificStorage = withWhiteError(logEstimate(std::log(v.Ss), e.Ss), scale);
    }
    // O1, where it is fitted, for the same S.
    const WaveResponse& o1 = result.waves[O1];
    if (!inv.leaky && o1.fitted && o1.phase.high < 0.0 &&
        o1.amplitude.value > 3.0 * o1.amplitude.stdError) {
      Inversion at = inv;
      at.omega = omegaOf(O1);
      at.fixedS = v.S;
      InversionValues vo;
      LogErrors eo;
      if (invertWithErrors(at, o1.response, o1.covariance, vo, eo)) {
        aq.transmissivityO1 =
            withWhiteError(logEstimate(std::log(vo.T), eo.T), result.diurnalNoiseRatio);
      }
    }
  } else {
    say.push_back("The " + aq.model + " model has no parameters that give this response.");
  }
}

// The open well's T for S held at 1e-6, 1e-5 and 1e-4, when neither S nor the thickness is given.
void transmissivityForHeldS(const Inversion& inv, ResponseResult& result) {
  AquiferProperties& aq = result.aquifer;
  const WaveResponse& m2 = result.waves[M2];
  std::vector<std::string>& say = result.statements;
  for (const double s : {1e-6, 1e-5, 1e-4}) {
    Inversion at = inv;
    at.fixedS = s;
    InversionValues v;
    LogErrors e;
    Estimate t;
    if (invertWithErrors(at, m2.response, m2.covariance, v, e)) {
      t = withWhiteError(logEstimate(std::log(v.T), e.T), result.semidiurnalNoiseRatio);
    }
    aq.transmissivityForS.emplace_back(s, t);
  }
  say.push_back(
      "Neither --thickness nor --storativity is given: T is given for S held at "
      "1e-6, 1e-5 and 1e-4.");
}

// The report's statements of what was held fixed.
void sayWhatWasHeld(const ResponseOptions& options, ResponseResult& result) {
  const AquiferProperties& aq = result.aquifer;
  const bool haveS = options.storativity > 0.0 || options.thickness > 0.0;
  std::vector<std::string>& say = result.statements;
  if (aq.model == "open well" && haveS && !aq.fromAmplitude) {
    say.push_back(options.storativity > 0.0
                      ? "S is held at the value given (" + number(options.storativity, 3) +
                            "); T follows from the M2 phase shift."
                      : "Ss follows from the static strain response (the M2 amplitude over the "
                        "model's amplitude ratio), S = Ss x thickness; T from the M2 phase "
                        "shift for that S.");
  }
  if (aq.model == "leaky") {
    say.push_back(options.transmissivity > 0.0
                      ? "T is held at the value given (" + number(options.transmissivity, 3) +
                            " m^2/s); K'/b' follows from the M2 phase shift."
                      : "T is held so large that the casing's storage shifts no phase; K'/b' "
                        "follows from the M2 phase shift alone (give --transmissivity to hold "
                        "another T).");
  }
}

// The aquifer from the M2 response: the model its phase supports, T, S, Ss or K'/b' with their
// errors, T from O1 for the same S, and the report's statements of what was held fixed.
void aquiferFromM2(const ResponseOptions& options, ResponseResult& result) {
  AquiferProperties& aq = result.aquifer;
  aq.model = "none";
  Inversion inv;
  inv.radii = options.radii;
  inv.omega = omegaOf(M2);
  inv.poisson = options.poisson;
  inv.thickness = options.thickness;
  inv.fixedS = options.storativity;
  inv.heldT = options.transmissivity;
  const bool haveS = options.storativity > 0.0 || options.thickness > 0.0;
  chooseModel(options, inv, result);
  if (aq.model != "none" && !aq.fromAmplitude) {
    if (haveS) {
      invertAtM2(options, inv, result);
    } else if (!inv.leaky) {
      transmissivityForHeldS(inv, result);
    }
  }
  sayWhatWasHeld(options, result);
}

// Which waves the record resolves: each pair apart only over the inverse of their frequency
// difference. False (and the statement why) when the record is too short for any response.
bool resolvableWaves(const std::vector<double>& speeds, std::size_t n, FitDesign& design,
                     ResponseResult& result) {
  const double needM2S2 = separationDays(speeds[M2], speeds[S2]);
  const double needO1K1 = separationDays(speeds[O1], speeds[K1]);
  const double needN2M2 = separationDays(speeds[N2], speeds[M2]);
  if (result.spanDays < needM2S2) {
    result.status = ResponseStatus::TooShort;
    result.statements.push_back("The record spans " + number(result.spanDays, 3) +
                                " days; M2 and S2 are fitted apart only over " +
                                number(needM2S2, 3) +
                                " days or more, so no response can be given.");
    return false;
  }
  if (n < MIN_ROWS) {
    result.status = ResponseStatus::TooShort;
    result.statements.push_back("The record holds " + std::to_string(n) +
                                " values; the fits need " + std::to_string(MIN_ROWS) +
                                " or more, so no response can be given.");
    return false;
  }
  for (std::size_t w = 0; w < RESPONSE_WAVES.size(); ++w) {
    WaveResponse wave;
    wave.name = RESPONSE_WAVES[w].name;
    wave.speedDegPerHour = speeds[w];
    wave.fitted = true;
    if ((w == O1 || w == K1) && result.spanDays < needO1K1) {
      wave.fitted = false;
      wave.whyNot = "O1 and K1 need " + number(needO1K1, 3) + " days to be fitted apart";
    }
    if (w == N2 && result.spanDays < needN2M2) {
      wave.fitted = false;
      wave.whyNot = "N2 needs " + number(needN2M2, 3) + " days to be fitted apart from M2";
    }
    if (wave.fitted) design.waves.push_back(w);
    result.waves.push_back(std::move(wave));
  }
  return true;
}

// The rows of the fits and the pressure at its lags.
struct LagLayout {
  bool hasPressure = false;
  double stepSeconds = 0.0;
  std::int32_t lags = -1;          // lag columns past lag 0; -1: no pressure
  std::vector<double> lagSeconds;  // each lag, lag 0 first
  std::size_t firstRow = 0;
  std::size_t rows = 0;
  std::vector<double> hours;  // of each fitted row from the record's first
};

// The pressure's columns in the fits: one for each lag, none without a pressure.
Eigen::Index lagColumns(const LagLayout& layout) {
  return layout.hasPressure ? static_cast<Eigen::Index>(layout.lagSeconds.size()) : 0;
}

// The median of the record's intervals (seconds).
double medianInterval(const ObservedRecord& record) {
  std::vector<double> intervals;
  for (std::size_t i = 1; i < record.unixSeconds.size(); ++i)
    intervals.push_back(record.unixSeconds[i] - record.unixSeconds[i - 1]);
  std::nth_element(intervals.begin(),
                   intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2),
                   intervals.end());
  return intervals[intervals.size() / 2];
}

// The first row whose every lag up to `reach` seconds lies inside the record.
std::size_t firstRowWithLags(const ObservedRecord& record, double reach) {
  const std::size_t n = record.unixSeconds.size();
  const double first = record.unixSeconds.front();
  std::size_t firstRow = 0;
  while (firstRow < n && record.unixSeconds[firstRow] - reach < first - 1e-6) ++firstRow;
  return firstRow;
}

// The pressure at the rows from firstRow at a lag: linear between the record's values (the first
// value before them, the last after). The times only grow, so the interval of each lagged time is
// found by moving on from the last one's.
void pressureAtLag(const ObservedRecord& record, std::size_t firstRow, double lagSeconds,
                   Eigen::Ref<Eigen::VectorXd> column) {
  const std::vector<double>& times = record.unixSeconds;
  const std::vector<double>& pressure = record.pressure;
  const std::size_t rows = times.size() - firstRow;
  if (lagSeconds == 0.0) {
    for (std::size_t i = 0; i < rows; ++i)
      column(static_cast<Eigen::Index>(i)) = pressure[firstRow + i];
    return;
  }
  std::size_t upper = 0;  // the first time after the lagged one
  for (std::size_t i = 0; i < rows; ++i) {
    const double t = times[firstRow + i] - lagSeconds;
    while (upper < times.size() && times[upper] <= t) ++upper;
    double value = 0.0;
    if (upper > 0 && t == times[upper - 1] && upper < times.size()) {
      // A lag of whole intervals falls on a row: the interpolation's weight is exactly 0, and
      // this is its sum without the division.
      value = pressure[upper - 1] + 0.0 * (pressure[upper] - pressure[upper - 1]);
    } else if (upper == 0) {
      value = pressure.front();
    } else if (upper == times.size()) {
      value = pressure.back();
    } else {
      const double w = (t - times[upper - 1]) / (times[upper] - times[upper - 1]);
      value = pressure[upper - 1] + w * (pressure[upper] - pressure[upper - 1]);
    }
    column(static_cast<Eigen::Index>(i)) = value;
  }
}

// The candidate lags of a chosen reach: every record interval up to 2 h (but no closer than
// 5 minutes: a record of seconds would otherwise take a thousand columns), then 8 a decade, never
// closer than the record's interval, up to the largest reach.
std::vector<double> candidateLags(double interval, double maxSeconds) {
  constexpr double DENSE_SECONDS = 7200.0;
  const double dense = std::max(interval, 300.0);
  std::vector<double> lags = {0.0};
  for (double t = dense; t <= std::min(DENSE_SECONDS, maxSeconds) * (1.0 + 1e-9); t += dense) {
    lags.push_back(t);
  }
  if (lags.size() == 1 && interval <= maxSeconds * (1.0 + 1e-9)) lags.push_back(interval);
  const double decade = std::pow(10.0, 1.0 / 8.0);
  for (;;) {
    const double next = std::max(lags.back() * decade, lags.back() + interval);
    if (next > maxSeconds * (1.0 + 1e-9) || lags.back() == 0.0) break;
    lags.push_back(next);
  }
  return lags;
}

// The reach chosen by BIC, n ln(RSS / n) + p ln n, over the nested lag sets 0..j on the rows that
// have every candidate lag: one unpivoted QR of the whole design gives every nested fit's RSS as
// a tail sum of Q'y. The waves, the drift and the strain and its rate span the same columns as
// the level's fit. Returns the number of lags past lag 0.
std::int32_t chooseReach(const ObservedRecord& record, const StrainAtTimes& strain,
                         const FitDesign& design, const std::vector<double>& lagSeconds,
                         std::vector<double>& bic) {
  const std::size_t firstRow = firstRowWithLags(record, lagSeconds.back());
  const std::size_t rows = record.unixSeconds.size() - firstRow;
  const auto rowCount = static_cast<Eigen::Index>(rows);
  const auto lagCount = static_cast<Eigen::Index>(lagSeconds.size());
  std::vector<double> hours(rows);
  for (std::size_t i = 0; i < rows; ++i)
    hours[i] = (record.unixSeconds[firstRow + i] - record.unixSeconds.front()) / 3600.0;
  // The design is built in place and factorized in its own storage: one n x p matrix.
  const Eigen::Index strainAt = baseColumns(design);
  Eigen::MatrixXd matrix(rowCount, strainAt + REST_COLUMNS + lagCount);
  designMatrix(design, hours, matrix);
  for (std::size_t i = 0; i < rows; ++i) {
    const auto row = static_cast<Eigen::Index>(i);
    matrix(row, strainAt) = strain.strain[firstRow + i];
    matrix(row, strainAt + 1) = strain.rate[firstRow + i];
    matrix(row, strainAt + 2) = strain.semidiurnal[firstRow + i];
    matrix(row, strainAt + 3) = strain.semidiurnalQuadrature[firstRow + i];
    matrix(row, strainAt + 4) = strain.diurnalQuadrature[firstRow + i];
  }
  for (Eigen::Index k = 0; k < lagCount; ++k) {
    pressureAtLag(record, firstRow, lagSeconds[static_cast<std::size_t>(k)],
                  matrix.col(strainAt + REST_COLUMNS + k));
  }
  for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
    const double norm = matrix.col(j).norm();
    if (norm > 0.0) matrix.col(j) /= norm;
  }
  Eigen::VectorXd level(rowCount);
  for (std::size_t i = 0; i < rows; ++i)
    level(static_cast<Eigen::Index>(i)) = record.level[firstRow + i];
  const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(matrix);
  const Eigen::VectorXd qty = qr.householderQ().adjoint() * level;
  const Eigen::Index base = matrix.cols() - lagCount;
  const auto n = static_cast<double>(rows);
  std::int32_t best = 0;
  bic.clear();
  for (Eigen::Index j = 0; j < lagCount; ++j) {
    const Eigen::Index p = base + j + 1;
    if (p >= rowCount) break;
    const double rss = qty.tail(rowCount - p).squaredNorm();
    bic.push_back(rss > 0.0 ? n * std::log(rss / n) + static_cast<double>(p) * std::log(n)
                            : -std::numeric_limits<double>::infinity());
    if (bic.back() < bic[static_cast<std::size_t>(best)]) best = static_cast<std::int32_t>(j);
  }
  return best;
}

// The lagged pressures: lags in steps of the median interval (or chosen by BIC), rows from the
// first time that has every lag inside the record. A pressure that never changes is none.
LagLayout laggedPressure(const ObservedRecord& record, const StrainAtTimes& strain,
                         const FitDesign& design, const ResponseOptions& options,
                         ResponseResult& result) {
  LagLayout layout;
  const std::size_t n = record.unixSeconds.size();
  const double first = record.unixSeconds.front();
  bool hasPressure = !record.pressure.empty();
  if (hasPressure && std::all_of(record.pressure.begin(), record.pressure.end(),
                                 [&record](double p) { return p == record.pressure.front(); })) {
    hasPressure = false;
    result.pressureConstant = true;
  }
  layout.hasPressure = hasPressure;
  // The lags are at the median interval, but never more than MAX_LAGS of them: a day of lags on
  // minute values would be 1440 columns.
  const double interval = medianInterval(record);
  double stepSeconds = interval;
  result.recordIntervalHours = interval / 3600.0;
  std::int32_t lags = -1;
  if (hasPressure && options.chooseLags) {
    // The reach leaves the fitted rows long enough to part M2 from S2.
    const double spare =
        (record.unixSeconds.back() - first) -
        separationDays(waveSpeed(RESPONSE_WAVES[M2]), waveSpeed(RESPONSE_WAVES[S2])) * 86400.0;
    const double maxSeconds = std::max(0.0, std::min(options.pressureLagHours * 3600.0, spare));
    result.lagsChosen = true;
    result.lagMaxHours = maxSeconds / 3600.0;
    const std::vector<double> candidates = candidateLags(interval, maxSeconds);
    for (const double c : candidates) result.lagHours.push_back(c / 3600.0);
    lags = chooseReach(record, strain, design, candidates, result.lagBic);
    layout.lagSeconds.assign(candidates.begin(), candidates.begin() + lags + 1);
    stepSeconds = std::max(interval, 300.0);
  } else if (hasPressure) {
    const double reachSeconds = options.pressureLagHours * 3600.0;
    lags = static_cast<std::int32_t>(std::lround(reachSeconds / stepSeconds));
    if (lags > MAX_LAGS) {
      lags = MAX_LAGS;
      stepSeconds = reachSeconds / MAX_LAGS;
    }
    for (std::int32_t k = 0; k <= lags; ++k) layout.lagSeconds.push_back(k * stepSeconds);
  }
  layout.stepSeconds = stepSeconds;
  layout.lags = lags;
  result.pressureLags = lags;
  result.lagStepHours = stepSeconds / 3600.0;
  const double reach = lags > 0 ? layout.lagSeconds.back() : 0.0;
  const std::size_t firstRow = firstRowWithLags(record, reach);
  const std::size_t rows = n - firstRow;
  layout.firstRow = firstRow;
  layout.rows = rows;
  result.firstFitted = static_cast<std::int64_t>(firstRow);
  result.rowsFitted = static_cast<std::int64_t>(rows);

  layout.hours.resize(rows);
  for (std::size_t i = 0; i < rows; ++i)
    layout.hours[i] = (record.unixSeconds[firstRow + i] - first) / 3600.0;
  return layout;
}

// False (and the statement why) when the lags' reach leaves too few rows to part M2 from S2.
bool rowsAfterLags(const ObservedRecord& record, const LagLayout& layout, ResponseResult& result) {
  const double need = separationDays(waveSpeed(RESPONSE_WAVES[M2]), waveSpeed(RESPONSE_WAVES[S2]));
  const double days =
      layout.rows > 0 ? (record.unixSeconds.back() - record.unixSeconds[layout.firstRow]) / 86400.0
                      : 0.0;
  if (layout.rows >= MIN_ROWS && days >= need) return true;
  result.status = ResponseStatus::TooShort;
  result.statements.push_back(
      "The pressure's lags reach " +
      number(layout.lagSeconds.empty() ? 0.0 : layout.lagSeconds.back() / 3600.0, 4) +
      " h: " + std::to_string(layout.rows) + " values of the record, spanning " + number(days, 3) +
      " days, have every lagged pressure; M2 and S2 are fitted apart only over " + number(need, 3) +
      " days or more and the fits need " + std::to_string(MIN_ROWS) +
      " values, so no response can be given.");
  return false;
}

// The fits on the same rows: the strain, its rate and the lagged pressure on the waves and the
// drift alone (plain), the level with the pressure (full) and with only the pressure's part the
// waves and the drift do not hold (tide). Only one design is held, the level's (the full one with
// a pressure, the tide's without), with what the report needs of the others: their fits and the
// residuals it reads.
struct Fits {
  // The strain, its rate, the pressure at each lag, the semidiurnal species and its quadrature
  // and the diurnal species' quadrature.
  std::vector<HarmonicFit> plainFits;
  std::vector<HarmonicFit> tideFits;
  std::vector<HarmonicFit> pressureFits;  // with pressure only
  Eigen::VectorXd level;                  // the level at the fitted rows
  // What the plain fit leaves of the strain, of its rate and of the semidiurnal species and its
  // quadrature (the rest of the tide), and of the pressure at lag 0.
  Eigen::VectorXd restStrain;
  Eigen::VectorXd restStrainRate;
  Eigen::VectorXd restSemidiurnal;
  Eigen::VectorXd restSemidiurnalQuadrature;
  Eigen::VectorXd restDiurnalQuadrature;
  Eigen::VectorXd pressureResidual;
  Eigen::VectorXd tideResidual;  // the tide fit's, on every fitted row
  Eigen::MatrixXd matrix;        // the level's design, its steps last
  Eigen::VectorXd residual;      // the level's fit's, on every fitted row
};

// Rows a robust pass takes apart: spikes (left out of the level's fits) and the rows where a
// level step starts (a column of 0 before, 1 from there).
struct RobustRows {
  std::vector<std::uint8_t> spike;  // for each fitted row; empty: none
  std::int64_t spikeRuns = 0;
  std::int64_t spikeRows = 0;
  std::vector<std::size_t> stepRows;  // fitted rows
};

// The level's design: the waves and the drift, the rest of the strain and of its rate, the
// pressure at each lag (tide: less what the plain fit of the lag gives it) and a column for each
// step (0 before its row, 1 from there). The plain fits and the rests must be in `fits`.
void writeLevelDesign(const ObservedRecord& record, const FitDesign& design,
                      const LagLayout& layout, const Fits& fits, bool tide,
                      const std::vector<std::size_t>& stepRows,
                      Eigen::Ref<Eigen::MatrixXd> matrix) {
  const Eigen::Index base = baseColumns(design);
  const Eigen::Index lags = lagColumns(layout);
  designMatrix(design, layout.hours, matrix);
  matrix.col(base) = fits.restStrain;
  matrix.col(base + 1) = fits.restStrainRate;
  matrix.col(base + 2) = fits.restSemidiurnal;
  matrix.col(base + 3) = fits.restSemidiurnalQuadrature;
  matrix.col(base + 4) = fits.restDiurnalQuadrature;
  for (Eigen::Index k = 0; k < lags; ++k) {
    const Eigen::Index column = base + REST_COLUMNS + k;
    pressureAtLag(record, layout.firstRow, layout.lagSeconds[static_cast<std::size_t>(k)],
                  matrix.col(column));
    if (tide) {
      matrix.col(column) -=
          matrix.leftCols(base) * fits.plainFits[static_cast<std::size_t>(2 + k)].parameters;
    }
  }
  for (std::size_t s = 0; s < stepRows.size(); ++s) {
    const auto from = static_cast<Eigen::Index>(stepRows[s]);
    const Eigen::Index column = base + REST_COLUMNS + lags + static_cast<Eigen::Index>(s);
    for (Eigen::Index i = 0; i < matrix.rows(); ++i) matrix(i, column) = i >= from ? 1.0 : 0.0;
  }
}

// The level's least squares without the spike rows: their rows of the design and the level set
// to zero, the residual variance over the rows that remain. On return the matrix holds the design
// whole (the spike rows too).
void fitLevel(Eigen::Ref<Eigen::MatrixXd> matrix, const DesignWriter& write,
              const Eigen::VectorXd& level, const RobustRows& robust,
              std::vector<HarmonicFit>& fits) {
  Eigen::MatrixXd column(matrix.rows(), 1);
  if (robust.spikeRows == 0) {
    leastSquares(
        matrix, write, column, [&level](Eigen::Ref<Eigen::MatrixXd> v) { v.col(0) = level; }, fits);
    return;
  }
  const auto isSpike = [&robust](Eigen::Index i) {
    return robust.spike[static_cast<std::size_t>(i)] != 0;
  };
  const DesignWriter kept = [&](Eigen::Ref<Eigen::MatrixXd> m) {
    write(m);
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
      if (isSpike(i)) m.row(i).setZero();
    }
  };
  const ObservationsWriter keptLevel = [&](Eigen::Ref<Eigen::MatrixXd> v) {
    v.col(0) = level;
    for (Eigen::Index i = 0; i < v.rows(); ++i) {
      if (isSpike(i)) v(i, 0) = 0.0;
    }
  };
  leastSquares(matrix, kept, column, keptLevel, fits);
  write(matrix);
  const auto p = static_cast<double>(matrix.cols());
  const auto n = static_cast<double>(matrix.rows());
  const double left = n - static_cast<double>(robust.spikeRows) - p;
  for (HarmonicFit& fit : fits) {
    if (!fit.fullRank || !(left > 0.0)) continue;
    const double factor = (n - p) / left;
    fit.residualStd *= std::sqrt(factor);
    fit.covariance *= factor;
  }
}

// The level's fits with the pressure and with only its tide part from one factorization of the
// design with the pressure: the tide design is that design times T, T taking from each lag
// column its plain fit on the waves and the drift. Spike rows as fitLevel leaves them out. False
// when either design is near the rank threshold: each is then fitted on its own.
bool fitLevelAndTide(Eigen::Ref<Eigen::MatrixXd> matrix, const DesignWriter& write,
                     const Eigen::VectorXd& level, const RobustRows& robust,
                     const FitDesign& design, const LagLayout& layout, Fits& fits) {
  const Eigen::Index base = baseColumns(design);
  const Eigen::Index p = matrix.cols();
  Eigen::MatrixXd transform = Eigen::MatrixXd::Identity(p, p);
  for (Eigen::Index k = 0; k < lagColumns(layout); ++k) {
    transform.block(0, base + REST_COLUMNS + k, base, 1) =
        -fits.plainFits[static_cast<std::size_t>(2 + k)].parameters;
  }
  const auto isSpike = [&robust](Eigen::Index i) {
    return robust.spikeRows > 0 && robust.spike[static_cast<std::size_t>(i)] != 0;
  };
  const DesignWriter kept = [&](Eigen::Ref<Eigen::MatrixXd> m) {
    write(m);
    if (robust.spikeRows == 0) return;
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
      if (isSpike(i)) m.row(i).setZero();
    }
  };
  const ObservationsWriter keptLevel = [&](Eigen::Ref<Eigen::MatrixXd> v) {
    v.col(0) = level;
    if (robust.spikeRows == 0) return;
    for (Eigen::Index i = 0; i < v.rows(); ++i) {
      if (isSpike(i)) v(i, 0) = 0.0;
    }
  };
  fits.pressureFits.assign(1, HarmonicFit{});
  fits.tideFits.assign(1, HarmonicFit{});
  if (!leastSquaresAndTransformed(matrix, kept, keptLevel, transform, fits.pressureFits[0],
                                  fits.tideFits[0])) {
    return false;
  }
  // The matrix holds the design with the spike rows zeroed: whole again for the report.
  if (robust.spikeRows > 0) write(matrix);
  const auto n = static_cast<double>(matrix.rows());
  const double left = n - static_cast<double>(robust.spikeRows) - static_cast<double>(p);
  if (robust.spikeRows > 0 && left > 0.0) {
    const double factor = (n - static_cast<double>(p)) / left;
    for (HarmonicFit* fit : {&fits.pressureFits[0], &fits.tideFits[0]}) {
      fit->residualStd *= std::sqrt(factor);
      fit->covariance *= factor;
    }
  }
  fits.residual = level - matrix * fits.pressureFits[0].parameters;
  fits.tideResidual = fits.residual;
  return true;
}

void fitAll(const ObservedRecord& record, const StrainAtTimes& strain, const FitDesign& design,
            const LagLayout& layout, const RobustRows& robust, Fits& fits) {
  const std::size_t firstRow = layout.firstRow;
  const std::size_t rows = layout.rows;
  const auto rowCount = static_cast<Eigen::Index>(rows);
  const Eigen::Index base = baseColumns(design);
  const Eigen::Index lags = lagColumns(layout);
  const auto steps = static_cast<Eigen::Index>(robust.stepRows.size());
  Eigen::MatrixXd& matrix = fits.matrix;
  matrix.resize(rowCount, base + REST_COLUMNS + lags + steps);
  Eigen::VectorXd& level = fits.level;
  level.resize(rowCount);
  for (std::size_t i = 0; i < rows; ++i) {
    level(static_cast<Eigen::Index>(i)) = record.level[firstRow + i];
  }
  // Waves and drift alone, in one factorization (the first columns of the level's design): the
  // strain, its rate of change, the pressure at each lag, the strain's semidiurnal species and
  // its quadrature and the diurnal species' quadrature.
  //
  // The rest of the tide: what the fit of the five waves leaves of the strain and of its rate,
  // the waves it does not fit (P1, K2, Q1, L2, ...). A well's response depends on frequency
  // (a leaky aquifer's phase halves from the diurnal to the semidiurnal band), so each band's
  // lines get a response of their own: the rest of the semidiurnal species and of its
  // quadrature take the semidiurnal lines' (K2, L2, nu2, ...) in-phase and quarter-cycle parts
  // apart from the diurnal ones', the rest of the diurnal species' quadrature the diurnal lines'
  // (P1, Q1, J1, ...) quarter-cycle part, and the rest of the strain's rate a part that grows
  // with frequency in both. The level's fit takes each with one coefficient, so that those
  // waves are not counted as noise; being orthogonal to the waves' columns they leave the
  // waves' estimates as they are.
  const auto atRows = [&](const std::vector<double>& values, Eigen::Ref<Eigen::MatrixXd> v,
                          Eigen::Index c) {
    for (std::size_t i = 0; i < rows; ++i)
      v(static_cast<Eigen::Index>(i), c) = values[firstRow + i];
  };
  const ObservationsWriter plainObservations = [&](Eigen::Ref<Eigen::MatrixXd> v) {
    atRows(strain.strain, v, 0);
    atRows(strain.rate, v, 1);
    for (Eigen::Index k = 0; k < lags; ++k) {
      pressureAtLag(record, firstRow, layout.lagSeconds[static_cast<std::size_t>(k)], v.col(2 + k));
    }
    atRows(strain.semidiurnal, v, 2 + lags);
    atRows(strain.semidiurnalQuadrature, v, 3 + lags);
    atRows(strain.diurnalQuadrature, v, 4 + lags);
  };
  const ResidualReader plainResidual = [&](Eigen::Index c,
                                           const Eigen::Ref<const Eigen::VectorXd>& r) {
    if (c == 0) fits.restStrain = r;
    if (c == 1) fits.restStrainRate = r;
    if (c == 2 && lags > 0) fits.pressureResidual = r;
    if (c == 2 + lags) fits.restSemidiurnal = r;
    if (c == 3 + lags) fits.restSemidiurnalQuadrature = r;
    if (c == 4 + lags) fits.restDiurnalQuadrature = r;
  };
  // Spikes and steps leave the plain fits as they are: a second pass keeps the first's. Their
  // observations take the level design's columns after the waves' and the drift's, which the
  // level's fits write afresh.
  if (fits.plainFits.empty()) {
    leastSquares(
        matrix.leftCols(base),
        [&](Eigen::Ref<Eigen::MatrixXd> m) { designMatrix(design, layout.hours, m); },
        matrix.middleCols(base, REST_COLUMNS + lags), plainObservations, fits.plainFits,
        plainResidual);
  }

  // The level with the pressure, and with only the pressure's part that the waves and the drift
  // do not hold (for the efficiency at S2: the level's S2 then keeps the pressure's S2 effect,
  // while the wandering of the pressure no longer counts as noise).
  const auto levelDesign = [&](bool tide) {
    return [&, tide](Eigen::Ref<Eigen::MatrixXd> m) {
      writeLevelDesign(record, design, layout, fits, tide, robust.stepRows, m);
    };
  };
  if (layout.hasPressure &&
      fitLevelAndTide(matrix, levelDesign(false), level, robust, design, layout, fits)) {
    return;
  }
  fitLevel(matrix, levelDesign(true), level, robust, fits.tideFits);
  fits.tideResidual = level - matrix * fits.tideFits[0].parameters;
  if (layout.hasPressure) {
    fitLevel(matrix, levelDesign(false), level, robust, fits.pressureFits);
    fits.residual = level - matrix * fits.pressureFits[0].parameters;
  } else {
    fits.residual = fits.tideResidual;
  }
}

constexpr double ROBUST_LIMIT = 6.0;  // robust spreads beyond which a value is not noise
constexpr std::size_t MAX_SPIKE_RUN = 3;
constexpr std::size_t MAX_STEPS = 10;

// Spikes: runs of at most 3 rows beyond 6 robust spreads of the residual from its running median
// over 11 rows (a step then moves the median with it, so that neither side of a step looks like a
// spike, while a run of 3 cannot move it).
void markSpikes(const Eigen::Ref<const Eigen::VectorXd>& residual, RobustRows& robust) {
  constexpr std::size_t HALF_WINDOW = 5;
  const auto n = static_cast<std::size_t>(residual.size());
  std::vector<double> deviation(n);
  runningMedian(std::span<const double>(residual.data(), n), HALF_WINDOW, deviation);
  for (std::size_t i = 0; i < n; ++i) {
    deviation[i] = residual(static_cast<Eigen::Index>(i)) - deviation[i];
  }
  const double spread = robustSpread(deviation);
  robust.spike.assign(n, 0);
  robust.spikeRuns = 0;
  robust.spikeRows = 0;
  if (!(spread > 0.0)) return;
  const auto beyond = [&](std::size_t i) { return std::abs(deviation[i]) > ROBUST_LIMIT * spread; };
  for (std::size_t i = 0; i < n;) {
    if (!beyond(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && beyond(end)) ++end;
    if (end - i <= MAX_SPIKE_RUN) {
      for (std::size_t k = i; k < end; ++k) robust.spike[k] = 1;
      ++robust.spikeRuns;
      robust.spikeRows += static_cast<std::int64_t>(end - i);
    }
    i = end;
  }
}

// The largest jump between consecutive rows that are not spikes, beyond 6 robust spreads of all
// such jumps and not yet a step: the row it starts, or rows when there is none.
std::size_t largestJump(const Eigen::Ref<const Eigen::VectorXd>& residual,
                        const RobustRows& robust) {
  const auto n = static_cast<std::size_t>(residual.size());
  std::vector<double> jumps;
  std::vector<std::size_t> at;
  std::size_t previous = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (robust.spike[i] != 0) continue;
    if (previous < n) {
      jumps.push_back(residual(static_cast<Eigen::Index>(i)) -
                      residual(static_cast<Eigen::Index>(previous)));
      at.push_back(i);
    }
    previous = i;
  }
  if (jumps.size() < 2) return n;
  const double spread = robustSpread(jumps);
  std::size_t best = n;
  double largest = ROBUST_LIMIT * spread;
  for (std::size_t k = 0; k < jumps.size(); ++k) {
    const bool taken =
        std::find(robust.stepRows.begin(), robust.stepRows.end(), at[k]) != robust.stepRows.end();
    if (!taken && std::abs(jumps[k]) > largest) {
      largest = std::abs(jumps[k]);
      best = at[k];
    }
  }
  return spread > 0.0 ? best : n;
}

// BIC of a level fit on the rows that are not spikes.
double levelBic(const HarmonicFit& fit, Eigen::Index columns, const RobustRows& robust) {
  const double n = static_cast<double>(fit.rows - robust.spikeRows);
  const auto p = static_cast<double>(columns);
  const double rss = fit.residualStd * fit.residualStd * (n - p);
  return rss > 0.0 ? n * std::log(rss / n) + p * std::log(n)
                   : -std::numeric_limits<double>::infinity();
}

// The robust pass: spikes from the first fit's residual, then steps one at a time, the largest
// jump first, each kept while BIC drops (10 at most), then the spikes again from the residual
// with the steps. True when it found anything.
bool findStepsAndSpikes(const ObservedRecord& record, const FitDesign& design,
                        const LagLayout& layout, Fits& fits, RobustRows& robust) {
  const HarmonicFit& firstFit = layout.hasPressure ? fits.pressureFits[0] : fits.tideFits[0];
  if (!firstFit.fullRank) return false;
  Eigen::VectorXd residual = fits.residual;
  // A residual below a nanometre is rounding (a record made by a model), not a logger's noise.
  constexpr double ROUNDING = 1e-9;  // m
  if (robustSpread(std::vector<double>(residual.data(), residual.data() + residual.size())) <
      ROUNDING) {
    return false;
  }
  markSpikes(residual, robust);
  // The trials are fitted in the level's own design, which grows by a column for each; it holds
  // the first design again when nothing is found.
  const bool tide = !layout.hasPressure;
  Eigen::MatrixXd& matrix = fits.matrix;
  const Eigen::Index firstColumns = matrix.cols();
  std::vector<std::size_t> trialRows;
  const DesignWriter withTrialSteps = [&](Eigen::Ref<Eigen::MatrixXd> m) {
    writeLevelDesign(record, design, layout, fits, tide, trialRows, m);
  };
  // Without spikes the first fit is the one to start from, as it lies.
  std::vector<HarmonicFit> current = {firstFit};
  if (robust.spikeRows > 0) {
    fitLevel(matrix, withTrialSteps, fits.level, robust, current);
    if (!current[0].fullRank) return false;
    residual = fits.level - matrix * current[0].parameters;
  }
  double bic = levelBic(current[0], matrix.cols(), robust);
  const auto n = static_cast<std::size_t>(residual.size());
  while (robust.stepRows.size() < MAX_STEPS) {
    const std::size_t row = largestJump(residual, robust);
    if (row >= n) break;
    trialRows = robust.stepRows;
    trialRows.push_back(row);
    matrix.resize(matrix.rows(), firstColumns + static_cast<Eigen::Index>(trialRows.size()));
    std::vector<HarmonicFit> trial;
    fitLevel(matrix, withTrialSteps, fits.level, robust, trial);
    if (!trial[0].fullRank) break;
    const double trialBic = levelBic(trial[0], matrix.cols(), robust);
    if (!(trialBic < bic)) break;
    robust.stepRows.push_back(row);
    current = std::move(trial);
    bic = trialBic;
    residual = fits.level - matrix * current[0].parameters;
  }
  markSpikes(residual, robust);
  const bool found = robust.spikeRows > 0 || !robust.stepRows.empty();
  if (!found) {
    trialRows.clear();
    matrix.resize(matrix.rows(), firstColumns);
    withTrialSteps(matrix);
  }
  return found;
}

// The level's fit whole in the result: its parameters' names, values and covariance.
void keepLevelFit(const FitDesign& design, const LagLayout& layout, const HarmonicFit& levelFit,
                  ResponseResult& result) {
  result.levelResidualStd = levelFit.residualStd;
  for (const std::size_t w : design.waves) {
    result.parameterNames.push_back(std::string(RESPONSE_WAVES[w].name) + "_cos");
    result.parameterNames.push_back(std::string(RESPONSE_WAVES[w].name) + "_sin");
  }
  for (std::int32_t d = 0; d <= design.driftDegree; ++d) {
    result.parameterNames.push_back("drift_" + std::to_string(d));
  }
  result.parameterNames.emplace_back("rest_strain");
  result.parameterNames.emplace_back("rest_strain_rate");
  result.parameterNames.emplace_back("rest_semidiurnal_strain");
  result.parameterNames.emplace_back("rest_semidiurnal_quadrature");
  result.parameterNames.emplace_back("rest_diurnal_quadrature");
  for (std::int32_t k = 0; layout.hasPressure && k <= layout.lags; ++k) {
    result.parameterNames.push_back("pressure_lag_" + std::to_string(k));
  }
  const auto named = static_cast<Eigen::Index>(result.parameterNames.size());
  for (Eigen::Index k = 1; k <= levelFit.parameters.size() - named; ++k) {
    result.parameterNames.push_back("step_" + std::to_string(k));
  }
  const Eigen::Index p = levelFit.parameters.size();
  for (Eigen::Index i = 0; i < p; ++i) {
    result.parameters.push_back(levelFit.parameters(i));
    for (Eigen::Index j = 0; j < p; ++j) result.covariance.push_back(levelFit.covariance(i, j));
  }
}

// The factor on a wave's white variance: its band's noise at its speed over the residual's
// variance (the band's mean where no wave's own was found).
double bandScale(const ResponseResult& result, std::size_t wave) {
  if (wave < result.waveNoiseRatios.size()) return result.waveNoiseRatios[wave];
  return wave == O1 || wave == K1 ? result.diurnalNoiseRatio : result.semidiurnalNoiseRatio;
}

// The residual's lag-1 autocorrelation and its power in the two tidal bands; a statement when it
// is far from white.
void residualDiagnostics(const LagLayout& layout, const FitDesign& design,
                         const std::vector<double>& speeds,
                         const Eigen::Ref<const Eigen::VectorXd>& residual, double residualStd,
                         ResponseResult& result) {
  std::vector<double> fitted;
  for (const std::size_t w : design.waves) fitted.push_back(speeds[w]);
  const double variance = residualStd * residualStd;
  if (variance > 0.0) {
    // Each band's noise at every wave's speed, the other band's waves' values then dropped.
    std::vector<double> diurnal(speeds.size()), semidiurnal(speeds.size());
    result.diurnalNoiseRatio =
        diurnalNoiseVariance(residual, layout.hours, fitted, speeds, diurnal) / variance;
    result.semidiurnalNoiseRatio =
        semidiurnalNoiseVariance(residual, layout.hours, fitted, speeds, semidiurnal) / variance;
    result.waveNoiseRatios.resize(speeds.size());
    for (std::size_t w = 0; w < speeds.size(); ++w) {
      result.waveNoiseRatios[w] = (w == O1 || w == K1 ? diurnal[w] : semidiurnal[w]) / variance;
    }
  }
  result.residualLag1 = lagOneAutocorrelation(residual, layout.hours, result.recordIntervalHours);
  const double phi = result.residualLag1;
  if (phi > 0.5) {
    result.statements.push_back(
        "The residual is far from white noise: its lag-1 autocorrelation is " + number(phi, 3) +
        " at the record's interval of " + number(result.recordIntervalHours, 3) +
        " h, so errors for white noise would understate slow estimates by about a factor of "
        "sqrt((1 + r) / (1 - r)) = " +
        number(std::sqrt((1.0 + phi) / (1.0 - phi)), 3) +
        "; the errors given are from the residual's power in each wave's band (" +
        number(std::sqrt(result.diurnalNoiseRatio), 3) + " and " +
        number(std::sqrt(result.semidiurnalNoiseRatio), 3) +
        " times the white ones in the diurnal and semidiurnal bands) and, for the regression's "
        "efficiency, from its autocorrelation.");
  }
}

// What the noise of the level's rows and their autocovariances give a wave's coloured error.
struct RowNoise {
  const Eigen::MatrixXd& design;  // the level's, its steps last
  const RobustRows& robust;
  Eigen::VectorXd gamma;  // the residual's autocovariances up to the reach
  Eigen::Index reach = 0;
};

// The part of a wave's level covariance (of the real and imaginary parts of a - i b) that comes
// from the pressure's coefficients, white and coloured: the wave's estimate is the plain fit's
// less G p, G the plain fits of the lag columns on the waves and the drift at the wave's pair and
// p the lag coefficients, whose white covariance is W; the white part is G W G', the coloured
// one that of the two sums G p, each z'e with z = X (X'X)^-1 c (c: G's row at the lag columns),
// from the residual's autocovariances.
void pressurePartOfWave(const LagLayout& layout, const HarmonicFit& levelFit, const Fits& fits,
                        const RowNoise& noise, Eigen::Index at, Eigen::Index firstLag,
                        double bandScale, double (&white)[2][2], double (&coloured)[2][2]) {
  const Eigen::Index lags = lagColumns(layout);
  const double s2 = levelFit.residualStd * levelFit.residualStd;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) white[a][b] = coloured[a][b] = 0.0;
  }
  if (lags == 0 || !(s2 > 0.0)) return;
  Eigen::MatrixXd g(2, lags);
  for (Eigen::Index k = 0; k < lags; ++k) {
    const HarmonicFit& lagFit = fits.plainFits[static_cast<std::size_t>(2 + k)];
    g(0, k) = lagFit.parameters(at);
    g(1, k) = lagFit.parameters(at + 1);
  }
  const Eigen::Matrix2d gwg =
      g * levelFit.covariance.block(firstLag, firstLag, lags, lags) * g.transpose();
  // In the parts of a - i b: the imaginary part is -b.
  white[0][0] = gwg(0, 0);
  white[1][1] = gwg(1, 1);
  white[0][1] = white[1][0] = -gwg(0, 1);
  // A part below 1e-5 of the wave's white variance is coloured by the band's factor as the rest
  // (the sums' own colour could move the wave's error by a few parts in 1e4 at most): the
  // pressure matters at S2 and where it has lines of its own, and its sums cost rows times reach.
  const double waveVariance = levelFit.covariance(at, at) + levelFit.covariance(at + 1, at + 1);
  if (gwg.trace() < 1e-5 * waveVariance) {
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) coloured[a][b] = bandScale * white[a][b];
    }
    return;
  }
  const Eigen::MatrixXd weights =
      levelFit.covariance.middleCols(firstLag, lags) * g.transpose() / s2;
  Eigen::MatrixXd z = noise.design * weights;
  for (std::size_t i = 0; i < noise.robust.spike.size(); ++i) {
    if (noise.robust.spike[i] != 0) z.row(static_cast<Eigen::Index>(i)).setZero();
  }
  double c[2][2];
  bartlettCovariance(z.col(0), z.col(1), noise.gamma, noise.reach, c);
  coloured[0][0] = c[0][0];
  coloured[1][1] = c[1][1];
  coloured[0][1] = coloured[1][0] = -c[0][1];
}

// The response at each fitted wave: the level over the negative strain. Its coloured covariance
// has two parts. The plain fit's, whose noise is the residual's near the wave's speed: the white
// covariance times the band's noise over the residual's variance. And the pressure's, through
// the lag coefficients taken out (at S2 the air pressure's own S2 times the efficiency): their
// sums at the wave are red where the residual and the pressure are, which the band's factor
// would understate, and take their error from the residual's autocovariances.
void waveResponses(const FitDesign& design, const LagLayout& layout, const HarmonicFit& levelFit,
                   const HarmonicFit& strainFit, const Fits& fits, const RowNoise& noise,
                   std::vector<Complex>& strainAmplitudes, ResponseResult& result) {
  const Eigen::Index firstLag = baseColumns(design) + REST_COLUMNS;
  for (std::size_t k = 0; k < design.waves.size(); ++k) {
    const std::size_t w = design.waves[k];
    WaveResponse& wave = result.waves[w];
    const auto at = static_cast<Eigen::Index>(2 * k);
    Complex level, strainZ;
    double levelCov[2][2], strainCov[2][2];
    waveAmplitude(levelFit, at, level, levelCov);
    waveAmplitude(strainFit, at, strainZ, strainCov);
    strainAmplitudes[w] = strainZ;
    wave.levelAmplitude = std::abs(level);
    wave.strainAmplitude = std::abs(strainZ);
    const double scale = bandScale(result, w);
    double pressureWhite[2][2], pressureColoured[2][2];
    pressurePartOfWave(layout, levelFit, fits, noise, at, firstLag, scale, pressureWhite,
                       pressureColoured);
    double colouredCov[2][2];
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        colouredCov[a][b] = scale * (levelCov[a][b] - pressureWhite[a][b]) + pressureColoured[a][b];
      }
    }
    // r = -level / strain is linear in the level's parts: r = level * g with g = -1 / strain.
    const Complex g = -1.0 / strainZ;
    wave.response = level * g;
    const double j[2][2] = {{g.real(), -g.imag()}, {g.imag(), g.real()}};
    const auto carried = [&j](const double(&c)[2][2], double(&out)[2][2]) {
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          double sum = 0.0;
          for (int p = 0; p < 2; ++p) {
            for (int q = 0; q < 2; ++q) sum += j[a][p] * c[p][q] * j[b][q];
          }
          out[a][b] = sum;
        }
      }
    };
    double whiteCov[2][2];
    carried(levelCov, whiteCov);
    carried(colouredCov, wave.covariance);
    double ampError = 0.0, phaseError = 0.0;
    polarErrors(wave.response, whiteCov, ampError, phaseError);
    double colouredAmpError = 0.0, colouredPhaseError = 0.0;
    polarErrors(wave.response, wave.covariance, colouredAmpError, colouredPhaseError);
    wave.amplitude = symmetricEstimate(std::abs(wave.response), colouredAmpError);
    wave.amplitude.stdErrorWhite = ampError;
    wave.phase = symmetricEstimate(std::arg(wave.response) * RAD_TO_DEG, colouredPhaseError);
    wave.phase.stdErrorWhite = phaseError;
  }
}

// The fitted parts of each row: the tide (the waves and the rest of the tide), the drift, the
// pressure and the residual; NaN outside the fitted rows.
void fittedParts(const ObservedRecord& record, const FitDesign& design, const LagLayout& layout,
                 const HarmonicFit& levelFit, const Eigen::Ref<const Eigen::MatrixXd>& levelMatrix,
                 ResponseResult& result) {
  const std::size_t n = record.unixSeconds.size();
  const std::size_t firstRow = layout.firstRow;
  const std::size_t rows = layout.rows;
  const bool hasPressure = layout.hasPressure;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  result.tidalPart.assign(n, nan);
  result.pressurePart.assign(n, nan);
  result.driftPart.assign(n, nan);
  result.residual.assign(n, nan);
  const auto waveColumns = static_cast<Eigen::Index>(2 * design.waves.size());
  const Eigen::Index driftColumns = design.driftDegree + 1;
  const Eigen::Index pressureColumnCount = lagColumns(layout);
  const Eigen::Index stepCount =
      levelMatrix.cols() - waveColumns - driftColumns - REST_COLUMNS - pressureColumnCount;
  // Each part formed over the fitted rows in turn, so that one such column is held beside the
  // result's.
  const auto fittedRows = [&](std::vector<double>& part) {
    return Eigen::Map<Eigen::VectorXd>(part.data() + firstRow, static_cast<Eigen::Index>(rows));
  };
  {
    const Eigen::VectorXd tidal =
        levelMatrix.leftCols(waveColumns) * levelFit.parameters.head(waveColumns) +
        levelMatrix.middleCols(waveColumns + driftColumns, REST_COLUMNS) *
            levelFit.parameters.segment(waveColumns + driftColumns, REST_COLUMNS);
    fittedRows(result.tidalPart) = tidal;
  }
  {
    // The level's steps belong to the drift: the logger's level, not the aquifer's.
    Eigen::VectorXd drift = levelMatrix.middleCols(waveColumns, driftColumns) *
                            levelFit.parameters.segment(waveColumns, driftColumns);
    if (stepCount > 0) {
      drift += levelMatrix.rightCols(stepCount) * levelFit.parameters.tail(stepCount);
    }
    fittedRows(result.driftPart) = drift;
  }
  const Eigen::Index p0 = waveColumns + driftColumns + REST_COLUMNS;
  if (hasPressure && pressureColumnCount > 0) {
    const Eigen::VectorXd pressurePart = levelMatrix.middleCols(p0, pressureColumnCount) *
                                         levelFit.parameters.segment(p0, pressureColumnCount);
    fittedRows(result.pressurePart) = pressurePart;
  } else {
    fittedRows(result.pressurePart).setZero();
  }
  for (std::size_t i = firstRow; i < firstRow + rows; ++i) {
    result.residual[i] = record.level[i] - ((result.tidalPart[i] + result.driftPart[i]) +
                                            (hasPressure ? result.pressurePart[i] : 0.0));
  }
}

// The steps with their sizes (coloured errors, as the regression's efficiency) and the spikes'
// count in the result; the spikes' residuals set to 0, as they are out of the fits.
void keepSteps(const ObservedRecord& record, const LagLayout& layout, const RobustRows& robust,
               const HarmonicFit& levelFit, const Eigen::Ref<const Eigen::MatrixXd>& levelMatrix,
               Eigen::VectorXd& residual, ResponseResult& result) {
  result.spikeRuns = robust.spikeRuns;
  result.spikeRows = robust.spikeRows;
  for (std::size_t i = 0; i < robust.spike.size(); ++i) {
    if (robust.spike[i] != 0) residual(static_cast<Eigen::Index>(i)) = 0.0;
  }
  const Eigen::Index p = levelMatrix.cols();
  const auto steps = static_cast<Eigen::Index>(robust.stepRows.size());
  const double s2 = levelFit.residualStd * levelFit.residualStd;
  const double phi = lagOneAutocorrelation(residual, layout.hours, result.recordIntervalHours);
  const Eigen::Index reach = autocorrelationReach(phi, residual.size());
  const Eigen::VectorXd gamma =
      s2 > 0.0 && steps > 0
          ? residualAutocovariances(residual, reach, static_cast<double>(residual.size() - p))
          : Eigen::VectorXd();
  for (Eigen::Index k = 0; k < steps; ++k) {
    const Eigen::Index column = p - steps + k;
    LevelStep step;
    const std::size_t row = layout.firstRow + robust.stepRows[static_cast<std::size_t>(k)];
    step.row = static_cast<std::int64_t>(row);
    step.unixSeconds = record.unixSeconds[row];
    const double white = std::sqrt(std::max(0.0, levelFit.covariance(column, column)));
    double coloured = white;
    if (s2 > 0.0) {
      Eigen::MatrixXd z = coefficientSumLoadings(levelFit, levelMatrix, column, 1, 1);
      for (std::size_t i = 0; i < robust.spike.size(); ++i) {
        if (robust.spike[i] != 0) z(static_cast<Eigen::Index>(i), 0) = 0.0;
      }
      coloured = std::sqrt(bartlettVariance(z, gamma, reach));
    }
    step.size = symmetricEstimate(levelFit.parameters(column), coloured);
    step.size.stdErrorWhite = white;
    result.steps.push_back(step);
  }
}

// The two efficiencies side by side: a regression's (the response once every lag has acted) far
// from S2's (the response at two cycles a day) says the response is delayed or depends on
// frequency.
void compareEfficiencies(ResponseResult& result) {
  const Estimate& r = result.efficiencyRegression;
  const Estimate& f = result.efficiencyS2;
  if (!r.known || !f.known) return;
  const double error = std::hypot(r.stdError, f.stdError);
  if (!(error > 0.0)) return;
  result.efficiencyDifferenceZ = std::abs(r.value - f.value) / error;
  if (result.efficiencyDifferenceZ > 3.0) {
    result.statements.push_back(
        "The two barometric efficiencies differ by more than their errors allow (" +
        number(r.value, 3) + " from the regression, " + number(f.value, 3) + " at S2, " +
        number(result.efficiencyDifferenceZ, 3) +
        " joint standard errors apart): the level's response to the air pressure is delayed or "
        "depends on frequency (the casing's storage, a skin, or air flow through the unsaturated "
        "zone). The regression's efficiency is the response once every lag has acted; S2's is "
        "the response at two cycles a day; the lag coefficients' cumulative sum in the JSON shows "
        "the response over lag.");
  }
}

// The lag coefficients' coloured covariance, for the barometric responses at the waves: their
// sums at a tidal frequency take the residual's power wherever the loadings have theirs, which
// for lags of a wandering pressure is at long periods as much as near the wave. Those responses
// leave the last lag out, so with two lags or one they are lag 0's alone, whose coloured error
// the barometric response function holds: nothing is formed then.
void lagCovarianceColoured(const HarmonicFit& levelFit,
                           const Eigen::Ref<const Eigen::MatrixXd>& levelMatrix,
                           const Eigen::Ref<const Eigen::VectorXd>& residual, Eigen::Index firstLag,
                           Eigen::Index count, ResponseResult& result) {
  const double s2 = levelFit.residualStd * levelFit.residualStd;
  if (!(s2 > 0.0) || count < 3 || residual.size() == 0) return;
  const Eigen::Index reach = autocorrelationReach(result.residualLag1, residual.size());
  const Eigen::VectorXd gamma = residualAutocovariances(
      residual, reach, static_cast<double>(residual.size() - levelMatrix.cols()));
  const Eigen::MatrixXd c =
      colouredCoefficientCovariance(levelFit, levelMatrix, firstLag, count, gamma, reach);
  result.lagCovarianceColoured.resize(static_cast<std::size_t>(count * count));
  for (Eigen::Index i = 0; i < count; ++i) {
    for (Eigen::Index j = 0; j < count; ++j)
      result.lagCovarianceColoured[static_cast<std::size_t>(i * count + j)] = c(i, j);
  }
}

// Barometric efficiency from the regression: the level falls by BE metres for a metre of water
// of pressure, once every lag has acted: BE = -(b0 + b1 + ... + bK).
void regressionEfficiency(const FitDesign& design, const LagLayout& layout,
                          const HarmonicFit& levelFit,
                          const Eigen::Ref<const Eigen::MatrixXd>& levelMatrix,
                          const Eigen::Ref<const Eigen::VectorXd>& residual,
                          ResponseResult& result) {
  if (!layout.hasPressure) return;
  const auto waveColumns = static_cast<Eigen::Index>(2 * design.waves.size());
  const Eigen::Index driftColumns = design.driftDegree + 1;
  const Eigen::Index p0 = waveColumns + driftColumns + REST_COLUMNS;
  const Eigen::Index count = layout.lags + 1;
  const double sum = levelFit.parameters.segment(p0, count).sum();
  const double variance = levelFit.covariance.block(p0, p0, count, count).sum();
  // Coloured: the sum is z'e with z = X (X'X)^-1 c, c the sum over the lag columns; its variance
  // from the residual's autocovariances.
  const double s2 = levelFit.residualStd * levelFit.residualStd;
  double coloured = variance;
  if (s2 > 0.0) {
    const Eigen::Index reach = autocorrelationReach(result.residualLag1, residual.size());
    coloured = bartlettVariance(
        coefficientSumLoadings(levelFit, levelMatrix, p0, count, 1).col(0),
        residualAutocovariances(residual, reach,
                                static_cast<double>(residual.size() - levelMatrix.cols())),
        reach);
  }
  result.efficiencyRegression = symmetricEstimate(-sum, std::sqrt(coloured));
  result.efficiencyRegression.stdErrorWhite = std::sqrt(std::max(0.0, variance));
}

// The barometric efficiency in the frequency domain, from the fits in which the pressure's waves
// stay in the level, beside the regression's.
void efficiencies(const FitDesign& design, const LagLayout& layout, const Fits& fits,
                  const std::vector<double>& speeds, const std::vector<Complex>& strainAmplitudes,
                  ResponseResult& result) {
  if (!layout.hasPressure) {
    result.whyNoS2Efficiency = "the record has no pressure";
    return;
  }
  const auto indexOf = [&design](std::size_t wave) {
    return static_cast<Eigen::Index>(
        2 * static_cast<std::size_t>(std::find(design.waves.begin(), design.waves.end(), wave) -
                                     design.waves.begin()));
  };
  const HarmonicFit& pressureFit = fits.plainFits[2];
  const Eigen::VectorXd& pressureResidual = fits.pressureResidual;
  // The level's S2 in the fit without the pressure's waves: coloured by that fit's residual.
  const HarmonicFit& tideFit = fits.tideFits[0];
  const Eigen::VectorXd& tideResidual = fits.tideResidual;
  std::vector<double> fitted;
  for (const std::size_t w : design.waves) fitted.push_back(speeds[w]);
  const double tideVariance = tideFit.residualStd * tideFit.residualStd;
  const double levelScale =
      tideVariance > 0.0
          ? semidiurnalNoiseVariance(tideResidual, layout.hours, fitted) / tideVariance
          : 1.0;
  frequencyDomainEfficiency(tideFit, pressureFit, pressureResidual, layout.hours, speeds,
                            indexOf(M2), indexOf(S2), strainAmplitudes[S2] / strainAmplitudes[M2],
                            levelScale, result);
  compareEfficiencies(result);
}

}  // namespace

double separationDays(double speedA, double speedB) {
  return 360.0 / std::abs(speedA - speedB) / 24.0;
}

ResponseResult analyseResponse(const ObservedRecord& record, const ResponseOptions& options) {
  return analyseResponseWithStrain(record, strainAtTimes(options.station, record.unixSeconds),
                                   options);
}

ResponseResult analyseResponseWithStrain(const ObservedRecord& record, const StrainAtTimes& strain,
                                         const ResponseOptions& options) {
  ResponseResult result;
  const std::size_t n = record.unixSeconds.size();
  result.rows = static_cast<std::int64_t>(n);
  const double first = record.unixSeconds.front();
  const double last = record.unixSeconds.back();
  result.spanDays = (last - first) / 86400.0;
  std::vector<double> speeds;
  for (const TidalWave& w : RESPONSE_WAVES) speeds.push_back(waveSpeed(w));

  FitDesign design;
  design.driftDegree = options.driftDegree;
  if (!resolvableWaves(speeds, n, design, result)) return result;
  const LagLayout layout = laggedPressure(record, strain, design, options, result);
  if (!rowsAfterLags(record, layout, result)) return result;
  Fits fits;
  RobustRows robust;
  fitAll(record, strain, design, layout, robust, fits);
  result.stepsSought = options.findSteps;
  if (options.findSteps && findStepsAndSpikes(record, design, layout, fits, robust)) {
    fitAll(record, strain, design, layout, robust, fits);
  }
  // The level's design holds what the report needs of these now.
  fits.level.resize(0);
  fits.restStrain.resize(0);
  fits.restStrainRate.resize(0);
  fits.restSemidiurnal.resize(0);
  fits.restSemidiurnalQuadrature.resize(0);
  fits.restDiurnalQuadrature.resize(0);
  const HarmonicFit& strainFit = fits.plainFits[0];
  const HarmonicFit& levelFit = layout.hasPressure ? fits.pressureFits[0] : fits.tideFits[0];
  const Eigen::MatrixXd& levelMatrix = fits.matrix;
  if (!strainFit.fullRank || !levelFit.fullRank) {
    result.status = ResponseStatus::TooShort;
    result.statements.push_back(
        "The record's times do not separate the waves, the drift and the pressure (the least "
        "squares are rank deficient), so no response can be given.");
    return result;
  }
  keepLevelFit(design, layout, levelFit, result);
  fittedParts(record, design, layout, levelFit, levelMatrix, result);
  Eigen::VectorXd residual = std::move(fits.residual);
  keepSteps(record, layout, robust, levelFit, levelMatrix, residual, result);
  residualDiagnostics(layout, design, speeds, residual, levelFit.residualStd, result);
  std::vector<Complex> strainAmplitudes(RESPONSE_WAVES.size());
  regressionEfficiency(design, layout, levelFit, levelMatrix, residual, result);
  RowNoise noise{levelMatrix, robust, {}, 0};
  if (layout.hasPressure) {
    noise.reach = autocorrelationReach(result.residualLag1, residual.size());
    noise.gamma = residualAutocovariances(
        residual, noise.reach, static_cast<double>(residual.size() - levelMatrix.cols()));
  }
  waveResponses(design, layout, levelFit, strainFit, fits, noise, strainAmplitudes, result);
  efficiencies(design, layout, fits, speeds, strainAmplitudes, result);
  if (layout.hasPressure) {
    const auto firstLag =
        static_cast<Eigen::Index>(2 * design.waves.size()) + design.driftDegree + 1 + REST_COLUMNS;
    lagCovarianceColoured(levelFit, levelMatrix, residual, firstLag, lagColumns(layout), result);
    barometricResponseFunction(levelFit, levelMatrix, residual, firstLag, layout.lagSeconds,
                               autocorrelationReach(result.residualLag1, residual.size()),
                               result.lagCovarianceColoured, result.brf);
  }
  result.classification = classifyBarometricResponse(result.brf.lagHours, result.brf.cumulative,
                                                     result.brf.stdError, result.brf.fallStdError,
                                                     result.lagsChosen ? result.lagMaxHours : 0.0);
  result.admittance = bandAdmittance(result.waves);
  aquiferFromM2(options, result);
  rankWellModels(options, result);
  return result;
}

}  // namespace tidegen
