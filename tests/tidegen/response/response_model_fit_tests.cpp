// The models fitted side by side: on responses made by each model exactly (with small errors)
// the generating model is ranked first and its parameters are found; responses too uncertain to
// tell the models apart say so; too few waves leave the three-parameter models unfitted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "format/report_numbers.h"
#include "tidegen/response/response_model_fit.h"
#include "tidegen/response/unconfined_model.h"

namespace tidegen {
namespace {

constexpr double THICKNESS = 50.0;
constexpr double POISSON = 0.25;
const WellRadii RADII{0.07, 0.07};

// O1, K1, N2, M2 and S2 (degrees an hour).
const double SPEEDS[] = {13.9430356, 15.0410686, 28.4397295, 28.9841042, 30.0};

// Each wave's response from the model, with a standard error of `relative` times its modulus
// on the real and imaginary parts alike.
ModelFitInput responsesOf(WellModel model, const ModelParameters& p, double relative,
                          std::size_t waves = 5) {
  ModelFitInput in;
  in.radii = RADII;
  in.thickness = THICKNESS;
  in.poisson = POISSON;
  for (std::size_t k = 0; k < waves; ++k) {
    ObservedResponse o;
    o.omega = SPEEDS[k] * std::numbers::pi / 180.0 / 3600.0;
    o.value = modelStrainResponse(model, p, RADII, POISSON, o.omega);
    const double v = std::pow(relative * std::abs(o.value), 2);
    o.covariance[0][0] = v;
    o.covariance[1][1] = v;
    in.strain.push_back(o);
  }
  return in;
}

const FittedParameter& parameter(const ModelFit& fit, const std::string& name) {
  for (const FittedParameter& p : fit.parameters) {
    if (p.name == name) return p;
  }
  ADD_FAILURE() << fit.name << " has no " << name;
  return fit.parameters.front();
}

TEST(ResponseModelFit, EachModelIsRankedFirstOnItsOwnResponsesAndItsParametersFound) {
  struct Row {
    WellModel model;
    const char* name;
    double T, extra;
    const char* extraName;
    const char* phrase;
  };
  for (const Row& r :
       {Row{WellModel::OpenWell, "open well", 1e-5, 0.0, nullptr, "the open well"},
        Row{WellModel::Leaky, "leaky", 1e-4, 2e-10, "K'/b'", "the leaky model"},
        Row{WellModel::Skin, "open well with skin", 1e-4, 100.0, "skin", "the open well with skin"},
        Row{WellModel::Unconfined, "unconfined", 1e-4, 5e-5, "drainage", "the unconfined model"}}) {
    ModelParameters p;
    p.T = r.T;
    p.Ss = 2e-7;
    p.S = p.Ss * THICKNESS;
    p.extra = r.extra;
    std::vector<ModelFit> fits;
    std::string summary;
    fitWellModels(responsesOf(r.model, p, 1e-4), fits, summary);
    ASSERT_EQ(fits.size(), 4u);
    const ModelFit& best = fits.front();
    EXPECT_EQ(best.name, r.name);
    EXPECT_EQ(best.rank, 1);
    EXPECT_EQ(best.status, "converged") << r.name;
    EXPECT_LT(best.misfit, 1e-6) << r.name;
    EXPECT_EQ(summary, std::string("the record supports ") + r.phrase) << summary;
    // Exact responses: the parameters to well within their (small) errors.
    EXPECT_NEAR(std::log(parameter(best, "T").value), std::log(r.T), 1e-5) << r.name;
    EXPECT_NEAR(parameter(best, "S").value / p.S, 1.0, 1e-6) << r.name;
    EXPECT_NEAR(parameter(best, "Ss").value / p.Ss, 1.0, 1e-6) << r.name;
    if (r.extraName != nullptr) {
      EXPECT_NEAR(parameter(best, r.extraName).value / r.extra, 1.0, 1e-4) << r.name;
      EXPECT_TRUE(parameter(best, r.extraName).known) << r.name;
    }
    // The others are ranked after it, by AICc (the open well's three extensions fit its own
    // responses as well as it does, and tie).
    EXPECT_GT(fits[1].aicc, best.aicc) << r.name;
    for (std::size_t i = 1; i < fits.size(); ++i) {
      EXPECT_GE(fits[i].aicc, fits[i - 1].aicc) << r.name;
      EXPECT_EQ(fits[i].rank, static_cast<int>(i) + 1);
      EXPECT_NEAR(fits[i].deltaAicc, fits[i].aicc - best.aicc, 1e-9);
    }
  }
}

TEST(ResponseModelFit, AicWithTheSmallSampleTermAndIntervalsThatHoldTheValue) {
  ModelParameters p;
  p.T = 1e-5;
  p.Ss = 2e-7;
  p.S = p.Ss * THICKNESS;
  std::vector<ModelFit> fits;
  std::string summary;
  fitWellModels(responsesOf(WellModel::OpenWell, p, 1e-3), fits, summary);
  for (const ModelFit& f : fits) {
    const double n = 10.0;
    const double k = f.parametersFitted;
    EXPECT_EQ(f.points, 10);
    EXPECT_NEAR(f.aicc, f.misfit + 2.0 * k + 2.0 * k * (k + 1.0) / (n - k - 1.0), 1e-12);
  }
  const ModelFit& open = fits.front();
  ASSERT_EQ(open.name, "open well");
  EXPECT_EQ(open.parametersFitted, 2);
  const FittedParameter& T = parameter(open, "T");
  EXPECT_LT(T.low, 1e-5);
  EXPECT_GT(T.high, 1e-5);
  // The interval is exp(ln T +- 1.96 se(ln T)).
  EXPECT_NEAR(std::log(T.high / T.value), 1.959963984540054 * T.stdError / T.value, 1e-12);
}

TEST(ResponseModelFit, ResponsesTooUncertainCannotTellTheModelsApart) {
  ModelParameters p;
  p.T = 1e-5;
  p.Ss = 2e-7;
  p.S = p.Ss * THICKNESS;
  std::vector<ModelFit> fits;
  std::string summary;
  // 30 % errors: every three-parameter model fits as well as the open well and pays 4.3 in AICc
  // (2 for the parameter, 2.3 for the small sample), so they are beyond 2; with 2 waves of 1 %
  // errors there are too few values for three parameters.
  fitWellModels(responsesOf(WellModel::OpenWell, p, 0.3), fits, summary);
  EXPECT_EQ(fits.front().name, "open well");
  for (std::size_t i = 1; i < fits.size(); ++i) EXPECT_GT(fits[i].deltaAicc, 2.0);

  fitWellModels(responsesOf(WellModel::OpenWell, p, 0.01, 2), fits, summary);
  EXPECT_EQ(fits.front().name, "open well");
  EXPECT_TRUE(fits.front().ranked);
  for (std::size_t i = 1; i < fits.size(); ++i) {
    EXPECT_EQ(fits[i].status, "not fitted");
    EXPECT_FALSE(fits[i].ranked);
    EXPECT_EQ(fits[i].whyNot, "2 waves give 4 values, too few for 3 parameters and AICc");
  }
}

TEST(ResponseModelFit, TwoModelsWithinTwoOfAiccAreNamedInEachOthersList) {
  // The skin model's own responses (a skin of 5) with errors of 5e-4 of their modulus: the open
  // well misses them by a chi^2 of about 4.7, which its two parameters fewer all but make up.
  ModelParameters p;
  p.T = 1e-4;
  p.Ss = 2e-7;
  p.S = p.Ss * THICKNESS;
  p.extra = 5.0;
  std::vector<ModelFit> fits;
  std::string summary;
  fitWellModels(responsesOf(WellModel::Skin, p, 5e-4), fits, summary);
  for (const ModelFit& f : fits) {
    for (const ModelFit& g : fits) {
      if (&f == &g) continue;
      const bool listed = std::find(f.cannotTellApart.begin(), f.cannotTellApart.end(), g.name) !=
                          f.cannotTellApart.end();
      EXPECT_EQ(listed, std::abs(f.aicc - g.aicc) < 2.0) << f.name << " / " << g.name;
    }
  }
  const auto& apart = fits.front().cannotTellApart;
  ASSERT_FALSE(apart.empty()) << summary;
  EXPECT_NE(summary.find("cannot be told apart from it"), std::string::npos) << summary;
}

TEST(ResponseModelFit, UnconfinedBarometricParametersFromTheResponseToLoading) {
  // Strain and barometric responses of one unconfined aquifer: the air diffusion and the
  // loading efficiency are found from the barometric ones, T, S and the drainage from strain.
  ModelParameters p;
  p.T = 1e-4;
  p.Ss = 2e-7;
  p.S = p.Ss * THICKNESS;
  p.extra = 5e-5;
  ModelFitInput in = responsesOf(WellModel::Unconfined, p, 1e-4);
  UnconfinedAquifer a{p.T, p.S, p.extra, 2e-5, 0.4};
  for (const ObservedResponse& s : in.strain) {
    ObservedResponse o = s;
    o.value = unconfinedBarometricResponse(a, RADII, s.omega);
    o.covariance[0][0] = o.covariance[1][1] = 1e-10;
    in.barometric.push_back(o);
  }
  std::vector<ModelFit> fits;
  std::string summary;
  fitWellModels(in, fits, summary);
  const ModelFit& best = fits.front();
  ASSERT_EQ(best.name, "unconfined");
  EXPECT_EQ(best.parametersFitted, 3);
  EXPECT_EQ(best.barometricPoints, 10);
  EXPECT_NEAR(parameter(best, "air diffusion").value / 2e-5, 1.0, 1e-3);
  EXPECT_NEAR(parameter(best, "loading efficiency").value, 0.4, 1e-4);
  EXPECT_EQ(parameter(best, "air diffusion").fittedTo, "pressure");
}

TEST(ResponseModelFit, UnconfinedBarometricParametersFromTheLagsTransferFunction) {
  // The same aquifer's barometric responses as a regression on the pressure at 11 lags (hourly
  // to 3 h, then 8 a decade to 22.5 h) finds them for a pressure that wanders as a random walk,
  // summed over the lags before the last with each lag's phase at the wave: computed apart from
  // the fit, from the kernel of numpy's inverse transform of the independent model's response
  // on an hourly grid of 8192 values, and the least squares of its step response on the lags'
  // cumulative columns. They differ from the responses at the waves by 0.02 to 0.05, far beyond
  // the errors given here: the fit must see the model through the same lags.
  ModelParameters p;
  p.T = 1e-4;
  p.Ss = 2e-7;
  p.S = p.Ss * THICKNESS;
  p.extra = 5e-5;
  ModelFitInput in = responsesOf(WellModel::Unconfined, p, 1e-4);
  const std::complex<double> throughLags[] = {{-0.91699462189050629, -0.10882193706358179},
                                              {-0.91852874996774314, -0.056942766499415057},
                                              {-0.75747200836942552, 0.086370627545581002},
                                              {-0.75900093491635223, 0.089639191130522017},
                                              {-0.76098905217964385, 0.098167487803539052}};
  ASSERT_EQ(in.strain.size(), 5U);
  for (std::size_t k = 0; k < in.strain.size(); ++k) {
    ObservedResponse o = in.strain[k];
    o.value = throughLags[k];
    o.covariance[0][0] = o.covariance[1][1] = 1e-6;
    o.covariance[0][1] = o.covariance[1][0] = 0.0;
    in.barometric.push_back(o);
  }
  in.recordIntervalSeconds = 3600.0;
  for (const double hours :
       {0.0, 1.0, 2.0, 3.0, 4.000564296489972, 5.334838230116768, 7.114121116984964,
        9.486832980505135, 12.650895102857463, 16.870239755710465, 22.496826279973664}) {
    in.barometricLagSeconds.push_back(hours * 3600.0);
  }
  std::vector<ModelFit> fits;
  std::string summary;
  fitWellModels(in, fits, summary);
  const ModelFit& best = fits.front();
  ASSERT_EQ(best.name, "unconfined");
  EXPECT_NEAR(parameter(best, "air diffusion").value / 2e-5, 1.0, 1e-3);
  EXPECT_NEAR(parameter(best, "loading efficiency").value, 0.4, 1e-3);
  EXPECT_LT(best.barometricMisfit, 1.0);
  // The same values taken for the responses at the waves fit far worse.
  in.barometricLagSeconds.clear();
  fitWellModels(in, fits, summary);
  EXPECT_GT(fits.front().barometricMisfit, 1e3);
}

// What the report prints of the fits, to its four digits: ranks, misfits, and each parameter's
// value and interval where the data determine it.
std::string printed(const std::vector<ModelFit>& fits) {
  const auto digits = [](double v) { return rec::reportNumber(v, 4); };
  std::string s;
  for (const ModelFit& f : fits) {
    s += std::to_string(f.rank) + " " + f.name + " " + f.status + " " + digits(f.misfit) + " " +
         digits(f.aicc) + ":";
    for (const FittedParameter& p : f.parameters) {
      s.append(" ").append(p.name);
      if (!p.fixed && !p.determined) {
        s.append(" not determined");
        continue;
      }
      s.append(" ").append(digits(p.value));
      if (p.known && !p.fixed) {
        s.append(" (").append(digits(p.low)).append(" to ").append(digits(p.high)).append(")");
      }
      if (p.atBound) s.append(" at its bound");
    }
    s += "\n";
  }
  return s;
}

// The unconfined model's run from its start of large T and a drainage of 1e-3 used to reach the
// minimum of misfit 7265 (drainage 7.5e-6) in one of the twelve directions and the plateau's 7390
// in the others, moving the model between ranks 2 and 4; the runs from the best T at each
// drainage start reach 7265 in all of them.
TEST(ResponseModelFit, ResponsesMovedInTheirLastDigitsPrintTheSameFits) {
  // A field record's responses at O1, K1, M2 and S2 (amplitude in m per nanostrain and phase in
  // degrees, each with its standard error), the level leading at M2 as no confined aquifer can:
  // T goes where the casing's storage shifts no phase and is not determined, the starts of large
  // T tie in their misfit, and the unconfined model's drainage (at its bound or not, as the run
  // stops) is not determined either. Moving each response by 1e-12 of itself must print the same
  // ranks, misfits and determined values.
  struct Wave {
    double speed, amplitude, amplitudeError, phaseDeg, phaseErrorDeg;
  };
  ModelFitInput in;
  in.radii = {0.05, 0.05};
  for (const Wave& w : {Wave{13.9430356, 0.0003056, 7.02e-06, -15.33, 1.314},
                        Wave{15.0410686, 0.000444, 6.977e-06, 30.55, 0.8884},
                        Wave{28.9841042, 0.000872, 1.454e-05, 161.5, 0.9572},
                        Wave{30.0, 0.0002667, 8.192e-05, 32.26, 17.64}}) {
    ObservedResponse o;
    o.omega = w.speed * std::numbers::pi / 180.0 / 3600.0;
    const double phase = w.phaseDeg * std::numbers::pi / 180.0;
    o.value = std::polar(w.amplitude, phase);
    // The amplitude's error along the response, the phase's across it.
    const double along = w.amplitudeError * w.amplitudeError;
    const double across = std::pow(w.amplitude * w.phaseErrorDeg * std::numbers::pi / 180.0, 2);
    const double c = std::cos(phase);
    const double s = std::sin(phase);
    o.covariance[0][0] = c * c * along + s * s * across;
    o.covariance[1][1] = s * s * along + c * c * across;
    o.covariance[0][1] = o.covariance[1][0] = c * s * (along - across);
    in.strain.push_back(o);
  }
  std::vector<ModelFit> fits;
  std::string summary;
  fitWellModels(in, fits, summary);
  const std::string expected = printed(fits);
  EXPECT_NE(expected.find("T not determined"), std::string::npos) << expected;
  EXPECT_NE(expected.find("not determined"), std::string::npos) << expected;
  // Twelve directions, of 1, 2 and 3e-12, alternating in sign from wave to wave.
  for (int q = 0; q < 12; ++q) {
    const std::complex<double> by = std::polar(1e-12 * (1 + q % 3), 0.7 * q);
    ModelFitInput moved = in;
    for (std::size_t k = 0; k < moved.strain.size(); ++k) {
      moved.strain[k].value *= 1.0 + (k % 2 == 0 ? by : -by);
    }
    std::vector<ModelFit> again;
    std::string summaryAgain;
    fitWellModels(moved, again, summaryAgain);
    EXPECT_EQ(printed(again), expected) << by;
    EXPECT_EQ(summaryAgain, summary) << by;
  }
}

}  // namespace
}  // namespace tidegen
