// The fit's forward model against plain deck runs: heads at rows between the model's steps, the
// same bits whatever the column budget and the threads, the points it keeps; and FFT plans
// made on many threads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "kaven/fit/fit_model.h"
#include "kaven/model/fft_convolution.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"

namespace kaven {
namespace {

constexpr int NT = 120;

// A confined aquifer behind a silted bank, hourly steps from TINIT = 3 h, a stage that rises
// and falls by metres over the record, so that heads move visibly within each step.
std::unique_ptr<InputModel> risingStageDeck(int steps = NT) {
  auto m = std::make_unique<InputModel>();
  m->DELT = 1.0 / 24.0;
  m->IXA = 1;
  m->XZERO = 10.0;
  m->XAA = 20.0;
  m->XSTREAM = 1000.0;
  m->AK = 10.0;
  m->AS = 1e-4;
  m->AB = 20.0;
  m->X = 110.0;
  m->HINIT = 2.5;
  m->TINIT = 3.0 / 24.0;
  m->NS = 16;
  m->NT = steps;
  for (int k = 1; k <= steps; ++k) {
    m->TIME[k] = m->TINIT + (k - 1) * m->DELT;
    m->STAGE[k] = 3.0 * std::sin(0.05 * k) + 0.02 * k;
  }
  return m;
}

// The plain run's head column for a well at X.
std::vector<double> plainHeads(const InputModel& deck, double X) {
  auto state = std::make_unique<RunState>();
  state->model = deck;
  state->model.X = X;
  deriveParameters(state->model, state->params);
  stehfestWeights(state->model.NS, state->weights);
  convolveStresses(state->model, state->params, state->weights, state->work, state->columns, 1);
  return {state->columns.H, state->columns.H + NT + 1};
}

struct Row {
  double step;  // from 1, fractional between steps
  double x;
};

// Rows between steps, at both wells, the last in the record's last interval.
std::vector<Observation> rowsOf(const InputModel& deck, const std::vector<Row>& at) {
  std::vector<Observation> rows;
  for (const Row& r : at) {
    Observation o;
    o.time = deck.TINIT + (r.step - 1.0) * deck.DELT;
    o.x = r.x;
    rows.push_back(o);
  }
  return rows;
}

const std::vector<Row> MID_STEP_ROWS = {{2.5, 110.0},     {10.25, 110.0},    {40.75, 210.0},
                                        {77.5, 110.0},    {NT - 1.5, 210.0}, {NT - 0.4, 110.0},
                                        {NT - 0.3, 210.0}};

// Each fitted head is the linear interpolation, at the row's time, of a plain run's heads at
// the steps around it (the FFT sums agree with the exact ones to about 1e-9 of the largest sum,
// here some 1e-8 m; a head that stays at the step before is off by 2.5e-4 m at least).
TEST(FitForwardModel, RowsBetweenStepsInterpolateAPlainRun) {
  auto deck = risingStageDeck();
  const std::vector<Observation> rows = rowsOf(*deck, MID_STEP_ROWS);
  FitForwardModel model(*deck, rows, {{CoordinateKind::LogProperty, SENS_AK}}, 1);
  double theta = 0.0;
  model.coordinatesOf(*deck, &theta);
  ASSERT_TRUE(model.evaluate(&theta));
  EXPECT_EQ(model.steps(), NT);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(MID_STEP_ROWS[i].step);
    const std::vector<double> H = plainHeads(*deck, rows[i].x);
    const double s = MID_STEP_ROWS[i].step;
    const auto k = static_cast<std::size_t>(std::floor(s));
    const double f = s - std::floor(s);
    const double expected = H[k] + f * (H[k + 1] - H[k]);
    // The fixture means something only where the head moves within the step.
    ASSERT_GT(std::abs(H[k + 1] - H[k]), 1e-3);
    EXPECT_NEAR(model.heads()[i], expected, 1e-7);
  }
}

// The wells through a buffer of one well's columns, and on four threads: the same bits as all
// wells side by side on one thread, heads and Jacobian.
TEST(FitForwardModel, BudgetAndThreadsChangeNoBit) {
  auto deck = risingStageDeck();
  const std::vector<Observation> rows =
      rowsOf(*deck, {{5.0, 60.0}, {6.5, 110.0}, {50.0, 210.0}, {90.25, 60.0}, {NT - 0.5, 110.0}});
  auto plan = std::make_shared<const FitForwardPlan>(
      *deck, rows,
      std::vector<FitCoordinate>{{CoordinateKind::LogProperty, SENS_AK},
                                 {CoordinateKind::Datum, 0},
                                 {CoordinateKind::LogProperty, SENS_XAA}});
  FitForwardModel whole(plan, 1);
  FitForwardModel streamed(plan, 1, 1);
  FitForwardModel threaded(plan, 4, 1, 0.0);
  double theta[3];
  whole.coordinatesOf(*deck, theta);
  theta[0] += 0.3;
  for (FitForwardModel* m : {&whole, &streamed, &threaded}) ASSERT_TRUE(m->evaluate(theta));
  for (const FitForwardModel* m : {&streamed, &threaded}) {
    EXPECT_EQ(m->heads(), whole.heads());
    EXPECT_EQ(m->jacobian(), whole.jacobian());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(whole.jacobian()[i * 3 + 1], 1.0);
}

// A run takes a thread for each millisecond of its terms, up to the jobs offered: a short record
// stays on the calling thread however many are offered (a thread's start would cost more than
// its share), a year of hourly steps at three wells (8,759 lags x 3 wells x 16 terms of 9 ns:
// 3.8 ms for the heads, 1.5 times that for the derivatives of two properties) takes 3 and 5.
TEST(FitForwardModel, RunsTakeTheThreadsTheirWorkPaysFor) {
  const std::vector<FitCoordinate> two = {{CoordinateKind::LogProperty, SENS_AK},
                                          {CoordinateKind::LogProperty, SENS_XAA}};
  struct Case {
    int steps, jobs, heads, derivatives;
  };
  for (const Case c : {Case{NT, 15, 1, 1}, Case{8760, 15, 3, 5}, Case{8760, 4, 3, 4},
                       Case{8760, 2, 2, 2}, Case{8760, 1, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.steps << " steps, " << c.jobs << " jobs");
    auto deck = risingStageDeck(c.steps);
    const std::vector<Observation> rows =
        rowsOf(*deck, {{1.0, 110.0}, {c.steps - 1.0, 210.0}, {c.steps - 1.0, 310.0}});
    const FitForwardModel model(std::make_shared<const FitForwardPlan>(*deck, rows, two), c.jobs);
    EXPECT_EQ(model.runWorkers(false), c.heads);
    EXPECT_EQ(model.runWorkers(true), c.derivatives);
  }
}

// HINIT alone moves the heads without a run; the solver's return to its last point after a
// rejected step costs none either; the derivatives are run only when asked for.
TEST(FitForwardModel, KeptPointsAreNotRunAgain) {
  auto deck = risingStageDeck();
  const std::vector<Observation> rows = rowsOf(*deck, MID_STEP_ROWS);
  FitForwardModel model(*deck, rows,
                        {{CoordinateKind::LogProperty, SENS_AK}, {CoordinateKind::Datum, 0}}, 1);
  double theta[2];
  model.coordinatesOf(*deck, theta);
  ASSERT_TRUE(model.evaluate(theta, false));
  EXPECT_EQ(model.headRuns(), 1);
  EXPECT_EQ(model.derivativeRuns(), 0);
  const std::vector<double> first = model.heads();

  theta[1] += 1.25;
  ASSERT_TRUE(model.evaluate(theta));
  EXPECT_EQ(model.headRuns(), 1);
  EXPECT_EQ(model.derivativeRuns(), 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(model.heads()[i], first[i] + 1.25, 1e-14);
  }

  const double start = theta[0];
  theta[0] = start + 0.5;  // a trial step, rejected
  ASSERT_TRUE(model.evaluate(theta));
  theta[0] = start;
  ASSERT_TRUE(model.evaluate(theta));
  EXPECT_EQ(model.headRuns(), 2);
  EXPECT_EQ(model.derivativeRuns(), 2);
}

// FFTW's planner is not thread-safe: plans made and destroyed on eight threads at once, over
// and over at lengths of their own, each convolving a unit step with a unit response (row k
// sums k - 1 ones).
TEST(FftConvolution, PlansMadeOnEightThreadsAtOnce) {
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 40;
  std::vector<int> wrong(THREADS, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < ROUNDS; ++round) {
        const int steps = 50 + 7 * t + 13 * round;
        std::vector<double> rate(static_cast<std::size_t>(steps) + 1, 1.0);
        std::vector<double> response(static_cast<std::size_t>(steps) + 1, 1.0);
        std::vector<double> S(static_cast<std::size_t>(steps) + 1, -1.0);
        FftConvolution fft(steps);
        fft.setRates(rate.data());
        FftWorkspace space(fft);
        fft.convolve(space, response.data(), S.data());
        for (int k = 1; k <= steps; ++k) {
          if (std::abs(S[static_cast<std::size_t>(k)] - (k - 1)) > 1e-9 * steps) ++wrong[t];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < THREADS; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace kaven
