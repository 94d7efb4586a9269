// The barometric response function's class from hand-made curves, the admittance's coherence and
// bands from hand-made waves, and B from the analysis of a record whose response to the pressure
// is known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tidegen/response/barometric_response.h"
#include "tidegen/response/coloured_error.h"
#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_functions.h"
#include "tidegen/response/response_strain.h"

namespace tidegen {
namespace {

// The lag coefficients' coloured covariance against its definition summed directly, term by term:
// C_ij = sum over |k| <= reach of (1 - |k| / (reach + 1)) gamma_|k| sum_t z_i(t) z_j(t + k), with
// z_i = X (X'X)^-1 e_i. Records of several row blocks with a reach past a tile, and short ones
// whose reach is longer than the record.
TEST(ColouredError, CoefficientCovarianceIsTheBartlettSumOverTheShifts) {
  struct Case {
    Eigen::Index rows, reach;
  };
  for (const Case& c : {Case{9001, 300}, Case{700, 40}, Case{7, 3}, Case{5, 9}, Case{6, 0}}) {
    SCOPED_TRACE(c.rows);
    const Eigen::Index n = c.rows, p = 4, first = 1, count = 3;
    Eigen::MatrixXd x(n, p);
    std::uint64_t state = 12345;
    const auto next = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    for (Eigen::Index i = 0; i < n; ++i) {
      x(i, 0) = 1.0;
      // A wandering column beside white ones, so that the shifts' products do not cancel.
      x(i, 1) = (i > 0 ? x(i - 1, 1) : 0.0) + next();
      x(i, 2) = next();
      x(i, 3) = next() + 0.5 * x(i, 1);
    }
    HarmonicFit fit;
    fit.residualStd = 0.7;
    fit.covariance = 0.49 * (x.transpose() * x).inverse();
    Eigen::VectorXd gamma(c.reach + 1);
    for (Eigen::Index k = 0; k <= c.reach; ++k)
      gamma(k) = std::exp(-static_cast<double>(k) / 25.0) * (1.0 + 0.3 * next());
    const Eigen::MatrixXd got = colouredCoefficientCovariance(fit, x, first, count, gamma, c.reach);
    const Eigen::MatrixXd z = x * (fit.covariance.middleCols(first, count) / 0.49);
    Eigen::MatrixXd want = Eigen::MatrixXd::Zero(count, count);
    for (Eigen::Index k = -c.reach; k <= c.reach; ++k) {
      const Eigen::Index a = std::abs(k);
      if (a >= n) continue;
      const double w = (1.0 - static_cast<double>(a) / static_cast<double>(c.reach + 1)) * gamma(a);
      for (Eigen::Index i = 0; i < count; ++i) {
        for (Eigen::Index j = 0; j < count; ++j) {
          double s = 0.0;
          for (Eigen::Index t = std::max<Eigen::Index>(0, -k); t < n && t + k < n; ++t)
            s += z(t, i) * z(t + k, j);
          want(i, j) += w * s;
        }
      }
    }
    ASSERT_EQ(got.rows(), count);
    ASSERT_EQ(got.cols(), count);
    for (Eigen::Index i = 0; i < count; ++i) {
      for (Eigen::Index j = 0; j < count; ++j)
        EXPECT_NEAR(got(i, j), want(i, j), 1e-12 * std::sqrt(want(i, i) * want(j, j))) << i << j;
    }
    // A sum of the coefficients has the same variance from the matrix as from its own loadings.
    if (c.reach < n) {
      const Eigen::VectorXd sum = z.rowwise().sum();
      EXPECT_NEAR(got.sum(), bartlettVariance(sum, gamma, c.reach), 1e-12 * want.sum());
    }
  }
}

// B's coloured errors from the lag coefficients' coloured covariance are those from each sum's own
// loadings, to rounding, and the longest lag's is the same number either way.
TEST(BarometricResponseFunction, ErrorsFromTheLagCovarianceAreThoseOfTheLoadings) {
  const Eigen::Index n = 3000, p = 6, firstLag = 1, count = 4;
  Eigen::MatrixXd x(n, p);
  Eigen::VectorXd e(n);
  std::uint64_t state = 99;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  double pressure = 0.0, noise = 0.0;
  std::vector<double> walk(static_cast<std::size_t>(n + count));
  for (double& w : walk) w = pressure += next();
  for (Eigen::Index i = 0; i < n; ++i) {
    x(i, 0) = 1.0;
    for (Eigen::Index k = 0; k < count; ++k)
      x(i, firstLag + k) = walk[static_cast<std::size_t>(i + count - k)];
    x(i, p - 1) = next();
    e(i) = noise = 0.9 * noise + next();
  }
  HarmonicFit fit;
  fit.parameters = Eigen::VectorXd::Constant(p, 0.1);
  fit.residualStd = std::sqrt(e.squaredNorm() / static_cast<double>(n - p));
  fit.covariance = fit.residualStd * fit.residualStd * (x.transpose() * x).inverse();
  const std::vector<double> lags{0.0, 3600.0, 7200.0, 10800.0};
  for (const Eigen::Index reach : {Eigen::Index{1}, Eigen::Index{40}}) {
    SCOPED_TRACE(reach);
    const Eigen::MatrixXd c = colouredCoefficientCovariance(
        fit, x, firstLag, count, residualAutocovariances(e, reach, static_cast<double>(n - p)),
        reach);
    std::vector<double> rows(static_cast<std::size_t>(count * count));
    for (Eigen::Index i = 0; i < count; ++i) {
      for (Eigen::Index j = 0; j < count; ++j)
        rows[static_cast<std::size_t>(i * count + j)] = c(i, j);
    }
    BarometricResponse fromLoadings, fromCovariance;
    barometricResponseFunction(fit, x, e, firstLag, lags, reach, {}, fromLoadings);
    barometricResponseFunction(fit, x, e, firstLag, lags, reach, rows, fromCovariance);
    for (std::size_t j = 0; j < lags.size(); ++j) {
      EXPECT_NEAR(fromCovariance.stdError[j], fromLoadings.stdError[j],
                  1e-12 * fromLoadings.stdError[j])
          << j;
    }
    EXPECT_EQ(fromCovariance.stdError.back(), fromLoadings.stdError.back());
    EXPECT_EQ(fromCovariance.fallStdError, fromLoadings.fallStdError);
  }
}

struct ShapeCase {
  const char* what;
  std::vector<double> hours;
  std::vector<double> b;
  std::vector<double> errors;
  const char* name;
  const char* reason;  // a part of the first reason, with its numbers
  double reachTried = 0.0;
  double fallError = -1.0;  // the error of B's fall from its peak; below 0: the longest lag's
};

// Worked by hand: e = (1, -1, 1, -1) over 2 degrees of freedom has gamma_0 = 2, gamma_1 = -1.5;
// against z = (1, 1, 1, 1) (z'z 4, lag-1 products 3) Bartlett's weight 1/2 at reach 1 gives
// 2 * 4 + 2 * 0.5 * -1.5 * 3 = 3.5, and reach 0 is the white variance gamma_0 z'z.
TEST(ColouredError, BartlettVarianceByHand) {
  Eigen::VectorXd e(4), z(4);
  e << 1, -1, 1, -1;
  z << 1, 1, 1, 1;
  const Eigen::VectorXd gamma = residualAutocovariances(e, 1, 2.0);
  ASSERT_EQ(gamma.size(), 2);
  EXPECT_EQ(gamma(0), 2.0);
  EXPECT_EQ(gamma(1), -1.5);
  EXPECT_EQ(bartlettVariance(z, gamma, 1), 3.5);
  EXPECT_EQ(bartlettVariance(z, residualAutocovariances(e, 0, 2.0), 0), 8.0);
  // A reach past the rows stops at the last lag but keeps its weights.
  EXPECT_EQ(residualAutocovariances(e, 10, 2.0).size(), 4);
}

TEST(ResponseClassification, ClassesFromTheShapeOfB) {
  const std::vector<double> hours = {0, 1, 2, 4, 8, 16, 24};
  const std::vector<double> small(7, 0.01);
  const ShapeCase cases[] = {
      {"flat at BE from the first lag",
       hours,
       {0.58, 0.6, 0.59, 0.6, 0.61, 0.6, 0.6},
       {0.015, 0.015, 0.015, 0.015, 0.015, 0.015, 0.015},
       "confined",
       "B at the first lag (0.58 at 0 h) is 0.967 of B at the longest (0.6 at 24 h), within 2 "
       "standard errors (0.03)"},
      {"a first lag 0.8 of the longest but more than 2 errors off, then a rise",
       hours,
       {0.5, 0.55, 0.58, 0.6, 0.61, 0.62, 0.62},
       small,
       "undetermined",
       "not confined"},
      {"rising from 0 over hours",
       hours,
       {0.05, 0.2, 0.33, 0.48, 0.57, 0.6, 0.6},
       small,
       "well-bore storage or skin",
       "is 0.0833 of B at the longest"},
      {"rising with dips within the errors",
       hours,
       {0.1, 0.3, 0.28, 0.45, 0.44, 0.6, 0.59},
       small,
       "well-bore storage or skin",
       "below half of it"},
      {"a peak, then a fall toward 0",
       hours,
       {0.3, 0.55, 0.6, 0.5, 0.35, 0.25, 0.2},
       small,
       "unconfined or semi-confined",
       "B peaks at 0.6 at 2 h and falls by 0.4 to the longest lag"},
      {"a peak whose fall is within the errors",
       hours,
       {0.3, 0.55, 0.6, 0.58, 0.57, 0.57, 0.57},
       {0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02},
       "undetermined",
       "not confined: B at the first lag (0.3 at 0 h) is 0.526"},
      {"a rise that falls back more than 2 errors",
       hours,
       {0.1, 0.4, 0.2, 0.5, 0.55, 0.6, 0.6},
       small,
       "undetermined",
       "not confined"},
      {"no response beyond the noise",
       hours,
       {0.01, 0.02, 0.0, -0.01, 0.03, 0.02, 0.03},
       {0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02},
       "undetermined",
       "B at the longest lag (0.03 at 24 h) is within 2 standard errors (0.04) of 0"},
      {"one lag given", {0}, {0.6}, {0.01}, "undetermined", "one lag only (0.6 at 0 h)"},
      {"one lag chosen over longer ones",
       {0},
       {0.6},
       {0.01},
       "confined",
       "B at the first lag (0.6 at 0 h) is the whole response: BIC took no lag past it of those "
       "up to 24 h",
       24.0},
      {"one lag chosen, no response",
       {0},
       {0.01},
       {0.01},
       "undetermined",
       "within 2 standard errors (0.02) of 0",
       24.0},
      {"no pressure", {}, {}, {}, "undetermined", "the record has no pressure"},
      // A wobble over the lags of a red residual: B at the longest lag known ten times better
      // than the lags between, so the fall is weighed against its own error.
      {"a wobble whose fall is within its own errors",
       {0, 1, 2, 3},
       {0.56, 0.17, 0.55, 0.44},
       {0.04, 0.06, 0.04, 0.005},
       "undetermined",
       "not confined",
       0.0,
       0.07},
      {"the same fall beyond its own errors",
       {0, 1, 2, 3},
       {0.56, 0.17, 0.55, 0.44},
       {0.04, 0.06, 0.04, 0.005},
       "unconfined or semi-confined",
       "B peaks at 0.56 at 0 h and falls by 0.12 to the longest lag, more than 2 standard "
       "errors (0.1)",
       0.0,
       0.05},
  };
  for (const ShapeCase& c : cases) {
    const double fallError = c.fallError < 0.0 && !c.errors.empty() ? c.errors.back() : c.fallError;
    const ResponseClassification got =
        classifyBarometricResponse(c.hours, c.b, c.errors, fallError, c.reachTried);
    EXPECT_EQ(got.name, c.name) << c.what;
    ASSERT_FALSE(got.reasons.empty()) << c.what;
    EXPECT_NE(got.reasons.front().find(c.reason), std::string::npos)
        << c.what << ": " << got.reasons.front();
  }
}

TEST(ResponseClassification, UndeterminedSaysWhyEachClassFails) {
  const ResponseClassification got = classifyBarometricResponse(
      std::vector<double>{0, 1, 2, 4}, std::vector<double>{0.1, 0.4, 0.2, 0.5},
      std::vector<double>{0.01, 0.01, 0.01, 0.01}, 0.01, 0.0);
  ASSERT_EQ(got.reasons.size(), 3U);
  EXPECT_EQ(got.reasons[0],
            "not confined: B at the first lag (0.1 at 0 h) is 0.2 of B at the longest (0.5 at "
            "4 h), below 0.8 of it");
  EXPECT_EQ(got.reasons[1],
            "not well-bore storage or skin: B falls to 0.2 at 2 h, more than 2 standard errors "
            "(0.02) below a B before it");
  EXPECT_EQ(got.reasons[2], "not unconfined or semi-confined: B is highest at the longest lag");
}

WaveResponse wave(const char* name, double speed, bool fitted, std::complex<double> response,
                  double varianceRe, double varianceIm) {
  WaveResponse w;
  w.name = name;
  w.speedDegPerHour = speed;
  w.fitted = fitted;
  w.response = response;
  w.amplitude.value = std::abs(response);
  w.phase.value = std::arg(response) * 180.0 / 3.141592653589793;
  w.covariance[0][0] = varianceRe;
  w.covariance[1][1] = varianceIm;
  w.covariance[0][1] = w.covariance[1][0] = 0.5;  // the trace alone counts
  return w;
}

TEST(ResponseAdmittance, CoherenceIsTheShareOfPowerTheStrainExplains) {
  // |r|^2 = 25 against a variance of 2.5: nine tenths of the power is the strain's.
  EXPECT_DOUBLE_EQ(waveCoherence(wave("M2", 28.9841042, true, {3.0, 4.0}, 1.0, 1.5)), 0.9);
  EXPECT_DOUBLE_EQ(waveCoherence(wave("M2", 28.9841042, true, {3.0, 4.0}, 20.0, 10.0)), 0.0);
  EXPECT_DOUBLE_EQ(waveCoherence(wave("M2", 28.9841042, true, {0.0, 0.0}, 1.0, 1.0)), 0.0);
}

TEST(ResponseAdmittance, WavesGoToTheirBandsInOrder) {
  const std::vector<WaveResponse> waves = {
      wave("O1", 13.9430356, true, {1e-3, -1e-4}, 1e-10, 1e-10),
      wave("K1", 15.0410686, true, {1.1e-3, -1e-4}, 1e-10, 1e-10),
      wave("N2", 28.4397295, false, {0.0, 0.0}, 0.0, 0.0),
      wave("M2", 28.9841042, true, {2e-3, -3e-4}, 1e-10, 1e-10),
      wave("S2", 30.0, true, {2e-3, -2e-4}, 1e-10, 1e-10)};
  const std::vector<BandAdmittance> bands = bandAdmittance(waves);
  ASSERT_EQ(bands.size(), 2U);
  EXPECT_EQ(bands[0].band, "diurnal");
  EXPECT_EQ(bands[0].waves, (std::vector<std::string>{"O1", "K1"}));
  EXPECT_EQ(bands[1].band, "semidiurnal");
  EXPECT_EQ(bands[1].waves, (std::vector<std::string>{"M2", "S2"}));
  // M2's period is 12.4206012 h (Doodson), S2's 12 h: 1.93227 and 2 cycles a day.
  EXPECT_NEAR(bands[1].frequencyCpd[0], 24.0 / 12.4206012, 1e-7);
  EXPECT_DOUBLE_EQ(bands[1].frequencyCpd[1], 2.0);
  EXPECT_DOUBLE_EQ(bands[1].amplitude[0], std::abs(std::complex<double>(2e-3, -3e-4)));
  EXPECT_NEAR(bands[1].phaseDeg[1], std::atan2(-2e-4, 2e-3) * 180.0 / 3.141592653589793, 1e-12);
}

constexpr Station STATION = {35.9, -120.43, 450.0};
constexpr double START = 1704067200.0;  // 2024-01-01T00:00Z

TEST(BarometricResponseFunction, TheLagCoefficientsSummedWithTheirCovariance) {
  // Hourly, 30 days: the level is -0.6 times the pressure 3 h before. With 6 h of lags, B is 0
  // before lag 3 and 0.6 from it on; B at the longest lag is the regression's efficiency.
  ObservedRecord record;
  std::uint64_t state = 11;
  double p = 0.0;
  for (double t = START - 6 * 3600.0; t <= START + 30 * 86400.0; t += 3600.0) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    p += 1e-3 * (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
    record.unixSeconds.push_back(t);
    record.pressure.push_back(p);
  }
  std::vector<double> strain(record.unixSeconds.size());
  arealStrainAt(STATION, record.unixSeconds, strain);
  for (std::size_t i = 0; i < strain.size(); ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double noise = 1e-4 * (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5);
    record.level.push_back(-2e-3 * strain[i] - 0.6 * (i >= 3 ? record.pressure[i - 3] : 0.0) +
                           noise);
  }
  // The first rows lack the pressure 3 h before: they leave the record.
  for (auto* v : {&record.unixSeconds, &record.pressure, &record.level})
    v->erase(v->begin(), v->begin() + 6);
  ResponseOptions o;
  o.station = STATION;
  o.radii = {0.07, 0.07};
  o.storativity = 1e-5;
  o.pressureLagHours = 6.0;
  const ResponseResult result = analyseResponse(record, o);
  ASSERT_EQ(result.status, ResponseStatus::Done);
  const BarometricResponse& b = result.brf;
  ASSERT_TRUE(b.known);
  ASSERT_EQ(b.cumulative.size(), 7U);
  EXPECT_EQ(b.lagHours, (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_DOUBLE_EQ(b.reachHours, 6.0);
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_NEAR(b.cumulative[k], k < 3 ? 0.0 : 0.6, 4.0 * b.stdError[k]) << k;
    EXPECT_LT(b.stdError[k], 0.01) << k;
  }
  EXPECT_EQ(b.cumulative.back(), result.efficiencyRegression.value);
  EXPECT_EQ(b.stdError.back(), result.efficiencyRegression.stdError);
  EXPECT_DOUBLE_EQ(b.stdErrorWhite.back(), result.efficiencyRegression.stdErrorWhite);
  // Each white error is the sum over the covariance's block of the lags so far, cross terms and
  // all: neighbouring lags' coefficients are strongly anticorrelated, so the diagonal alone
  // would be several times too large.
  const std::size_t columns = result.parameters.size();
  std::size_t first = 0;
  while (result.parameterNames[first] != "pressure_lag_0") ++first;
  for (std::size_t j = 0; j < 7; ++j) {
    double sum = 0.0, diagonal = 0.0;
    for (std::size_t a = first; a <= first + j; ++a) {
      diagonal += result.covariance[a * columns + a];
      for (std::size_t c = first; c <= first + j; ++c) sum += result.covariance[a * columns + c];
    }
    EXPECT_NEAR(b.stdErrorWhite[j], std::sqrt(sum), 1e-12 * std::sqrt(sum)) << j;
    if (j > 0) {
      EXPECT_LT(b.stdErrorWhite[j], 0.8 * std::sqrt(diagonal)) << j;
    }
  }
  // A response that comes 3 h late is a rise from 0, as the casing's storage makes it.
  EXPECT_EQ(result.classification.name, "well-bore storage or skin");
}

}  // namespace
}  // namespace tidegen
