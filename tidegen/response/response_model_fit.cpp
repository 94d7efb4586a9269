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

// The unconfined model's barometric response as the distributed lags see it. The lag
// regression puts a level that follows the pressure through a kernel h on the pressure at a few
// lags (each column the pressure there, linear between the record's values). For a pressure that
// wanders as a random walk, and so for the lags' coefficients b as the regression finds them,
// sum_k b_k p(t - tau_k) is the least-squares stand-in for sum_j h_j p(t - j dt): in the walk's
// steps, the cumulative sums of b over the lags, step by step, fit the kernel's step response
// S_i = h_0 + ... + h_i up to the last lag, and the last coefficient takes whatever the lags'
// sum must still be. The last lag is left out of the sums on both sides (barometricAtWaves says
// why), so each wave's sum_{k<L} b_k exp(-i w tau_k) is sum_i c_i S_i = sum_j h_j a_j with c
// the rows of that least squares summed with the lags' phases and a_j = c_j + ... + c_{I-1}.
// The model's response is so compared not with the lags' at the tidal frequencies, where lags
// hours apart cannot follow it, but with what the lags give of it. The kernel is the model's at
// the record's interval on a periodic grid of at least 40 days, h_j = (1/N) sum_f H(w_f)
// exp(i w_f t_j), so that each wave's sum is sum_f (Re H_f P_f + Im H_f M_f) over f = 0 .. N/2
// (with lag 0 alone, the lags' sum is H(0)).
struct LagView {
  std::vector<double> omega;                       // f = 0 .. N/2
  std::vector<std::vector<Complex>> plus, across;  // per wave: P_f and M_f, with the 1/N
  std::vector<Complex> last;                       // per wave: the weight of H(0)
};

// The rows of the least squares of the step response on the lags' cumulative columns: the
// coefficients of a kernel are P S, S its step response at the cells 0 .. cells - 1 of dt.
Eigen::MatrixXd lagProjection(const std::vector<double>& lags, double dt, std::size_t cells) {
  const auto count = static_cast<Eigen::Index>(lags.size());
  const auto n = static_cast<Eigen::Index>(cells);
  Eigen::MatrixXd v = Eigen::MatrixXd::Zero(count, n);
  for (Eigen::Index k = 0; k < count; ++k) {
    const double u = lags[static_cast<std::size_t>(k)] / dt;
    const double cell = std::floor(u + 1e-9);
    const double f = std::max(0.0, u - cell);
    const auto at = static_cast<Eigen::Index>(cell);
    for (Eigen::Index i = at; i < n; ++i) v(k, i) = i == at ? 1.0 - f : 1.0;
  }
  const Eigen::MatrixXd gram = v * v.transpose();
  return gram.ldlt().solve(v);
}

