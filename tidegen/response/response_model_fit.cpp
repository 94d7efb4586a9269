// The models side by side: each fitted by Levenberg-Marquardt on the logarithms of its positive
// parameters to the complex responses at the waves, the residuals whitened by each wave's
// covariance; the covariance of the parameters from the Jacobian at the minimum; AICc with the
// small-sample term (Hurvich and Tsai, 1989, Biometrika 76(2), 297-307) on n = 2 x waves.
#include "tidegen/response/response_model_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tidegen/response/unconfined_model.h"
#include "tidegen/response/well_skin_model.h"

namespace tidegen {

namespace {

using Complex = std::complex<double>;

constexpr double Z95 = 1.959963984540054;
constexpr double RAD_TO_DEG = 180.0 / std::numbers::pi;
constexpr int MAX_ITERATIONS = 200;

struct ModelTraits {
  const char* name;
  const char* reference;
  const char* extraName;  // nullptr: none
  const char* extraUnit;
  double extraOffset;          // the parameter x is fitted as ln(x + extraOffset)
  double extraLow, extraHigh;  // bounds of ln(x + extraOffset)
  std::array<double, 4> extraStarts;
};

// The skin is fitted as ln(s + 5): its likelihood is skewed as T's is (the casing's term grows
// with s / T), and s runs down to -5, a well stimulated far beyond its screen's radius.
const std::array<ModelTraits, WELL_MODEL_COUNT> MODELS = {{
    {"open well", "Hsieh, Bredehoeft and Farr (1987)", nullptr, "", 0.0, 0.0, 0.0, {0, 0, 0, 0}},
    {"leaky",
     "Wang et al. (2018)",
     "K'/b'",
     "1/s",
     0.0,
     -36.841361487904734,
     0.0,
     {1e-13, 1e-9, 1e-7, 1e-5}},
    {"open well with skin",
     "Hsieh, Bredehoeft and Farr (1987); van Everdingen (1953)",
     "skin",
     "",
     5.0,
     -4.605170185988091,
     11.512925464970229,
     {0.0, 3.0, 30.0, 300.0}},
    {"unconfined",
     "Rojstaczer (1988)",
     "drainage",
     "1/s",
     0.0,
     -32.23619130191664,
     4.605170185988092,
     {1e-10, 1e-7, 1e-5, 1e-3}},
}};

constexpr double LOG_T_LOW = -27.631021115928547;  // ln 1e-12
constexpr double LOG_T_HIGH = 6.907755278982137;   // ln 1e3
constexpr double LOG_SS_LOW = -27.631021115928547;
constexpr double LOG_SS_HIGH = 0.0;
constexpr double LOG_AIR_LOW = -23.025850929940457;  // ln 1e-10
constexpr double LOG_AIR_HIGH = 4.605170185988092;   // ln 1e2

// What is free: ln T, ln Ss, and the model's own parameter.
struct Problem {
  WellModel model;
  const ModelFitInput* input;
  int size;
};

double storativityOf(const ModelFitInput& in, double Ss) {
  if (in.storativity > 0.0) return in.storativity;
  if (in.thickness > 0.0) return Ss * in.thickness;
  return HELD_STORATIVITY;
}

ModelParameters parametersOf(const Problem& p, const Eigen::VectorXd& theta) {
  ModelParameters m;
  m.T = std::exp(theta(0));
  m.Ss = std::exp(theta(1));
  m.S = storativityOf(*p.input, m.Ss);
  if (p.size > 2) {
    const ModelTraits& traits = MODELS[static_cast<std::size_t>(p.model)];
    m.extra = std::exp(theta(2)) - traits.extraOffset;
  }
  return m;
}

// (model - observed) whitened by the Cholesky factor of the observation's covariance.
void whitened(const ObservedResponse& o, const Complex& model, double& r0, double& r1) {
  const double l11 = std::sqrt(o.covariance[0][0]);
  const double l21 = o.covariance[1][0] / l11;
  const double l22 = std::sqrt(std::max(o.covariance[1][1] - l21 * l21, 1e-300));
  const Complex d = model - o.value;
  r0 = d.real() / l11;
  r1 = (d.imag() - l21 * r0) / l22;
}

Eigen::VectorXd strainResiduals(const Problem& p, const Eigen::VectorXd& theta) {
  const ModelParameters m = parametersOf(p, theta);
  const auto& waves = p.input->strain;
  Eigen::VectorXd r(static_cast<Eigen::Index>(2 * waves.size()));
  for (std::size_t k = 0; k < waves.size(); ++k) {
    const Complex model =
        modelStrainResponse(p.model, m, p.input->radii, p.input->poisson, waves[k].omega);
    whitened(waves[k], model, r(static_cast<Eigen::Index>(2 * k)),
             r(static_cast<Eigen::Index>(2 * k + 1)));
  }
  return r;
}

struct Bounds {
  Eigen::VectorXd low, high;
};

template <class Residuals>
Eigen::MatrixXd jacobian(const Residuals& residuals, const Eigen::VectorXd& theta,
                         Eigen::Index rows) {
  Eigen::MatrixXd j(rows, theta.size());
  for (Eigen::Index c = 0; c < theta.size(); ++c) {
    const double h = 1e-6 * std::max(1.0, std::abs(theta(c)));
    Eigen::VectorXd plus = theta;
    Eigen::VectorXd minus = theta;
    plus(c) += h;
    minus(c) -= h;
    j.col(c) = (residuals(plus) - residuals(minus)) / (2.0 * h);
  }
  return j;
}

// Levenberg-Marquardt with Marquardt's scaling, each step clipped to the bounds. Returns whether
// the sum of squares settled.
template <class Residuals>
bool levenbergMarquardt(const Residuals& residuals, const Bounds& bounds, Eigen::VectorXd& theta,
                        double& chi2) {
  Eigen::VectorXd r = residuals(theta);
  chi2 = r.squaredNorm();
  double lambda = 1e-3;
  for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
    const Eigen::MatrixXd j = jacobian(residuals, theta, r.size());
    const Eigen::MatrixXd jtj = j.transpose() * j;
    const Eigen::VectorXd g = j.transpose() * r;
    bool improved = false;
    for (int tries = 0; tries < 30 && !improved; ++tries) {
      Eigen::MatrixXd a = jtj;
      for (Eigen::Index c = 0; c < a.rows(); ++c) a(c, c) += lambda * std::max(jtj(c, c), 1e-12);
      Eigen::VectorXd step = a.ldlt().solve(-g);
      // A parameter at its bound that the step would push beyond stays there; the others are
      // solved for without it.
      Eigen::VectorXd rhs = -g;
      bool held = false;
      for (Eigen::Index c = 0; c < a.rows(); ++c) {
        if ((theta(c) <= bounds.low(c) && step(c) < 0.0) ||
            (theta(c) >= bounds.high(c) && step(c) > 0.0)) {
          a.row(c).setZero();
          a.col(c).setZero();
          a(c, c) = 1.0;
          rhs(c) = 0.0;
          held = true;
        }
      }
      if (held) step = a.ldlt().solve(rhs);
      Eigen::VectorXd next = (theta + step).cwiseMax(bounds.low).cwiseMin(bounds.high);
      const Eigen::VectorXd rn = residuals(next);
      const double c2 = rn.squaredNorm();
      if (std::isfinite(c2) && c2 < chi2) {
        const double drop = chi2 - c2;
        theta = next;
        r = rn;
        chi2 = c2;
        lambda = std::max(lambda / 10.0, 1e-12);
        improved = true;
        if (drop <= 1e-10 * (1.0 + c2)) return true;
      } else {
        lambda *= 10.0;
      }
    }
    if (!improved) return true;  // no step lowers the sum: a minimum to the step's precision
  }
  return false;
}

// The covariance of the parameters, (J'J)^-1 at the minimum, by the SVD: a direction the data
// do not bear on leaves the parameters along it without an error.
void parameterCovariance(const Eigen::MatrixXd& j, Eigen::MatrixXd& covariance,
                         std::vector<bool>& known) {
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(j, Eigen::ComputeThinV);
  const Eigen::VectorXd& s = svd.singularValues();
  const Eigen::MatrixXd& v = svd.matrixV();
  const auto p = j.cols();
  covariance = Eigen::MatrixXd::Zero(p, p);
  known.assign(static_cast<std::size_t>(p), true);
  const double largest = s.size() > 0 ? s(0) : 0.0;
  for (Eigen::Index k = 0; k < s.size(); ++k) {
    if (s(k) > 1e-8 * largest && s(k) > 0.0) {
      covariance += v.col(k) * v.col(k).transpose() / (s(k) * s(k));
    } else {
      for (Eigen::Index c = 0; c < p; ++c) {
        if (std::abs(v(c, k)) > 1e-3) known[static_cast<std::size_t>(c)] = false;
      }
    }
  }
}

// A parameter fitted as ln(x + offset): its interval is exp(ln(x + offset) +- 1.96 se) - offset.
// A parameter at its bound is given the bound itself, as the fit may stop a rounding short of it.
FittedParameter logParameter(const char* name, const char* unit, double logValue, double logError,
                             bool known, double bound, const char* fittedTo, double offset = 0.0) {
  const bool atBound = std::isfinite(bound);
  FittedParameter f;
  f.name = name;
  f.unit = unit;
  f.value = std::exp(atBound ? bound : logValue) - offset;
  f.atBound = atBound;
  f.determined = known;
  f.known = known && !atBound && std::isfinite(logError);
  if (f.known) {
    const double low = std::exp(logValue - Z95 * logError);
    const double high = std::exp(logValue + Z95 * logError);
    f.stdError = std::exp(logValue) * logError;
    f.low = low - offset;
    f.high = high - offset;
    // An interval over hundreds of decades says only that the data do not bear on it.
    f.known = low > 0.0 && std::isfinite(high);
    f.determined = f.known;
  }
  f.fittedTo = fittedTo;
  return f;
}

FittedParameter heldParameter(const char* name, const char* unit, double value) {
  FittedParameter f;
  f.name = name;
  f.unit = unit;
  f.known = true;
  f.value = value;
  f.low = value;
  f.high = value;
  f.fixed = true;
  f.fittedTo = "strain";
  return f;
}

// The bound that theta(c) sits at, or NaN where it is inside them.
double atBound(const Bounds& b, const Eigen::VectorXd& theta, Eigen::Index c) {
  const double margin = 1e-9 * (b.high(c) - b.low(c));
  if (theta(c) <= b.low(c) + margin) return b.low(c);
  if (theta(c) >= b.high(c) - margin) return b.high(c);
  return std::numeric_limits<double>::quiet_NaN();
}

// Of the minima reached from the starts in their fixed order, the first whose misfit is within a
// relative 1e-9 of the least. On a plateau several starts reach one misfit to within rounding;
// taking the strictly least would let the last digits of the responses (or the compiler's) pick
// among them, and with it the values of the parameters the data do not bear on.
constexpr double MISFIT_TIE = 1e-9;

std::size_t firstOfTheLeast(const std::vector<double>& misfits) {
  double least = std::numeric_limits<double>::infinity();
  for (const double c2 : misfits) least = std::min(least, c2);
  if (!std::isfinite(least)) return misfits.size();
  for (std::size_t s = 0; s < misfits.size(); ++s) {
    if (misfits[s] <= least + MISFIT_TIE * least) return s;
  }
  return misfits.size();
}

// Starts: ln T over every half decade from 1e-8 to 10 m^2/s and the model's own four, with Ss
// from the largest wave's amplitude; Levenberg-Marquardt from the four with the least misfit, and
// from the open well's minimum (given) with the model's own parameter where it is the open well.
// The four are taken one by one as the first in the grid's order within a relative 1e-9 of the
// least misfit left: where the response no longer depends on T the starts there tie to within
// rounding, and a plain sort would let the last digits decide which of them run (and whether a
// start of another drainage or skin is among them). Running every start instead finds, for the
// leaky model, minima of a lower misfit far from the aquifer's that fail the validation's coverage.
Eigen::VectorXd bestStart(const Problem& p, const Eigen::VectorXd& openWell, double& chi2,
                          bool& settled, const Bounds& bounds) {
  const ModelFitInput& in = *p.input;
  std::size_t largest = 0;
  for (std::size_t k = 1; k < in.strain.size(); ++k) {
    if (std::abs(in.strain[k].value) > std::abs(in.strain[largest].value)) largest = k;
  }
  const ModelTraits& traits = MODELS[static_cast<std::size_t>(p.model)];
  std::vector<Eigen::VectorXd> grid;
  std::vector<double> initial;
  for (int d = -16; d <= 2; ++d) {
    for (int e = 0; e < (p.size > 2 ? 4 : 1); ++e) {
      Eigen::VectorXd theta(p.size);
      theta(0) = d * 0.5 * std::numbers::ln10;
      theta(1) = std::log(1e-6);
      if (p.size > 2) {
        const double x = traits.extraStarts[static_cast<std::size_t>(e)];
        theta(2) = std::log(x + traits.extraOffset);
      }
      // Ss such that the model's amplitude at the largest wave is the observed one.
      const Complex unit = modelStrainResponse(p.model, parametersOf(p, theta), in.radii,
                                               in.poisson, in.strain[largest].omega);
      const double ratio = std::abs(unit) / std::abs(in.strain[largest].value);
      if (std::isfinite(ratio) && ratio > 0.0) theta(1) += std::log(ratio);
      theta = theta.cwiseMax(bounds.low).cwiseMin(bounds.high);
      const double c2 = strainResiduals(p, theta).squaredNorm();
      if (std::isfinite(c2)) {
        grid.push_back(theta);
        initial.push_back(c2);
      }
    }
  }
  std::vector<Eigen::VectorXd> starts;
  while (starts.size() < 4) {
    const std::size_t next = firstOfTheLeast(initial);
    if (next == initial.size()) break;
    starts.push_back(grid[next]);
    initial[next] = std::numeric_limits<double>::infinity();
  }
  if (openWell.size() == 2 && p.size > 2) {
    Eigen::VectorXd theta(p.size);
    theta << openWell(0), openWell(1), std::log(traits.extraStarts[0] + traits.extraOffset);
    starts.push_back(theta.cwiseMax(bounds.low).cwiseMin(bounds.high));
  }
  const auto residuals = [&p](const Eigen::VectorXd& t) { return strainResiduals(p, t); };
  std::vector<double> misfits(starts.size(), std::numeric_limits<double>::infinity());
  std::vector<bool> settledFrom(starts.size(), false);
  for (std::size_t s = 0; s < starts.size(); ++s) {
    double c2 = 0.0;
    settledFrom[s] = levenbergMarquardt(residuals, bounds, starts[s], c2);
    if (std::isfinite(c2)) misfits[s] = c2;
  }
  // Where the best minimum has T on its plateau (the data do not bear on it), then from its T
  // and Ss with each of the model's own starts: there the starts of large T differ only in the
  // model's own parameter, and a run from one of them may slide past a minimum of that parameter
  // on one record and stop in it on a record that differs in its last digits. A start beside
  // each of its values at the best T reaches the same minimum from either side. Where T is
  // determined the runs stay as they are: from a T that is, they can find minima of a lower
  // misfit far from the aquifer's, as running every start does.
  const std::size_t reached = firstOfTheLeast(misfits);
  bool plateau = false;
  if (p.size > 2 && reached < starts.size()) {
    Eigen::MatrixXd covariance;
    std::vector<bool> known;
    parameterCovariance(
        jacobian(residuals, starts[reached], static_cast<Eigen::Index>(2 * in.strain.size())),
        covariance, known);
    plateau = !known[0];
  }
  if (plateau) {
    const Eigen::VectorXd from = starts[reached];
    for (const double x : traits.extraStarts) {
      Eigen::VectorXd theta = from;
      theta(2) = std::log(x + traits.extraOffset);
      const Complex unit = modelStrainResponse(p.model, parametersOf(p, theta), in.radii,
                                               in.poisson, in.strain[largest].omega);
      const double ratio = std::abs(unit) / std::abs(in.strain[largest].value);
      if (std::isfinite(ratio) && ratio > 0.0) theta(1) += std::log(ratio);
      theta = theta.cwiseMax(bounds.low).cwiseMin(bounds.high);
      double c2 = 0.0;
      settledFrom.push_back(levenbergMarquardt(residuals, bounds, theta, c2));
      starts.push_back(theta);
      misfits.push_back(std::isfinite(c2) ? c2 : std::numeric_limits<double>::infinity());
    }
  }
  const std::size_t best = firstOfTheLeast(misfits);
  chi2 = std::numeric_limits<double>::infinity();
  settled = false;
  if (best == starts.size()) return {};
  chi2 = misfits[best];
  settled = settledFrom[best];
  return starts[best];
}

// The unconfined model's air diffusion and loading efficiency from the barometric responses at
// the waves, T, S and the drainage held at their strain fit.
void fitBarometric(const ModelFitInput& in, ModelFit& fit) {
  if (in.barometric.empty()) return;
  const auto aquiferOf = [&fit](const Eigen::VectorXd& t) {
    UnconfinedAquifer a;
    a.T = fit.values.T;
    a.S = fit.values.S;
    a.drainage = fit.values.extra;
    a.airDiffusion = std::exp(t(0));
    a.loadingEfficiency = t(1);
    return a;
  };
  const auto residuals = [&](const Eigen::VectorXd& t) {
    const UnconfinedAquifer a = aquiferOf(t);
    Eigen::VectorXd r(static_cast<Eigen::Index>(2 * in.barometric.size()));
    for (std::size_t k = 0; k < in.barometric.size(); ++k) {
      const ObservedResponse& o = in.barometric[k];
      whitened(o, unconfinedBarometricResponse(a, in.radii, o.omega),
               r(static_cast<Eigen::Index>(2 * k)), r(static_cast<Eigen::Index>(2 * k + 1)));
    }
    return r;
  };
  Bounds bounds{Eigen::Vector2d(LOG_AIR_LOW, 0.0), Eigen::Vector2d(LOG_AIR_HIGH, 1.0)};
  const double gamma = std::clamp(1.0 + in.barometric.front().value.real(), 0.01, 0.99);
  std::vector<Eigen::VectorXd> ends;
  std::vector<double> misfits;
  for (int d = -10; d <= 2; d += 2) {
    Eigen::VectorXd theta = Eigen::Vector2d(d * std::numbers::ln10, gamma);
    double c2 = 0.0;
    levenbergMarquardt(residuals, bounds, theta, c2);
    ends.push_back(theta);
    misfits.push_back(std::isfinite(c2) ? c2 : std::numeric_limits<double>::infinity());
  }
  const std::size_t chosen = firstOfTheLeast(misfits);
  if (chosen == ends.size()) return;
  const Eigen::VectorXd& best = ends[chosen];
  const double bestChi2 = misfits[chosen];
  Eigen::MatrixXd covariance;
  std::vector<bool> known;
  parameterCovariance(
      jacobian(residuals, best, 2 * static_cast<Eigen::Index>(in.barometric.size())), covariance,
      known);
  fit.values.airDiffusion = std::exp(best(0));
  fit.values.loadingEfficiency = best(1);
  fit.barometricMisfit = bestChi2;
  fit.barometricPoints = static_cast<int>(2 * in.barometric.size());
  fit.parameters.push_back(logParameter("air diffusion", "1/s", best(0),
                                        std::sqrt(covariance(0, 0)), known[0],
                                        atBound(bounds, best, 0), "pressure"));
  FittedParameter g;
  g.name = "loading efficiency";
  const double bound = atBound(bounds, best, 1);
  g.atBound = std::isfinite(bound);
  g.value = g.atBound ? bound : best(1);
  g.determined = known[1];
  g.known = known[1] && !g.atBound;
  if (g.known) {
    g.stdError = std::sqrt(covariance(1, 1));
    g.low = g.value - Z95 * g.stdError;
    g.high = g.value + Z95 * g.stdError;
  }
  g.fittedTo = "pressure";
  fit.parameters.push_back(g);
}

void fitOne(const ModelFitInput& in, WellModel model, Eigen::VectorXd& openWell, ModelFit& fit) {
  const ModelTraits& traits = MODELS[static_cast<std::size_t>(model)];
  fit.model = model;
  fit.name = traits.name;
  fit.reference = traits.reference;
  const Problem p{model, &in, traits.extraName != nullptr ? 3 : 2};
  fit.points = static_cast<int>(2 * in.strain.size());
  fit.parametersFitted = p.size;
  if (fit.points - p.size - 1 <= 0) {
    fit.status = "not fitted";
    fit.whyNot = std::to_string(in.strain.size()) + " waves give " + std::to_string(fit.points) +
                 " values, too few for " + std::to_string(p.size) + " parameters and AICc";
    return;
  }
  Bounds bounds{Eigen::VectorXd(p.size), Eigen::VectorXd(p.size)};
  bounds.low(0) = LOG_T_LOW;
  bounds.low(1) = LOG_SS_LOW;
  bounds.high(0) = LOG_T_HIGH;
  bounds.high(1) = LOG_SS_HIGH;
  if (p.size > 2) {
    bounds.low(2) = traits.extraLow;
    bounds.high(2) = traits.extraHigh;
  }
  bool settled = false;
  double chi2 = 0.0;
  const Eigen::VectorXd theta = bestStart(p, openWell, chi2, settled, bounds);
  if (model == WellModel::OpenWell) openWell = theta;
  if (theta.size() == 0) {
    fit.status = "not fitted";
    fit.whyNot = "the model gives no finite response at the waves";
    return;
  }
  fit.status = settled ? "converged" : "not converged";
  fit.values = parametersOf(p, theta);
  fit.misfit = chi2;
  Eigen::MatrixXd covariance;
  std::vector<bool> known;
  parameterCovariance(
      jacobian([&p](const Eigen::VectorXd& t) { return strainResiduals(p, t); }, theta, fit.points),
      covariance, known);
  const auto se = [&covariance](Eigen::Index c) { return std::sqrt(covariance(c, c)); };
  fit.parameters.push_back(
      logParameter("T", "m^2/s", theta(0), se(0), known[0], atBound(bounds, theta, 0), "strain"));
  const FittedParameter ss =
      logParameter("Ss", "1/m", theta(1), se(1), known[1], atBound(bounds, theta, 1), "strain");
  if (in.storativity > 0.0) {
    fit.parameters.push_back(heldParameter("S", "", in.storativity));
  } else if (in.thickness > 0.0) {
    fit.parameters.push_back(
        logParameter("S", "", theta(1) + std::log(in.thickness), se(1), known[1],
                     atBound(bounds, theta, 1) + std::log(in.thickness), "strain"));
  } else {
    fit.parameters.push_back(heldParameter("S", "", HELD_STORATIVITY));
  }
  fit.parameters.push_back(ss);
  if (p.size > 2) {
    fit.parameters.push_back(logParameter(traits.extraName, traits.extraUnit, theta(2), se(2),
                                          known[2], atBound(bounds, theta, 2), "strain",
                                          traits.extraOffset));
  }
  const double n = fit.points;
  const double k = p.size;
  fit.aicc = chi2 + 2.0 * k + 2.0 * k * (k + 1.0) / (n - k - 1.0);
  fit.ranked = std::isfinite(fit.aicc);
  if (model == WellModel::Unconfined) fitBarometric(in, fit);
  // The fitted response over 0.5 to 2.5 cycles a day.
  for (int c = 0; c <= 40; ++c) {
    const double cpd = 0.5 + 0.05 * c;
    const double omega = cpd * 2.0 * std::numbers::pi / 86400.0;
    const Complex r = modelStrainResponse(model, fit.values, in.radii, in.poisson, omega);
    fit.curveFrequencyCpd.push_back(cpd);
    fit.curveAmplitude.push_back(std::abs(r));
    fit.curvePhaseDeg.push_back(std::arg(r) * RAD_TO_DEG);
  }
}

// "the open well", "the open well with skin", "the leaky model", "the unconfined model".
std::string theModel(const std::string& name) {
  return name.starts_with("open well") ? "the " + name : "the " + name + " model";
}

}  // namespace

