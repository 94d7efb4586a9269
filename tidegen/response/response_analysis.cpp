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
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "tidegen/response/response_fit.h"
#include "tidegen/response/response_inversion.h"

namespace tidegen {

namespace {

using Complex = std::complex<double>;

constexpr double Z95 = 1.959963984540054;  // the two-sided 95 % point of the normal distribution
constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;
constexpr std::size_t O1 = 0, K1 = 1, N2 = 2, M2 = 3, S2 = 4;
constexpr std::int32_t MAX_LAGS = 48;  // lag columns past lag 0

double omegaOf(const std::size_t& wave) {
  return waveSpeed(RESPONSE_WAVES[wave]) * std::numbers::pi / 180.0 / 3600.0;  // rad/s
}

std::string number(const double& value, const int& digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  return buffer;
}

// The complex amplitude a - i b of a cos(w t) + b sin(w t), and the covariance of its real and
// imaginary parts.
void waveAmplitude(const FitResult& fit, const Eigen::Index& at, Complex& z, double (&c)[2][2]) {
  const double a = fit.parameters(at);
  const double b = fit.parameters(at + 1);
  z = Complex(a, -b);
  c[0][0] = fit.covariance(at, at);
  c[1][1] = fit.covariance(at + 1, at + 1);
  c[0][1] = -fit.covariance(at, at + 1);
  c[1][0] = c[0][1];
}

// Standard errors of the modulus and the argument (degrees) of z from the covariance of its
// parts.
void polarErrors(const Complex& z, const double (&c)[2][2], double& modulusError,
                 double& phaseError) {
  const double m = std::abs(z);
  const double x = z.real() / m;
  const double y = z.imag() / m;
  modulusError =
      std::sqrt(std::max(0.0, x * x * c[0][0] + 2.0 * x * y * c[0][1] + y * y * c[1][1]));
  const double gx = -y / m;
  const double gy = x / m;
  phaseError =
      std::sqrt(std::max(0.0, gx * gx * c[0][0] + 2.0 * gx * gy * c[0][1] + gy * gy * c[1][1])) *
      RAD_TO_DEG;
}

// An estimate with its standard error and the normal 95 % interval about it.
Estimate symmetricEstimate(const double& value, const double& stdError) {
  return {true, value, stdError, value - Z95 * stdError, value + Z95 * stdError};
}

// An estimate of a positive quantity from its logarithm's value and standard error.
Estimate logEstimate(const double& logValue, const double& logError) {
  Estimate e;
  e.known = std::isfinite(logValue) && std::isfinite(logError);
  if (!e.known) return e;
  e.value = std::exp(logValue);
  e.stdError = e.value * logError;
  e.low = std::exp(logValue - Z95 * logError);
  e.high = std::exp(logValue + Z95 * logError);
  return e;
}

// The pressure at time t, linear between the record's values (the first value before it).
double pressureAt(const std::vector<double>& times, const std::vector<double>& pressure,
                  const double& t) {
  const auto upper = std::upper_bound(times.begin(), times.end(), t);
  if (upper == times.begin()) return pressure.front();
  if (upper == times.end()) return pressure.back();
  const auto i = static_cast<std::size_t>(upper - times.begin());
  const double w = (t - times[i - 1]) / (times[i] - times[i - 1]);
  return pressure[i - 1] + w * (pressure[i] - pressure[i - 1]);
}

// The variance of white noise that would give the residual's power in the semidiurnal band
// (26.25 to 33.75 degrees an hour, the fitted waves and K2 left out): with A, B the residual's
// cosine and sine sums times 2/n at a speed, white noise of variance v gives A^2 + B^2 of 4 v / n
// on average. A residual that wanders (the air pressure's) holds far less in the band than its
// variance says.
double semidiurnalNoiseVariance(const Eigen::VectorXd& residual, std::span<const double> hours,
                                const std::vector<double>& fittedSpeeds) {
  const double spanHours = hours.back() - hours.front();
  // At the record's frequency spacing, but 64 speeds at most (128 degrees of freedom, the
  // variance to about 12 %): a year's spacing would be 180 sums over every row.
  const double step = std::max(360.0 / spanHours, 7.5 / 64.0);
  const auto n = static_cast<double>(residual.size());
  double sum = 0.0;
  std::int64_t count = 0;
  for (double speed = 26.25; speed <= 33.75; speed += step) {
    bool near = std::abs(speed - 30.0821373) < step;
    for (const double fitted : fittedSpeeds) near = near || std::abs(speed - fitted) < step;
    if (near) continue;
    const double omega = speed * std::numbers::pi / 180.0;
    double a = 0.0, b = 0.0;
    for (Eigen::Index i = 0; i < residual.size(); ++i) {
      const double phase = omega * hours[static_cast<std::size_t>(i)];
      a += residual(i) * std::cos(phase);
      b += residual(i) * std::sin(phase);
    }
    a *= 2.0 / n;
    b *= 2.0 / n;
    sum += n * (a * a + b * b) / 4.0;
    ++count;
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The barometric efficiency in the frequency domain (e.g. Acworth et al., 2016, Geophysical
// Research Letters 43, 11671-11678): the S2 level without its earth-tide part (M2's response
// times the S2 strain, strainRatio = e_S2 / e_M2) over the S2 pressure,
// BE = -Re[(L_S2 - L_M2 e_S2 / e_M2) / P_S2]; the pressure's S2 must stand out of its noise.
// atM2 and atS2 are the waves' first columns in both fits.
void frequencyDomainEfficiency(const FitResult& level0, const FitResult& pressureFit,
                               const Eigen::VectorXd& pressureResidual,
                               std::span<const double> hours, const std::vector<double>& speeds,
                               const Eigen::Index& atM2, const Eigen::Index& atS2,
                               const Complex& strainRatio, ResponseResult& result) {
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
    // The level's and the pressure's estimates are taken as independent.
    const Eigen::Index levelIndex[4] = {atM2, atM2 + 1, atS2, atS2 + 1};
    double variance = 0.0;
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) {
        variance += gradient[a] * level0.covariance(levelIndex[a], levelIndex[b]) * gradient[b];
      }
    }
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        variance += gradient[4 + a] * pressureScale * pressureFit.covariance(atS2 + a, atS2 + b) *
                    gradient[4 + b];
      }
    }
    result.efficiencyS2 = symmetricEstimate(be, std::sqrt(std::max(0.0, variance)));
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
  const bool haveS = options.storativity > 0.0 || options.thickness > 0.0;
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
    if (m2.phase.low < 0.0 && haveS) {
      // A lower bound of T from the most negative phase the interval allows.
      InversionValues v;
      const Complex worst = std::polar(m2.amplitude.value, m2.phase.low / RAD_TO_DEG);
      if (invert(inv, worst, v)) {
        aq.transmissivity.known = false;
        aq.transmissivity.low = v.T;
        say.push_back("T is at least " + number(v.T, 3) +
                      " m^2/s (the open-well model at the lower end of the phase's interval).");
      }
    }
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
    if (!inv.leaky) aq.transmissivity = logEstimate(std::log(v.T), e.T);
    if (inv.leaky) aq.conductance = logEstimate(std::log(v.conductance), e.conductance);
    if (options.storativity > 0.0) {
      aq.storativity = {true, options.storativity, 0.0, options.storativity, options.storativity};
    } else {
      aq.storativity = logEstimate(std::log(v.S), e.S);
      aq.specificStorage = logEstimate(std::log(v.Ss), e.Ss);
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
        aq.transmissivityO1 = logEstimate(std::log(vo.T), eo.T);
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
      t = logEstimate(std::log(v.T), e.T);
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
  if (aq.model == "open well" && haveS) {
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
  if (aq.model != "none") {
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
bool resolvableWaves(const std::vector<double>& speeds, const std::size_t& n, FitDesign& design,
                     ResponseResult& result) {
  const double needM2S2 = separationDays(speeds[M2], speeds[S2]);
  const double needO1K1 = separationDays(speeds[O1], speeds[K1]);
  const double needN2M2 = separationDays(speeds[N2], speeds[M2]);
  if (result.spanDays < needM2S2 || n < 24) {
    result.status = ResponseStatus::TooShort;
    result.statements.push_back("The record spans " + number(result.spanDays, 3) +
                                " days; M2 and S2 are fitted apart only over " +
                                number(needM2S2, 3) +
                                " days or more, so no response can be given.");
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
  std::int32_t lags = -1;  // lag columns past lag 0; -1: no pressure
  std::size_t firstRow = 0;
  std::size_t rows = 0;
  std::vector<double> hours;  // of each fitted row from the record's first
  Eigen::MatrixXd lagged;     // the pressure at each fitted row and lag, lag 0 first
};

// The lagged pressures: lags in steps of the median interval, rows from the first time that has
// every lag inside the record.
LagLayout laggedPressure(const ObservedRecord& record, const ResponseOptions& options,
                         ResponseResult& result) {
  LagLayout layout;
  const std::size_t n = record.unixSeconds.size();
  const double first = record.unixSeconds.front();
  const bool hasPressure = !record.pressure.empty();
  layout.hasPressure = hasPressure;
  std::vector<double> intervals;
  for (std::size_t i = 1; i < n; ++i)
    intervals.push_back(record.unixSeconds[i] - record.unixSeconds[i - 1]);
  std::nth_element(intervals.begin(),
                   intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2),
                   intervals.end());
  // The lags are at the median interval, but never more than MAX_LAGS of them: a day of lags on
  // minute values would be 1440 columns.
  double stepSeconds = intervals[intervals.size() / 2];
  std::int32_t lags = -1;
  if (hasPressure) {
    const double reachSeconds = options.pressureLagHours * 3600.0;
    lags = static_cast<std::int32_t>(std::lround(reachSeconds / stepSeconds));
    if (lags > MAX_LAGS) {
      lags = MAX_LAGS;
      stepSeconds = reachSeconds / MAX_LAGS;
    }
  }
  layout.stepSeconds = stepSeconds;
  layout.lags = lags;
  result.pressureLags = lags;
  result.lagStepHours = stepSeconds / 3600.0;
  const double reach = lags > 0 ? lags * stepSeconds : 0.0;
  std::size_t firstRow = 0;
  while (firstRow < n && record.unixSeconds[firstRow] - reach < first - 1e-6) ++firstRow;
  const std::size_t rows = n - firstRow;
  layout.firstRow = firstRow;
  layout.rows = rows;
  result.firstFitted = static_cast<std::int64_t>(firstRow);
  result.rowsFitted = static_cast<std::int64_t>(rows);

  layout.hours.resize(rows);
  for (std::size_t i = 0; i < rows; ++i)
    layout.hours[i] = (record.unixSeconds[firstRow + i] - first) / 3600.0;

  // The pressure at its lags, lag 0 first.
  const auto rowCount = static_cast<Eigen::Index>(rows);
  const Eigen::Index lagColumns = hasPressure ? lags + 1 : 0;
  layout.lagged.resize(rowCount, lagColumns);
  for (std::size_t i = 0; hasPressure && i < rows; ++i) {
    const double t = record.unixSeconds[firstRow + i];
    for (std::int32_t k = 0; k <= lags; ++k) {
      layout.lagged(static_cast<Eigen::Index>(i), k) =
          k == 0 ? record.pressure[firstRow + i]
                 : pressureAt(record.unixSeconds, record.pressure, t - k * stepSeconds);
    }
  }
  return layout;
}

// The fits on the same rows: the strain, its rate and the lagged pressure on the waves and the
// drift alone (plain), the level with the pressure (full) and with only the pressure's part the
// waves and the drift do not hold (tide).
struct Fits {
  Eigen::MatrixXd plainMatrix;
  Eigen::MatrixXd plainObservations;  // strain, strain rate, pressure at each lag
  std::vector<FitResult> plainFits;
  Eigen::MatrixXd tideMatrix;
  std::vector<FitResult> tideFits;
  Eigen::MatrixXd fullMatrix;  // with pressure only
  std::vector<FitResult> pressureFits;
};

void fitAll(const ObservedRecord& record, const std::vector<double>& strain,
            const std::vector<double>& strainRate, const FitDesign& design, const LagLayout& layout,
            Fits& fits) {
  const std::size_t firstRow = layout.firstRow;
  const std::size_t rows = layout.rows;
  const auto rowCount = static_cast<Eigen::Index>(rows);
  const Eigen::Index lagColumns = layout.lagged.cols();
  // Waves and drift alone, in one factorization: the strain, its rate of change and the
  // pressure at each lag.
  Eigen::MatrixXd none;
  Eigen::MatrixXd& plainMatrix = fits.plainMatrix;
  designMatrix(design, layout.hours, none, plainMatrix);
  Eigen::MatrixXd& plainObservations = fits.plainObservations;
  plainObservations.resize(rowCount, 2 + lagColumns);
  for (std::size_t i = 0; i < rows; ++i) {
    const auto r = static_cast<Eigen::Index>(i);
    plainObservations(r, 0) = strain[firstRow + i];
    plainObservations(r, 1) = strainRate[firstRow + i];
  }
  plainObservations.rightCols(lagColumns) = layout.lagged;
  std::vector<FitResult>& plainFits = fits.plainFits;
  leastSquares(plainMatrix, plainObservations, plainFits);

  // The rest of the tide: what the fit of the five waves leaves of the strain and of its rate,
  // the waves it does not fit (P1, K2, Q1, L2, ...). The level's fit takes both with one
  // coefficient each, the response shared by those waves, so that they are not counted as
  // noise; being orthogonal to the waves' columns they leave the waves' estimates as they are.
  Eigen::MatrixXd extra(rowCount, 2 + lagColumns);
  extra.col(0) = plainObservations.col(0) - plainMatrix * plainFits[0].parameters;
  extra.col(1) = plainObservations.col(1) - plainMatrix * plainFits[1].parameters;
  extra.rightCols(lagColumns) = layout.lagged;
  Eigen::VectorXd level(rowCount);
  for (std::size_t i = 0; i < rows; ++i) {
    level(static_cast<Eigen::Index>(i)) = record.level[firstRow + i];
  }
  // The level with the pressure, and with only the pressure's part that the waves and the drift
  // do not hold (for the efficiency at S2: the level's S2 then keeps the pressure's S2 effect,
  // while the wandering of the pressure no longer counts as noise).
  Eigen::MatrixXd tideExtra = extra;
  for (Eigen::Index k = 0; k < lagColumns; ++k) {
    tideExtra.col(2 + k) -= plainMatrix * plainFits[static_cast<std::size_t>(2 + k)].parameters;
  }
  designMatrix(design, layout.hours, tideExtra, fits.tideMatrix);
  leastSquares(fits.tideMatrix, level, fits.tideFits);
  if (layout.hasPressure) {
    designMatrix(design, layout.hours, extra, fits.fullMatrix);
    leastSquares(fits.fullMatrix, level, fits.pressureFits);
  }
}

// The level's fit whole in the result: its parameters' names, values and covariance.
void keepLevelFit(const FitDesign& design, const LagLayout& layout, const FitResult& levelFit,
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
  for (std::int32_t k = 0; layout.hasPressure && k <= layout.lags; ++k) {
    result.parameterNames.push_back("pressure_lag_" + std::to_string(k));
  }
  const Eigen::Index p = levelFit.parameters.size();
  for (Eigen::Index i = 0; i < p; ++i) {
    result.parameters.push_back(levelFit.parameters(i));
    for (Eigen::Index j = 0; j < p; ++j) result.covariance.push_back(levelFit.covariance(i, j));
  }
}

// The response at each fitted wave: the level over the negative strain.
void waveResponses(const FitDesign& design, const FitResult& levelFit, const FitResult& strainFit,
                   std::vector<Complex>& strainAmplitudes, ResponseResult& result) {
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
    // r = -level / strain is linear in the level's parts: r = level * g with g = -1 / strain.
    const Complex g = -1.0 / strainZ;
    wave.response = level * g;
    const double j[2][2] = {{g.real(), -g.imag()}, {g.imag(), g.real()}};
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        double sum = 0.0;
        for (int p = 0; p < 2; ++p) {
          for (int q = 0; q < 2; ++q) sum += j[a][p] * levelCov[p][q] * j[b][q];
        }
        wave.covariance[a][b] = sum;
      }
    }
    double ampError = 0.0, phaseError = 0.0;
    polarErrors(wave.response, wave.covariance, ampError, phaseError);
    wave.amplitude = symmetricEstimate(std::abs(wave.response), ampError);
    wave.phase = symmetricEstimate(std::arg(wave.response) * RAD_TO_DEG, phaseError);
  }
}

// The fitted parts of each row: the tide (the waves and the rest of the tide), the drift, the
// pressure and the residual; NaN outside the fitted rows.
void fittedParts(const ObservedRecord& record, const FitDesign& design, const LagLayout& layout,
                 const FitResult& levelFit, const Eigen::MatrixXd& levelMatrix,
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
  const Eigen::Index pressureColumnCount = levelMatrix.cols() - waveColumns - driftColumns - 2;
  const Eigen::VectorXd tidal =
      levelMatrix.leftCols(waveColumns) * levelFit.parameters.head(waveColumns) +
      levelMatrix.middleCols(waveColumns + driftColumns, 2) *
          levelFit.parameters.segment(waveColumns + driftColumns, 2);
  const Eigen::VectorXd drift = levelMatrix.middleCols(waveColumns, driftColumns) *
                                levelFit.parameters.segment(waveColumns, driftColumns);
  Eigen::VectorXd pressurePart = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(rows));
  if (pressureColumnCount > 0) {
    pressurePart =
        levelMatrix.rightCols(pressureColumnCount) * levelFit.parameters.tail(pressureColumnCount);
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const auto r = static_cast<Eigen::Index>(i);
    result.tidalPart[firstRow + i] = tidal(r);
    result.driftPart[firstRow + i] = drift(r);
    result.pressurePart[firstRow + i] = hasPressure ? pressurePart(r) : 0.0;
    result.residual[firstRow + i] = record.level[firstRow + i] -
                                    ((tidal(r) + drift(r)) + (hasPressure ? pressurePart(r) : 0.0));
  }
}

// Barometric efficiency from the regression: the level falls by BE metres for a metre of water
// of pressure, once every lag has acted: BE = -(b0 + b1 + ... + bK); and in the frequency domain,
// from the fits in which the pressure's waves stay in the level.
void efficiencies(const FitDesign& design, const LagLayout& layout, const FitResult& levelFit,
                  const Fits& fits, const std::vector<double>& speeds,
                  const std::vector<Complex>& strainAmplitudes, ResponseResult& result) {
  if (!layout.hasPressure) {
    result.whyNoS2Efficiency = "the record has no pressure";
    return;
  }
  const auto waveColumns = static_cast<Eigen::Index>(2 * design.waves.size());
  const Eigen::Index driftColumns = design.driftDegree + 1;
  const Eigen::Index p0 = waveColumns + driftColumns + 2;
  const Eigen::Index count = layout.lags + 1;
  const double sum = levelFit.parameters.segment(p0, count).sum();
  const double variance = levelFit.covariance.block(p0, p0, count, count).sum();
  result.efficiencyRegression = symmetricEstimate(-sum, std::sqrt(std::max(0.0, variance)));

  const auto indexOf = [&design](std::size_t wave) {
    return static_cast<Eigen::Index>(
        2 * static_cast<std::size_t>(std::find(design.waves.begin(), design.waves.end(), wave) -
                                     design.waves.begin()));
  };
  const FitResult& pressureFit = fits.plainFits[2];
  const Eigen::VectorXd pressureResidual =
      fits.plainObservations.col(2) - fits.plainMatrix * pressureFit.parameters;
  frequencyDomainEfficiency(fits.tideFits[0], pressureFit, pressureResidual, layout.hours, speeds,
                            indexOf(M2), indexOf(S2), strainAmplitudes[S2] / strainAmplitudes[M2],
                            result);
}

}  // namespace

