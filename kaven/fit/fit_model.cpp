// The fit's forward model. The stage (and recharge) history is fixed, so its rates are
// transformed once; each trial point costs one Laplace inversion a lag and well, with its
// sensitivities, and one FFT convolution a column.

#include "kaven/fit/fit_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>

#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"

namespace kaven {
namespace {

// Lags one worker takes at a time.
constexpr int LAG_CHUNK = 256;

template <typename Model>
auto& propertyOf(Model& m, int property) {
  switch (property) {
    case SENS_AK:
      return m.AK;
    case SENS_AS:
      return m.AS;
    case SENS_XAA:
      return m.XAA;
    case SENS_AKT:
      return m.AKT;
    case SENS_AST:
      return m.AST;
    case SENS_ABT:
      return m.ABT;
    default:
      return m.ASYT;
  }
}

// Runs task(0..count-1) over up to `jobs` threads, the calling one among them; each task is
// whole, so the count of threads changes no result.
void runTasks(int count, int jobs, const std::function<void(int)>& task) {
  std::atomic<int> next{0};
  auto worker = [&] {
    for (int t = next.fetch_add(1); t < count; t = next.fetch_add(1)) task(t);
  };
  std::vector<std::thread> helpers;
  const int threads = std::clamp(std::min(jobs, count), 1, 256);
  for (int n = 1; n < threads; ++n) {
    try {
      helpers.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // the threads started share the work
    }
  }
  worker();
  for (std::thread& t : helpers) t.join();
}

}  // namespace

FitForwardModel::FitForwardModel(const InputModel& deck, const std::vector<Observation>& rows,
                                 std::vector<FitCoordinate> coordinates, int jobs)
    : model_(std::make_unique<InputModel>(deck)),
      coordinates_(std::move(coordinates)),
      jobs_(std::max(jobs, 1)) {
  stehfestWeights(model_->NS, weights_);
  for (const FitCoordinate& c : coordinates_) {
    const int property = c.kind == CoordinateKind::Diffusivity ? SENS_AK : c.property;
    if (c.kind != CoordinateKind::Datum &&
        std::find(properties_.begin(), properties_.end(), property) == properties_.end()) {
      properties_.push_back(property);
    }
  }

  // Each row between steps k and k+1 (from 1) at the fraction f of the step.
  int lastStep = 1;
  for (const Observation& o : rows) {
    const double s = (o.time - model_->TINIT) / model_->DELT;
    int k = static_cast<int>(std::floor(s));
    k = std::clamp(k, 0, std::max(model_->NT - 1, 0));
    double f = s - static_cast<double>(k);
    if (k + 1 >= model_->NT) f = 0.0;  // the last step itself
    f = std::clamp(f, 0.0, 1.0);
    auto well = std::find(wellX_.begin(), wellX_.end(), o.x);
    if (well == wellX_.end()) well = wellX_.insert(wellX_.end(), o.x);
    rowWell_.push_back(static_cast<int>(well - wellX_.begin()));
    rowStep_.push_back(k + 1);
    rowFraction_.push_back(f);
    lastStep = std::max(lastStep, f > 0.0 ? k + 2 : k + 1);
  }
  steps_ = std::min(lastStep, model_->NT);

  // The stress that drives the head, as the convolution forms it, and its rates.
  const InputModel& m = *model_;
  HRATE_.assign(static_cast<std::size_t>(steps_) + 1, 0.0);
  auto stress = [&m](int k) {
    if (m.ISTRESS == 1) return m.RECH[k];
    if (m.ISTRESS == 2) return m.STAGE[k] + m.RECH[k];
    return m.STAGE[k];
  };
  for (int k = 2; k <= steps_; ++k) HRATE_[k] = (stress(k) - stress(k - 1)) / m.DELT;

  const std::size_t perWell = 1 + properties_.size();
  const std::size_t length = static_cast<std::size_t>(steps_) + 1;
  columns_.assign(wellX_.size() * perWell, std::vector<double>(length, 0.0));
  sums_.assign(wellX_.size() * perWell, std::vector<double>(length, 0.0));
  fft_ = std::make_unique<FftConvolution>(steps_, static_cast<int>(columns_.size()));
  fft_->setRates(HRATE_.data());
  heads_.assign(rows.size(), 0.0);
  jacobian_.assign(rows.size() * coordinates_.size(), 0.0);
}

FitForwardModel::~FitForwardModel() = default;

void FitForwardModel::coordinatesOf(const InputModel& deck, double* theta) const {
  for (std::size_t c = 0; c < coordinates_.size(); ++c) {
    const FitCoordinate& co = coordinates_[c];
    if (co.kind == CoordinateKind::Datum) {
      theta[c] = deck.HINIT;
    } else if (co.kind == CoordinateKind::Diffusivity) {
      theta[c] = std::log(deck.AK / deck.AS);
    } else {
      theta[c] = std::log(propertyOf(deck, co.property));
    }
  }
}

void FitForwardModel::apply(const double* theta, InputModel& deck) const {
  for (std::size_t c = 0; c < coordinates_.size(); ++c) {
    const FitCoordinate& co = coordinates_[c];
    if (co.kind == CoordinateKind::Datum) {
      deck.HINIT = theta[c];
    } else if (co.kind == CoordinateKind::Diffusivity) {
      deck.AK = std::exp(theta[c]) * deck.AS;
    } else {
      propertyOf(deck, co.property) = std::exp(theta[c]);
    }
  }
}

void FitForwardModel::responses(int well, int firstLag, int lastLag) {
  const std::size_t perWell = 1 + properties_.size();
  std::vector<double>* cols = &columns_[static_cast<std::size_t>(well) * perWell];
  double d[SENSITIVITY_PARAMETERS];
  const double X = wellX_[static_cast<std::size_t>(well)];
  const InputModel& m = *model_;
  const DimensionlessParameters& params = wellParams_[static_cast<std::size_t>(well)];
  for (int j = firstLag; j <= lastLag; ++j) {
    // The heads are a deck run's; the dual numbers give the derivatives only.
    cols[0][static_cast<std::size_t>(j)] = unitHeadResponse(lagTime(m, j), m, params, weights_);
    if (properties_.empty()) continue;
    double h = 0.0;
    headSensitivities(j, X, m, weights_, properties_.data(), static_cast<int>(properties_.size()),
                      h, d);
    for (std::size_t n = 0; n < properties_.size(); ++n) {
      cols[n + 1][static_cast<std::size_t>(j)] = d[n];
    }
  }
}

bool FitForwardModel::evaluate(const double* theta) {
  apply(theta, *model_);
  const int lags = steps_ - 1;
  const int chunks = (lags + LAG_CHUNK - 1) / LAG_CHUNK;
  const int wells = static_cast<int>(wellX_.size());
  // Each well's parameters, as a run of the deck at its X derives them: here, before the workers
  // start, since the deck's X is set for it and put back.
  InputModel& m = *model_;
  wellParams_.resize(wellX_.size());
  for (std::size_t w = 0; w < wellX_.size(); ++w) {
    const double deckX = m.X;
    m.X = wellX_[w];
    deriveParameters(m, wellParams_[w]);
    m.X = deckX;
  }
  runTasks(wells * chunks, jobs_, [&](int t) {
    const int first = 1 + (t % chunks) * LAG_CHUNK;
    responses(t / chunks, first, std::min(lags, first + LAG_CHUNK - 1));
  });
  runTasks(static_cast<int>(columns_.size()), jobs_, [&](int c) {
    const auto n = static_cast<std::size_t>(c);
    if (steps_ >= 2) fft_->convolve(c, columns_[n].data(), sums_[n].data());
  });

  const double DELT = model_->DELT;
  const double HINIT = model_->HINIT;
  const std::size_t perWell = 1 + properties_.size();
  const std::size_t p = coordinates_.size();
  bool finite = true;
  for (std::size_t i = 0; i < heads_.size(); ++i) {
    const std::vector<double>* s = &sums_[static_cast<std::size_t>(rowWell_[i]) * perWell];
    const auto k = static_cast<std::size_t>(rowStep_[i]);
    const double f = rowFraction_[i];
    // Linear in the simulated heads between the steps around the row's time.
    auto at = [&](const std::vector<double>& col) {
      const double a = col[k] * DELT;
      return f > 0.0 ? a + f * (col[k + 1] * DELT - a) : a;
    };
    heads_[i] = HINIT + at(s[0]);
    finite = finite && std::isfinite(heads_[i]);
    for (std::size_t c = 0; c < p; ++c) {
      const FitCoordinate& co = coordinates_[c];
      double v = 1.0;
      if (co.kind != CoordinateKind::Datum) {
        const int property = co.kind == CoordinateKind::Diffusivity ? SENS_AK : co.property;
        const auto n = static_cast<std::size_t>(
            std::find(properties_.begin(), properties_.end(), property) - properties_.begin());
        v = at(s[n + 1]);
      }
      jacobian_[i * p + c] = v;
      finite = finite && std::isfinite(v);
    }
  }
  return finite;
}

}  // namespace kaven