bool lagView(const ModelFitInput& in, LagView& view) {
  const std::vector<double>& lags = in.barometricLagSeconds;
  const double dt = in.recordIntervalSeconds;
  if (lags.empty() || !(dt > 0.0)) return false;
  if (lags.size() == 1) {
    // Lag 0 alone: its coefficient is the whole response at rest, H(0), at every wave.
    view.omega.assign(1, 0.0);
    view.plus.assign(in.barometric.size(), std::vector<Complex>(1));
    view.across.assign(in.barometric.size(), std::vector<Complex>(1));
    view.last.assign(in.barometric.size(), Complex(1.0, 0.0));
    return true;
  }
  const double reach = lags.back();
  const auto within = static_cast<std::size_t>(std::floor(reach / dt * (1.0 + 1e-12))) + 1;
  const auto n = static_cast<std::size_t>(
      std::max(std::ceil(40.0 * 86400.0 / dt), 8.0 * static_cast<double>(within)));
  if (n == 0) return false;
  const std::size_t half = n / 2;
  view.omega.resize(half + 1);
  for (std::size_t f = 0; f <= half; ++f) {
    view.omega[f] = 2.0 * std::numbers::pi * static_cast<double>(f) / (static_cast<double>(n) * dt);
  }
  std::vector<Complex> roots(n);
  for (std::size_t m = 0; m < n; ++m) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n);
    roots[m] = {std::cos(angle), std::sin(angle)};
  }
  const Eigen::MatrixXd projection = lagProjection(lags, dt, within);
  for (const ObservedResponse& o : in.barometric) {
    std::vector<Complex> a(within);
    Complex tail;
    for (std::size_t i = within; i-- > 0;) {
      Complex c;
      for (std::size_t k = 0; k + 1 < lags.size(); ++k) {
        c += projection(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(i)) *
             std::exp(Complex(0.0, -o.omega * lags[k]));
      }
      tail += c;
      a[i] = tail;
    }
    // A(f) = sum_j a_j exp(2 pi i f j / N), at f and N - f.
    std::vector<Complex> plus(half + 1), across(half + 1);
    for (std::size_t f = 0; f <= half; ++f) {
      Complex up, down;
      for (std::size_t j = 0; j < within; ++j) {
        const std::size_t m = (f * j) % n;
        up += a[j] * roots[m];
        down += a[j] * std::conj(roots[m]);
      }
      const double scale = 1.0 / static_cast<double>(n);
      const bool selfPaired = f == 0 || (n % 2 == 0 && f == half);
      plus[f] = selfPaired ? up * scale : (up + down) * scale;
      across[f] = selfPaired ? Complex() : Complex(0.0, 1.0) * (up - down) * scale;
    }
    view.plus.push_back(std::move(plus));
    view.across.push_back(std::move(across));
    view.last.emplace_back();
  }
  return true;
}

// sum_k b_k exp(-i w tau_k) of the kernel whose response on the grid is h (h[0] at w = 0).
Complex throughLags(const LagView& view, std::size_t wave, const std::vector<Complex>& h) {
  Complex sum = view.last[wave] * h[0].real();
  const std::vector<Complex>& plus = view.plus[wave];
  const std::vector<Complex>& across = view.across[wave];
  for (std::size_t f = 0; f < h.size(); ++f) sum += h[f].real() * plus[f] + h[f].imag() * across[f];
  return sum;
}