Complex modelStrainResponse(WellModel model, const ModelParameters& p, const WellRadii& radii,
                            double poisson, double omega) {
  // The aquifer's static head per unit compressive areal strain, per nanostrain.
  const double head = 1e-9 / (p.Ss * (1.0 - poisson) / (1.0 - 2.0 * poisson));
  switch (model) {
    case WellModel::OpenWell:
      return head * wellResponse(p.T, p.S, 0.0, radii, omega);
    case WellModel::Leaky:
      return head * wellResponse(p.T, p.S, p.extra, radii, omega);
    case WellModel::Skin:
      return head * skinWellResponse(p.T, p.S, p.extra, radii, omega);
    case WellModel::Unconfined:
      break;
  }
  UnconfinedAquifer a;
  a.T = p.T;
  a.S = p.S;
  a.drainage = p.extra;
  return head * unconfinedStrainResponse(a, radii, omega);
}

void fitWellModels(const ModelFitInput& input, std::vector<ModelFit>& fits, std::string& summary) {
  fits.assign(WELL_MODEL_COUNT, ModelFit{});
  Eigen::VectorXd openWell;
  for (int m = 0; m < WELL_MODEL_COUNT; ++m) {
    fitOne(input, static_cast<WellModel>(m), openWell, fits[static_cast<std::size_t>(m)]);
  }
  std::stable_sort(fits.begin(), fits.end(), [](const ModelFit& a, const ModelFit& b) {
    if (a.ranked != b.ranked) return a.ranked;
    return a.ranked && a.aicc < b.aicc;
  });
  const double best = fits.front().aicc;
  for (std::size_t i = 0; i < fits.size(); ++i) {
    ModelFit& f = fits[i];
    if (!f.ranked) continue;
    f.rank = static_cast<int>(i) + 1;
    f.deltaAicc = f.aicc - best;
    for (const ModelFit& g : fits) {
      if (&g != &f && g.ranked && std::abs(g.aicc - f.aicc) < 2.0)
        f.cannotTellApart.push_back(g.name);
    }
  }
  if (!fits.front().ranked) {
    summary = "no model could be fitted: " + fits.front().whyNot;
    return;
  }
  summary = "the record supports " + theModel(fits.front().name);
  const auto& others = fits.front().cannotTellApart;
  if (!others.empty()) {
    summary += "; ";
    for (std::size_t i = 0; i < others.size(); ++i) {
      summary += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + theModel(others[i]);
    }
    summary += " cannot be told apart from it";
  }
}

}  // namespace tidegen