double separationDays(const double& speedA, const double& speedB) {
  return 360.0 / std::abs(speedA - speedB) / 24.0;
}

void analyseResponse(const ObservedRecord& record, const ResponseOptions& options,
                     ResponseResult& result) {
  std::vector<double> strain(record.unixSeconds.size());
  std::vector<double> strainRate(record.unixSeconds.size());
  arealStrainAndRate(options.station, record.unixSeconds, strain, strainRate);
  analyseResponseWithStrain(record, strain, strainRate, options, result);
}

void analyseResponseWithStrain(const ObservedRecord& record, const std::vector<double>& strain,
                               const std::vector<double>& strainRate,
                               const ResponseOptions& options, ResponseResult& result) {
  result = ResponseResult{};
  const std::size_t n = record.unixSeconds.size();
  result.rows = static_cast<std::int64_t>(n);
  const double first = record.unixSeconds.front();
  const double last = record.unixSeconds.back();
  result.spanDays = (last - first) / 86400.0;
  std::vector<double> speeds;
  for (const TidalWave& w : RESPONSE_WAVES) speeds.push_back(waveSpeed(w));

  FitDesign design;
  design.driftDegree = options.driftDegree;
  if (!resolvableWaves(speeds, n, design, result)) return;
  const LagLayout layout = laggedPressure(record, options, result);
  Fits fits;
  fitAll(record, strain, strainRate, design, layout, fits);
  const FitResult& strainFit = fits.plainFits[0];
  const FitResult& levelFit = layout.hasPressure ? fits.pressureFits[0] : fits.tideFits[0];
  const Eigen::MatrixXd& levelMatrix = layout.hasPressure ? fits.fullMatrix : fits.tideMatrix;
  if (!strainFit.fullRank || !levelFit.fullRank) {
    result.status = ResponseStatus::TooShort;
    result.statements.push_back(
        "The record's times do not separate the waves, the drift and the pressure (the least "
        "squares are rank deficient), so no response can be given.");
    return;
  }
  keepLevelFit(design, layout, levelFit, result);
  std::vector<Complex> strainAmplitudes(RESPONSE_WAVES.size());
  waveResponses(design, levelFit, strainFit, strainAmplitudes, result);
  fittedParts(record, design, layout, levelFit, levelMatrix, result);
  efficiencies(design, layout, levelFit, fits, speeds, strainAmplitudes, result);
  aquiferFromM2(options, result);
}

}  // namespace tidegen