// The unconfined model's air diffusion and loading efficiency from the barometric responses at
// the waves, T, S and the drainage held at their strain fit. The response is linear in the
// loading efficiency, G (gamma (1 - D) + psi D - 1) with G the well's and D the drainage's
// factor, so the efficiency is solved for at each air diffusion and the air diffusion is found
// on a grid of half decades and refined by golden sections.
void fitBarometric(const Problem& problem, const Eigen::VectorXd& strainTheta,
                   const Eigen::MatrixXd& strainCovariance, ModelFit& fit) {
  const ModelFitInput& in = *problem.input;
  if (in.barometric.empty()) return;
  LagView view;
  const bool seenThroughLags = lagView(in, view);
  // The well's and the drainage's factors, at the grid (through the lags) or at the waves.
  std::vector<double> omegas;
  if (seenThroughLags) {
    omegas = view.omega;
  } else {
    for (const ObservedResponse& o : in.barometric) omegas.push_back(o.omega);
  }
  std::vector<Complex> well(omegas.size()), drained(omegas.size());
  const auto hold = [&](const ModelParameters& held) {
    for (std::size_t f = 0; f < omegas.size(); ++f) {
      if (omegas[f] > 0.0) {
        well[f] = wellResponse(held.T, held.S, 0.0, in.radii, omegas[f]);
        drained[f] = unconfinedDrainedFraction(held.extra, omegas[f]);
      } else {
        // At rest the well follows the aquifer, and any drainage drains it all.
        well[f] = 1.0;
        drained[f] = held.extra > 0.0 ? 1.0 : 0.0;
      }
    }
  };
  hold(fit.values);
  const std::size_t waves = in.barometric.size();
  // The model at each wave: gamma * unit[w] + rest(air)[w].
  std::vector<Complex> unit(waves), rest(waves);
  std::vector<Complex> h(omegas.size());
  const auto responses = [&](double logAir, bool withUnit) {
    const double air = std::exp(logAir);
    for (std::size_t f = 0; f < omegas.size(); ++f) {
      const Complex psi = omegas[f] > 0.0 ? unconfinedAirAtWaterTable(air, omegas[f]) : 1.0;
      h[f] = well[f] * (psi * drained[f] - 1.0);
    }
    for (std::size_t w = 0; w < waves; ++w)
      rest[w] = seenThroughLags ? throughLags(view, w, h) : h[w];
    if (!withUnit) return;
    for (std::size_t f = 0; f < omegas.size(); ++f) h[f] = well[f] * (1.0 - drained[f]);
    for (std::size_t w = 0; w < waves; ++w)
      unit[w] = seenThroughLags ? throughLags(view, w, h) : h[w];
  };
  responses(0.0, true);
  // The residuals whitened wave by wave, by the Cholesky factor of each wave's own covariance;
  // the joint covariance (the responses of one lag regression at nearby waves are nearly the
  // same sum of its coefficients) enters the parameters' covariance instead, as the sandwich
  // (J'J)^-1 J' Omega J (J'J)^-1 with Omega the whitened residuals' joint covariance. Whitening
  // by the joint covariance itself would weigh most the differences between nearby waves, which
  // the lags give with a tiny variance and the kernel's stand-in for the pressure does not hold
  // that closely.
  const auto m = static_cast<Eigen::Index>(2 * waves);
  Eigen::MatrixXd whiten = Eigen::MatrixXd::Zero(m, m);
  for (std::size_t w = 0; w < waves; ++w) {
    const auto& c = in.barometric[w].covariance;
    const double l11 = std::sqrt(c[0][0]);
    const double l21 = c[1][0] / l11;
    const double l22 = std::sqrt(std::max(c[1][1] - l21 * l21, 1e-300));
    const auto i = static_cast<Eigen::Index>(2 * w);
    whiten(i, i) = 1.0 / l11;
    whiten(i + 1, i) = -l21 / (l11 * l22);
    whiten(i + 1, i + 1) = 1.0 / l22;
  }
  Eigen::MatrixXd omega = Eigen::MatrixXd::Identity(m, m);
  if (in.barometricCovariance.size() == static_cast<std::size_t>(m * m)) {
    Eigen::MatrixXd joint(m, m);
    for (Eigen::Index i = 0; i < m; ++i) {
      for (Eigen::Index j = 0; j < m; ++j)
        joint(i, j) = in.barometricCovariance[static_cast<std::size_t>(i * m + j)];
    }
    omega = whiten * joint * whiten.transpose();
  }
  const Eigen::Index rank = m;
  Eigen::VectorXd difference(m);
  const auto whitenedAll = [&](double gamma, Eigen::VectorXd& r) {
    for (std::size_t w = 0; w < waves; ++w) {
      const Complex d = gamma * unit[w] + rest[w] - in.barometric[w].value;
      difference(static_cast<Eigen::Index>(2 * w)) = d.real();
      difference(static_cast<Eigen::Index>(2 * w + 1)) = d.imag();
    }
    r = whiten * difference;
  };
  // The efficiency that fits best at one air diffusion (the model is linear in it), within
  // [0, 1], and the misfit there.
  Eigen::VectorXd r0, r1;
  const auto profile = [&](double logAir, double& gamma) {
    responses(logAir, false);
    whitenedAll(0.0, r0);
    whitenedAll(1.0, r1);
    const Eigen::VectorXd slope = r1 - r0;
    const double s2 = slope.squaredNorm();
    gamma = s2 > 0.0 ? std::clamp(-slope.dot(r0) / s2, 0.0, 1.0) : 0.0;
    const double c2 = (r0 + gamma * slope).squaredNorm();
    return std::isfinite(c2) ? c2 : std::numeric_limits<double>::infinity();
  };
  std::vector<double> grid, misfits;
  double gamma = 0.0;
  for (double x = LOG_AIR_LOW; x <= LOG_AIR_HIGH + 1e-9; x += 0.5 * std::numbers::ln10) {
    grid.push_back(std::min(x, LOG_AIR_HIGH));
    misfits.push_back(profile(grid.back(), gamma));
  }
  const std::size_t chosen = firstOfTheLeast(misfits);
  if (chosen == grid.size()) return;
  double low = grid[chosen > 0 ? chosen - 1 : chosen];
  double high = grid[chosen + 1 < grid.size() ? chosen + 1 : chosen];
  const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
  double x1 = high - golden * (high - low);
  double x2 = low + golden * (high - low);
  double f1 = profile(x1, gamma);
  double f2 = profile(x2, gamma);
  for (int i = 0; i < 60 && high - low > 1e-6; ++i) {
    if (f1 <= f2) {
      high = x2;
      x2 = x1;
      f2 = f1;
      x1 = high - golden * (high - low);
      f1 = profile(x1, gamma);
    } else {
      low = x1;
      x1 = x2;
      f1 = f2;
      x2 = low + golden * (high - low);
      f2 = profile(x2, gamma);
    }
  }
  double logAir = grid[chosen];
  double bestChi2 = misfits[chosen];
  const double middle = 0.5 * (low + high);
  double middleGamma = 0.0;
  const double middleChi2 = profile(middle, middleGamma);
  if (middleChi2 < bestChi2) {
    logAir = middle;
    bestChi2 = middleChi2;
  }
  bestChi2 = profile(logAir, gamma);
  const Eigen::Vector2d best(logAir, gamma);
  const auto residuals = [&](const Eigen::VectorXd& t) {
    responses(t(0), false);
    Eigen::VectorXd r;
    whitenedAll(t(1), r);
    return r;
  };
  // The held T, S and drainage are estimates too: their errors reach the air diffusion and the
  // efficiency through dx = -(J'J)^-1 J' J_s ds, J_s the residuals' change with the strain fit's
  // parameters (Murphy and Topel, 1985, Journal of Business and Economic Statistics 3(4),
  // 370-379), and add K C_s K' to the covariance. The two fits' errors are taken as
  // independent.
  const auto sensitivity = [&](const Eigen::VectorXd& at) {
    // Each evaluation holds its own strain parameters first, so the order of the two in a
    // difference does not matter.
    const auto residualsWithStrain = [&](const Eigen::VectorXd& strain) {
      hold(parametersOf(problem, strain));
      responses(0.0, true);
      return Eigen::VectorXd(residuals(at));
    };
    Eigen::MatrixXd js = jacobian(residualsWithStrain, strainTheta, rank);
    hold(fit.values);
    responses(0.0, true);
    return js;
  };
  Bounds bounds{Eigen::Vector2d(LOG_AIR_LOW, 0.0), Eigen::Vector2d(LOG_AIR_HIGH, 1.0)};
  Eigen::MatrixXd errors;
  std::vector<bool> known;
  const Eigen::MatrixXd j = jacobian(residuals, best, rank);
  parameterCovariance(j, errors, known);
  const Eigen::MatrixXd inverse = errors;
  errors = inverse * j.transpose() * omega * j * inverse;
  if (strainCovariance.rows() == strainTheta.size()) {
    const Eigen::MatrixXd k = -inverse * j.transpose() * sensitivity(best);
    errors += k * strainCovariance * k.transpose();
  }
  fit.values.airDiffusion = std::exp(best(0));
  fit.values.loadingEfficiency = best(1);
  fit.barometricMisfit = bestChi2;
  fit.barometricPoints = static_cast<int>(2 * waves);
  fit.parameters.push_back(logParameter("air diffusion", "1/s", best(0), std::sqrt(errors(0, 0)),
                                        known[0], atBound(bounds, best, 0), "pressure"));
  FittedParameter g;
  g.name = "loading efficiency";
  const double bound = atBound(bounds, best, 1);
  g.atBound = std::isfinite(bound);
  g.value = g.atBound ? bound : best(1);
  g.determined = known[1];
  g.known = known[1] && !g.atBound;
  if (g.known) {
    g.stdError = std::sqrt(errors(1, 1));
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
  if (model == WellModel::Unconfined) fitBarometric(p, theta, covariance, fit);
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
