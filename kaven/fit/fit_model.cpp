// The fit's forward model. The stage (and recharge) history is fixed, so its rates are
// transformed once a fit, with the FFT plans; a point costs one Laplace inversion a lag and
// well and one FFT convolution a well for the heads, and for the derivatives one dual-number
// inversion a lag and well and one convolution a well and property. Each row keeps what it read
// from the columns, so the columns themselves live only while their rows are read: the wells
// pass through a bounded buffer.

#include "kaven/fit/fit_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

#include "cmdline/worker_threads.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"

namespace kaven {
namespace {

// Lags one worker takes at a time.
constexpr int LAG_CHUNK = 256;
// The most threads a forward run starts.
constexpr int MAX_WORKERS = 256;

int workersFor(int count, int jobs) {
  return std::clamp(std::min(jobs, count), 1, MAX_WORKERS);
}

// Runs task(0..count-1, worker) over up to workersFor(count, jobs) threads, the calling one
// among them (worker 0); each task is whole, so the count of threads changes no result.
void runTasks(int count, int jobs, const std::function<void(int, int)>& task) {
  cmdline::shareTasks<MAX_WORKERS>(
      static_cast<std::size_t>(std::max(count, 0)),
      static_cast<std::size_t>(workersFor(count, jobs)),
      [&](std::size_t t, std::size_t w) { task(static_cast<int>(t), static_cast<int>(w)); });
}

}  // namespace

FitForwardPlan::FitForwardPlan(const InputModel& deck, const std::vector<Observation>& rows,
                               std::vector<FitCoordinate> coordinates)
    : deck_(std::make_unique<InputModel>(deck)), coordinates_(std::move(coordinates)) {
  const InputModel& m = *deck_;
  stehfestWeights(m.NS, weights_);
  for (const FitCoordinate& c : coordinates_) {
    if (c.kind == CoordinateKind::Datum) {
      propertyOfCoordinate_.push_back(-1);
      continue;
    }
    const int property = c.kind == CoordinateKind::Diffusivity ? SENS_AK : c.property;
    auto at = std::find(properties_.begin(), properties_.end(), property);
    if (at == properties_.end()) at = properties_.insert(properties_.end(), property);
    propertyOfCoordinate_.push_back(static_cast<int>(at - properties_.begin()));
  }

  // Each row between steps k and k+1 (from 1) at the fraction f of the step.
  int lastStep = 1;
  for (const Observation& o : rows) {
    const double s = (o.time - m.TINIT) / m.DELT;
    int k = static_cast<int>(std::floor(s));
    k = std::clamp(k, 0, std::max(m.NT - 1, 0));
    double f = s - static_cast<double>(k);
    if (k + 1 >= m.NT) f = 0.0;  // the last step itself
    f = std::clamp(f, 0.0, 1.0);
    auto well = std::find(wellX_.begin(), wellX_.end(), o.x);
    if (well == wellX_.end()) {
      well = wellX_.insert(wellX_.end(), o.x);
      wellRows_.emplace_back();
    }
    const auto w = static_cast<std::size_t>(well - wellX_.begin());
    wellRows_[w].push_back(static_cast<int>(rowWell_.size()));
    rowWell_.push_back(static_cast<int>(w));
    rowStep_.push_back(k + 1);
    rowFraction_.push_back(f);
    lastStep = std::max(lastStep, f > 0.0 ? k + 2 : k + 1);
  }
  steps_ = std::min(lastStep, m.NT);

  // The stress that drives the head, as the convolution forms it, and its rates.
  std::vector<double> HRATE(static_cast<std::size_t>(steps_) + 1, 0.0);
  auto stress = [&m](int k) {
    if (m.ISTRESS == 1) return m.RECH[k];
    if (m.ISTRESS == 2) return m.STAGE[k] + m.RECH[k];
    return m.STAGE[k];
  };
  for (int k = 2; k <= steps_; ++k) {
    HRATE[static_cast<std::size_t>(k)] = (stress(k) - stress(k - 1)) / m.DELT;
  }
  fft_ = std::make_unique<FftConvolution>(steps_);
  fft_->setRates(HRATE.data());
}

FitForwardPlan::~FitForwardPlan() = default;

FitForwardModel::FitForwardModel(std::shared_ptr<const FitForwardPlan> plan, int jobs,
                                 std::size_t columnBudget, double workPerWorker)
    : plan_(std::move(plan)),
      jobs_(std::clamp(jobs, 1, MAX_WORKERS)),
      columnBudget_(columnBudget),
      workPerWorker_(workPerWorker),
      model_(std::make_unique<InputModel>(*plan_->deck_)) {
  const std::size_t rows = plan_->rows();
  for (Kept& k : keptHeads_) k.rows.assign(rows, 0.0);
  for (Kept& k : keptDerivatives_) k.rows.assign(rows * plan_->properties_.size(), 0.0);
  heads_.assign(rows, 0.0);
  jacobian_.assign(rows * plan_->coordinates_.size(), 0.0);
}

FitForwardModel::FitForwardModel(const InputModel& deck, const std::vector<Observation>& rows,
                                 std::vector<FitCoordinate> coordinates, int jobs)
    : FitForwardModel(std::make_shared<const FitForwardPlan>(deck, rows, std::move(coordinates)),
                      jobs) {}

FitForwardModel::~FitForwardModel() = default;

void FitForwardModel::setJobs(int jobs) {
  jobs_ = std::clamp(jobs, 1, MAX_WORKERS);
}

double FitForwardModel::runWork(bool derivatives) const {
  const FitForwardPlan& plan = *plan_;
  const InputModel& m = *plan.deck_;
  // A term a lag and well: the wells' shared part is small beside theirs. The derivatives'
  // dual numbers cost about (1 + properties) / 2 times the heads' terms (the benchmark of the
  // forward model: 1.5 times for two properties).
  const double terms = static_cast<double>(std::max(plan.steps_ - 1, 0)) *
                       static_cast<double>(plan.wells()) * static_cast<double>(std::max(m.NS, 1));
  const double perTerm = termNanoseconds(m.IAQ, m.IXL);
  const double dual =
      derivatives ? (1.0 + static_cast<double>(plan.properties_.size())) / 2.0 : 1.0;
  return terms * perTerm * dual;
}

int FitForwardModel::runWorkers(bool derivatives) const {
  if (!(workPerWorker_ > 0.0)) return jobs_;
  const double paid = runWork(derivatives) / workPerWorker_;
  return paid < 1.0 ? 1 : static_cast<int>(std::min(static_cast<double>(jobs_), paid));
}

void FitForwardModel::coordinatesOf(const InputModel& deck, double* theta) const {
  const std::vector<FitCoordinate>& coordinates = plan_->coordinates_;
  for (std::size_t c = 0; c < coordinates.size(); ++c) {
    const FitCoordinate& co = coordinates[c];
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
  const std::vector<FitCoordinate>& coordinates = plan_->coordinates_;
  for (std::size_t c = 0; c < coordinates.size(); ++c) {
    const FitCoordinate& co = coordinates[c];
    if (co.kind == CoordinateKind::Datum) {
      deck.HINIT = theta[c];
    } else if (co.kind == CoordinateKind::Diffusivity) {
      deck.AK = std::exp(theta[c]) * deck.AS;
    } else {
      propertyOf(deck, co.property) = std::exp(theta[c]);
    }
  }
}

// One pass over the wells: the head response (or each property's sensitivity) at every lag,
// convolved with the rates, read at each of the well's rows into `target`. The wells go
// through in batches whose columns fit the budget.
void FitForwardModel::run(bool derivatives, std::vector<double>& target) {
  const FitForwardPlan& plan = *plan_;
  const int wells = plan.wells();
  const int steps = plan.steps_;
  const std::size_t properties = plan.properties_.size();
  const std::size_t perWell = derivatives ? properties : 1;
  if (steps < 2 || wells == 0) {
    std::fill(target.begin(), target.end(), 0.0);
    return;
  }
  const auto length = static_cast<std::size_t>(steps) + 1;
  const std::size_t wellBytes = perWell * length * sizeof(double);
  const int batch = static_cast<int>(
      std::clamp<std::size_t>(columnBudget_ / wellBytes, 1, static_cast<std::size_t>(wells)));
  std::vector<double> columns(static_cast<std::size_t>(batch) * perWell * length, 0.0);
  const int lags = steps - 1;
  const int chunks = (lags + LAG_CHUNK - 1) / LAG_CHUNK;
  InputModel& m = *model_;
  const double DELT = m.DELT;

  // Each worker of the convolutions has its own transform buffers and sum column.
  const int jobs = runWorkers(derivatives);
  const int workers = workersFor(batch * static_cast<int>(perWell), jobs);
  std::vector<std::unique_ptr<FftWorkspace>> spaces;
  for (int w = 0; w < workers; ++w) spaces.push_back(std::make_unique<FftWorkspace>(*plan.fft_));
  std::vector<double> sums(static_cast<std::size_t>(workers) * length, 0.0);
  std::vector<DimensionlessParameters> wellParams(static_cast<std::size_t>(batch));
  std::vector<double> wellXD(static_cast<std::size_t>(batch));
  // Each lag chunk's values of one lag for every well of the batch.
  const auto wellsXD = static_cast<std::size_t>(batch);
  std::vector<double> value(static_cast<std::size_t>(chunks) * wellsXD *
                            std::max<std::size_t>(properties, 1));

  for (int first = 0; first < wells; first += batch) {
    const int count = std::min(batch, wells - first);
    // The heads are a deck run's for a well at X: the driver's parameters for it.
    for (int slot = 0; slot < count && !derivatives; ++slot) {
      const double deckX = m.X;
      m.X = plan.wellX_[static_cast<std::size_t>(first) + static_cast<std::size_t>(slot)];
      deriveParameters(m, wellParams[static_cast<std::size_t>(slot)]);
      m.X = deckX;
      wellXD[static_cast<std::size_t>(slot)] = wellParams[static_cast<std::size_t>(slot)].XD;
    }
    // A task takes a chunk of lags for every well of the batch: the terms that do not depend
    // on the well are formed once for all of them.
    runTasks(chunks, jobs, [&](int t, int /*worker*/) {
      const int j0 = 1 + t * LAG_CHUNK;
      const int j1 = std::min(lags, j0 + LAG_CHUNK - 1);
      const double* X = &plan.wellX_[static_cast<std::size_t>(first)];
      if (!derivatives) {
        for (int j = j0; j <= j1; ++j) {
          unitHeadResponses(lagTime(m, j), m, wellParams[0], plan.weights_, wellXD.data(), count,
                            value.data() + static_cast<std::size_t>(t) * wellsXD);
          const double* h = value.data() + static_cast<std::size_t>(t) * wellsXD;
          for (int w = 0; w < count; ++w) {
            columns[static_cast<std::size_t>(w) * length + static_cast<std::size_t>(j)] = h[w];
          }
        }
        return;
      }
      double* d = value.data() + static_cast<std::size_t>(t) * wellsXD * properties;
      for (int j = j0; j <= j1; ++j) {
        headSensitivities(j, X, count, m, plan.weights_, plan.properties_.data(),
                          static_cast<int>(properties), d);
        for (int w = 0; w < count; ++w) {
          for (std::size_t n = 0; n < perWell; ++n) {
            columns[(static_cast<std::size_t>(w) * perWell + n) * length +
                    static_cast<std::size_t>(j)] = d[static_cast<std::size_t>(w) * properties + n];
          }
        }
      }
    });
    runTasks(count * static_cast<int>(perWell), jobs, [&](int t, int worker) {
      const auto slot = static_cast<std::size_t>(t) / perWell;
      const auto n = static_cast<std::size_t>(t) % perWell;
      double* s = &sums[static_cast<std::size_t>(worker) * length];
      plan.fft_->convolve(*spaces[static_cast<std::size_t>(worker)],
                          &columns[(slot * perWell + n) * length], s);
      // Linear in the simulated heads between the steps around the row's time.
      for (const int row : plan.wellRows_[static_cast<std::size_t>(first) + slot]) {
        const auto i = static_cast<std::size_t>(row);
        const auto k = static_cast<std::size_t>(plan.rowStep_[i]);
        const double f = plan.rowFraction_[i];
        const double a = s[k] * DELT;
        const double v = f > 0.0 ? a + f * (s[k + 1] * DELT - a) : a;
        target[derivatives ? i * properties + n : i] = v;
      }
    });
  }
}

// The per-row part at the response coordinates `at`: the newer of the two kept points when it
// is one of them, else a run into the older one's place.
const std::vector<double>& FitForwardModel::keptOrRun(Kept (&kept)[2], bool derivatives,
                                                      const std::vector<double>& at) {
  for (Kept& k : kept) {
    if (k.known && k.at == at) return k.rows;
  }
  Kept& older = kept[0].stamp <= kept[1].stamp ? kept[0] : kept[1];
  older.known = false;
  run(derivatives, older.rows);
  older.at = at;
  older.known = true;
  older.stamp = ++stamp_;
  ++(derivatives ? derivativeRuns_ : headRuns_);
  return older.rows;
}

bool FitForwardModel::evaluate(const double* theta, bool withJacobian) {
  const FitForwardPlan& plan = *plan_;
  apply(theta, *model_);
  const std::size_t p = plan.coordinates_.size();
  std::vector<double> at;
  at.reserve(p);
  for (std::size_t c = 0; c < p; ++c) {
    if (plan.propertyOfCoordinate_[c] >= 0) at.push_back(theta[c]);
  }
  // HINIT moves the heads by itself: the responses are run again only when another value
  // moves. The last two points are kept: the solver returns to its best after a rejected step.
  const std::vector<double>& response = keptOrRun(keptHeads_, false, at);
  const bool derivativesWanted = withJacobian && !plan.properties_.empty();
  const std::vector<double>* slopes =
      derivativesWanted ? &keptOrRun(keptDerivatives_, true, at) : nullptr;

  const double HINIT = model_->HINIT;
  const std::size_t properties = plan.properties_.size();
  bool finite = true;
  for (std::size_t i = 0; i < heads_.size(); ++i) {
    heads_[i] = HINIT + response[i];
    finite = finite && std::isfinite(heads_[i]);
    if (!withJacobian) continue;
    for (std::size_t c = 0; c < p; ++c) {
      const int n = plan.propertyOfCoordinate_[c];
      const double v = n < 0 ? 1.0 : (*slopes)[i * properties + static_cast<std::size_t>(n)];
      jacobian_[i * p + c] = v;
      finite = finite && std::isfinite(v);
    }
  }
  return finite;
}

}  // namespace kaven
