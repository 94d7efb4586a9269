// The response analysis: the harmonic fits of the level and of the elastic earth's areal strain,
// the response at each wave, the barometric efficiency and the aquifer properties from the well
// models, with their uncertainties and the plain statements of the report. Called by the
// response command, the validation program and the tests.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tidegen/response/response_functions.h"
#include "tidegen/response/response_model_fit.h"
#include "tidegen/response/response_models.h"
#include "tidegen/response/response_record.h"
#include "tidegen/response/response_strain.h"

namespace tidegen {

struct ResponseOptions {
  Station station;
  WellRadii radii;
  double thickness = 0.0;       // aquifer thickness B (m); 0: not given
  double storativity = 0.0;     // S given; 0: from the static strain response
  double transmissivity = 0.0;  // T held by the leaky model; 0: the well's storage neglected
  double poisson = 0.25;
  std::int32_t driftDegree = 2;
  double pressureLagHours = 0.0;
  // The reach of the lags chosen from 0 to pressureLagHours by BIC, on lags at every record
  // interval up to 2 h and spaced 8 a decade beyond; false: the reach is pressureLagHours, in
  // steps of the median interval.
  bool chooseLags = false;
  // Look for level steps (a logger re-hung or re-set) and spikes in the residual: a step is
  // fitted as a column, a spike's rows are left out of the fits.
  bool findSteps = true;
};

// An estimate with its standard error; a positive quantity also with its 95 % interval, from
// the standard error of its logarithm. The standard error is the residual's "coloured" one, from
// its spectral level near the waves the estimate comes from (from its autocorrelation for the
// regression's efficiency); stdErrorWhite is the one white noise of the residual's variance would
// give (NaN where it was not formed).
struct Estimate {
  bool known = false;
  double value = 0.0;
  double stdError = 0.0;
  double low = 0.0;
  double high = 0.0;
  double stdErrorWhite = std::numeric_limits<double>::quiet_NaN();
};

struct WaveResponse {
  std::string name;
  double speedDegPerHour = 0.0;
  bool fitted = false;
  std::string whyNot;                                  // when not fitted
  double levelAmplitude = 0.0;                         // m
  double strainAmplitude = 0.0;                        // nanostrain
  Estimate amplitude;                                  // m per nanostrain of compression
  Estimate phase;                                      // degrees, negative when the level lags
  std::complex<double> response;                       // level over the negative strain
  double covariance[2][2] = {{0.0, 0.0}, {0.0, 0.0}};  // of its real and imaginary parts
};

// A level step found in the residual and fitted from its row on.
struct LevelStep {
  std::int64_t row = 0;  // the record's row where the new level starts
  double unixSeconds = 0.0;
  Estimate size;  // m
};

enum class ResponseStatus : std::uint8_t { Done, TooShort };

struct AquiferProperties {
  std::string model;          // "open well", "leaky", "none"
  Estimate transmissivity;    // m^2/s
  Estimate storativity;       // dimensionless
  Estimate specificStorage;   // 1/m
  Estimate conductance;       // K'/b', 1/s
  Estimate transmissivityO1;  // from the O1 phase for the same S
  // A phase within its error of 0: Ss (and S) from the amplitude alone, T above a bound (0: none).
  bool fromAmplitude = false;
  double transmissivityAbove = 0.0;
  double ratioM2 = 0.0;  // the model's amplitude ratio at the estimates
  // T for fixed S when neither the thickness nor S is given: S 1e-6, 1e-5, 1e-4.
  std::vector<std::pair<double, Estimate>> transmissivityForS;
};

struct ResponseResult {
  ResponseStatus status = ResponseStatus::Done;
  double spanDays = 0.0;
  std::int64_t rows = 0;        // rows of the record
  std::int64_t rowsFitted = 0;  // rows in the fits (those with every lagged pressure)
  std::int64_t firstFitted = 0;
  double levelResidualStd = 0.0;   // m
  std::int32_t pressureLags = -1;  // lag columns past lag 0; -1: no pressure
  double lagStepHours = 0.0;
  bool pressureConstant = false;  // a pressure column with one value throughout: no pressure
  // The lags chosen by BIC: the hours of every candidate lag up to the largest reach allowed, the
  // BIC of each reach (lag 0 alone first), and the lags taken (lagHours' first pressureLags + 1).
  bool lagsChosen = false;
  double lagMaxHours = 0.0;
  std::vector<double> lagHours;
  std::vector<double> lagBic;
  // The residual: its lag-1 autocorrelation at the record's interval, and the white-noise
  // variance that would give its power in the diurnal and semidiurnal bands, over its variance
  // (the factor on the white variance of the waves in the band).
  double residualLag1 = 0.0;
  double recordIntervalHours = 0.0;
  double diurnalNoiseRatio = 1.0;
  double semidiurnalNoiseRatio = 1.0;
  std::vector<double> waveNoiseRatios;  // each wave's factor: its band's noise at its speed
  double efficiencyDifferenceZ = 0.0;   // |regression - S2| over their joint error; 0: not both
  // Steps fitted, and spikes left out: runs of at most 3 rows far beyond the residual's spread.
  bool stepsSought = false;
  std::vector<LevelStep> steps;
  std::int64_t spikeRuns = 0;
  std::int64_t spikeRows = 0;
  std::vector<WaveResponse> waves;
  Estimate efficiencyRegression;
  Estimate efficiencyS2;
  std::string whyNoS2Efficiency;
  AquiferProperties aquifer;
  // The four well models fitted to the waves side by side, by rank, and what they say.
  std::vector<ModelFit> models;
  std::string modelsSummary;
  // The barometric response over lag and its class; the earth tide's admittance by band.
  BarometricResponse brf;
  ResponseClassification classification;
  std::vector<BandAdmittance> admittance;
  std::vector<std::string> statements;
  // The fitted parts of each row (NaN for rows outside the fits), m.
  std::vector<double> tidalPart, pressurePart, driftPart, residual;
  // The level's fit whole: each parameter's name ("M2_cos", "drift_1", "rest_strain",
  // "pressure_lag_3"), its value and their covariance (row by row), in metres and the units of
  // the columns (a cosine, a Legendre polynomial, nanostrain, nanostrain an hour, metres of water).
  std::vector<std::string> parameterNames;
  std::vector<double> parameters;
  std::vector<double> covariance;
  // The pressure lags' coefficients' covariance from the residual's autocovariances (the
  // coloured one; row by row, one row a lag), for sums of them at any frequency.
  std::vector<double> lagCovarianceColoured;
};

// The analysis of a checked record. The areal strain is computed at the record's times.
ResponseResult analyseResponse(const ObservedRecord& record, const ResponseOptions& options);

// The same with the strain given at the record's times (its rate and its semidiurnal species
// too, as strainAtTimes gives them).
ResponseResult analyseResponseWithStrain(const ObservedRecord& record, const StrainAtTimes& strain,
                                         const ResponseOptions& options);

// Days the record must span for two waves of these speeds (degrees an hour) to be fitted apart.
double separationDays(double speedA, double speedB);

}  // namespace tidegen
