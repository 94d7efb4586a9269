// kaven fit: the Laplace-domain sensitivities against central differences of closed forms, the
// FFT convolution against the exact superposition, the observed-file checks, the fitted deck's
// numbers, Student's t, and fits of synthetic records with known truth (recovery and bias).

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kaven/fit/fit.h"
#include "kaven/fit/fit_model.h"
#include "kaven/fit/fit_observed.h"
#include "kaven/fit/fit_report.h"
#include "kaven/model/fft_convolution.h"
#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/model/unit_sensitivities.h"
#include "kaven/run/run_driver.h"
#include "reference/closed_forms.h"
#include "series/series_options.h"

namespace kaven {
namespace {

// A metric confined aquifer beside a stream 20 m wide: K = 10 m/d, Ss = 1e-4 /m, hourly steps.
std::unique_ptr<InputModel> metricDeck(int IXA, double XAA) {
  auto m = std::make_unique<InputModel>();
  m->ISTRESS = 0;
  m->DELT = 1.0 / 24.0;
  m->IXL = 0;
  m->IAQ = 0;
  m->IXA = IXA;
  m->XZERO = 10.0;
  m->XAA = XAA;
  m->XSTREAM = 1000.0;
  m->AK = 10.0;
  m->AS = 1e-4;
  m->AB = 10.0;
  m->X = 100.0;
  m->NS = 16;
  m->NT = 0;
  return m;
}

// d f / d ln P by a central difference of step 1e-5 in ln P: truncation ~1e-10 of f's scale,
// rounding ~1e-11.
template <typename F>
double logDifference(F f, double value) {
  constexpr double STEP = 1e-5;
  return (f(value * std::exp(STEP)) - f(value * std::exp(-STEP))) / (2.0 * STEP);
}

struct SensitivityCase {
  const char* what;
  int IXA;
  double XAA;
  double X;
};

// Confined aquifer with and without a streambank: hR depends on AK/AS through tD and on XAA
// through c. Stehfest at 16 terms reproduces the closed-form heads to 1.2e-5; the derivatives,
// of the same order of size, measured to within 4e-6 over these lags: limit 2e-5.
TEST(Sensitivities, ConfinedAgainstClosedForms) {
  const SensitivityCase cases[] = {{"no streambank, well at 10 half widths", 0, 0.0, 100.0},
                                   {"streambank c = 2, well at 10 half widths", 1, 20.0, 100.0},
                                   {"streambank c = 0.5, well at 3 half widths", 1, 5.0, 30.0}};
  int compared = 0;
  for (const SensitivityCase& sc : cases) {
    SCOPED_TRACE(sc.what);
    auto m = metricDeck(sc.IXA, sc.XAA);
    StehfestWeights w;
    stehfestWeights(m->NS, w);
    const double XD = sc.X / m->XZERO;
    m->AK = 0.1;  // tD = 0.417 a lag: from the pulse's arrival to the late decline
    for (const int j : {1, 5, 24, 100, 1000, 8760}) {
      SCOPED_TRACE(j);
      double h = 0.0;
      double d[SENSITIVITY_PARAMETERS];
      headSensitivities(j, sc.X, *m, w, h, d);
      auto closed = [&](double AK, double AS, double XAA) {
        const double tD = (AK * (m->DELT * j)) / (AS * m->XZERO * m->XZERO);
        return sc.IXA == 1 ? closed_forms::streambankHead(XD, tD, XAA / m->XZERO)
                           : closed_forms::confinedHead(XD, tD);
      };
      // exp(x/c + t/c^2) overflows where the radiation solution has long settled.
      if (!std::isfinite(closed(m->AK * 1.0001, m->AS, m->XAA * 1.0001))) continue;
      ++compared;
      EXPECT_NEAR(h, closed(m->AK, m->AS, m->XAA), 1.2e-5);
      EXPECT_NEAR(d[SENS_AK],
                  logDifference([&](double v) { return closed(v, m->AS, m->XAA); }, m->AK), 2e-5);
      EXPECT_NEAR(d[SENS_AS],
                  logDifference([&](double v) { return closed(m->AK, v, m->XAA); }, m->AS), 2e-5);
      if (sc.IXA == 1) {
        EXPECT_NEAR(d[SENS_XAA],
                    logDifference([&](double v) { return closed(m->AK, m->AS, v); }, m->XAA), 2e-5);
      } else {
        EXPECT_EQ(d[SENS_XAA], 0.0);
      }
      for (const int n : {SENS_AKT, SENS_AST, SENS_ABT, SENS_ASYT}) EXPECT_EQ(d[n], 0.0);

      // The response itself is the deck run's, to the rounding that the weights (up to 1e9 at
      // 16 terms) amplify: the derivative arithmetic rounds its quotients differently.
      DimensionlessParameters p;
      InputModel& deck = *m;
      deck.X = sc.X;
      deriveParameters(deck, p);
      double hr = 0.0;
      double qr = 0.0;
      unitResponses(lagTime(deck, j), deck, p, w, hr, qr);
      EXPECT_NEAR(h, hr, 1e-6);
    }
  }
  EXPECT_GE(compared, 15);  // of 18: c = 0.5 overflows at the last lag, c = 2 at the last two
}

// A leaky aquifer under an aquitard of (almost) no storage with a constant head above: the
// leakage term tends to GAMMA1^2 and the head transform to exp(-x sqrt(p + G^2)) / p, which
// inverts to Hantush's
//   h = (exp(-x G) erfc(x/(2 sqrt t) - G sqrt t) + exp(x G) erfc(x/(2 sqrt t) + G sqrt t)) / 2.
// G^2 = XZERO^2 AKT / (ABT AK AB): the derivative in AKT exercises the leakage path.
TEST(Sensitivities, LeakyWithoutAquitardStorageAgainstHantush) {
  auto m = metricDeck(0, 0.0);
  m->IAQ = 1;
  m->AKT = 1e-3;
  m->ABT = 2.0;
  m->AST = 1e-12;  // SIGMA1 = 2e-8: the aquitard's storage plays no part
  StehfestWeights w;
  stehfestWeights(m->NS, w);
  const double X = 60.0;
  const double x = X / m->XZERO - 1.0;
  auto hantush = [&](double AK, double AS, double AKT) {
    const double G = (m->XZERO / m->ABT) * std::sqrt((AKT * m->ABT) / (AK * m->AB));
    const double t = (AK * m->DELT * 48) / (AS * m->XZERO * m->XZERO);
    const double r = x / (2.0 * std::sqrt(t));
    return 0.5 * (std::exp(-x * G) * std::erfc(r - G * std::sqrt(t)) +
                  std::exp(x * G) * std::erfc(r + G * std::sqrt(t)));
  };
  double h = 0.0;
  double d[SENSITIVITY_PARAMETERS];
  headSensitivities(48, X, *m, w, h, d);
  EXPECT_NEAR(h, hantush(m->AK, m->AS, m->AKT), 2e-5);
  EXPECT_NEAR(d[SENS_AKT],
              logDifference([&](double v) { return hantush(m->AK, m->AS, v); }, m->AKT), 2e-5);
  EXPECT_NEAR(d[SENS_AK], logDifference([&](double v) { return hantush(v, m->AS, m->AKT); }, m->AK),
              2e-5);
  EXPECT_NEAR(d[SENS_AS], logDifference([&](double v) { return hantush(m->AK, v, m->AKT); }, m->AS),
              2e-5);
  EXPECT_GT(std::abs(d[SENS_AKT]), 0.01);  // the leakage matters at this lag
}

// The FFT convolution beside the exact superposition, for the head and the seepage columns of
// a year of hourly steps driven by a rough stage: each column within 1e-9 of its largest value.
TEST(FftConvolution, AgreesWithExactSuperposition) {
  const int NT = 8760;
  auto m = metricDeck(1, 20.0);
  auto work = std::make_unique<ConvolutionWork>();
  DimensionlessParameters p;
  deriveParameters(*m, p);
  StehfestWeights w;
  stehfestWeights(m->NS, w);
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0.0, 0.05);
  double stage = 0.0;
  for (int k = 1; k <= NT; ++k) {
    stage += noise(random) + 0.3 * std::sin(k * 0.01);
    work->HSTRESS[k] = work->QSTRESS[k] = stage;
  }
  for (int k = 2; k <= NT; ++k) {
    work->HRATE[k] = (work->HSTRESS[k] - work->HSTRESS[k - 1]) / m->DELT;
    work->QRATE[k] = work->HRATE[k];
  }
  for (int j = 1; j < NT; ++j) unitResponses(lagTime(*m, j), *m, p, w, work->hR[j], work->qR[j]);
  std::vector<double> SA(NT + 1);
  std::vector<double> SB(NT + 1);
  superposeRows(*work, 2, NT, SA.data(), SB.data());
  FftConvolution fft(NT);
  fft.setRates(work->HRATE);
  FftWorkspace space(fft);
  std::vector<double> FA(NT + 1);
  std::vector<double> FB(NT + 1);
  fft.convolve(space, work->hR, FA.data());
  fft.convolve(space, work->qR, FB.data());
  for (const auto& [exact, fast] : {std::pair{&SA, &FA}, std::pair{&SB, &FB}}) {
    double largest = 0.0;
    double worst = 0.0;
    for (int k = 2; k <= NT; ++k) largest = std::max(largest, std::abs((*exact)[k]));
    for (int k = 2; k <= NT; ++k) worst = std::max(worst, std::abs((*exact)[k] - (*fast)[k]));
    EXPECT_GT(largest, 1.0);
    EXPECT_LE(worst, 1e-9 * largest);
  }
  EXPECT_EQ(FA[1], 0.0);
  EXPECT_EQ(fftLength(17519), 18000);  // 2^4 3^2 5^3
}

TEST(StudentT, AgainstTables) {
  // Two-sided 95 % points of Student's t (any statistics table).
  const std::pair<int, double> table[] = {{1, 12.706}, {2, 4.303},  {3, 3.182},   {5, 2.571},
                                          {10, 2.228}, {30, 2.042}, {100, 1.984}, {100000, 1.960}};
  for (const auto& [dof, t] : table) EXPECT_NEAR(studentT975(dof), t, 0.004) << dof;
}

TEST(FittedDeck, NumbersReadBackExactly) {
  for (const double v : {100.0, 2.0e-4, 1.0 / 3.0, 12345.678e-9, 0.1}) {
    const std::string s = deckNumber(v);
    double back = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), back);
    EXPECT_EQ(back, v) << s;
    EXPECT_NE(s.find_first_of(".E"), std::string::npos) << s;
  }
  EXPECT_EQ(deckNumber(100.0), "100.0");
  EXPECT_EQ(deckNumber(2.0e-4), "2E-04");
}

// The estimates replace their start values on the deck's lines; the other values keep their
// text, the notes stay where the line fits in 80 columns and go where it would not; CR LF stays.
TEST(FittedDeck, ValuesInPlaceWithinEightyColumns) {
  const std::string deck =
      "title one\r\ntitle two\r\n0  0.25  1\r\n0  0  1\r\n"
      "50.0  0.0  3.0  5280.0        XZERO XLL XAA XSTREAM\r\n"
      "100.0,2.0E-4,50.0   AK AS AB: a note that runs on and on to the end of the columns..\r\n"
      "0.0  0.0  0.0  0.0\r\n250.0  0.0  0.0    X HINIT TINIT\r\n16\r\n0\r\n";
  FitResult r;
  r.converged = true;
  r.status = FitStatus::Converged;
  r.AK = 1.0 / 3.0;
  r.AS = 2.0e-4;
  r.XAA = 12.5;
  r.HINIT = -0.125;
  FitSettings settings;
  settings.free = {"AK", "XAA", "HINIT"};
  const std::string fitted = fittedDeck(deck, r, settings);
  const std::string rest =
      "0  0.25  1\r\n0  0  1\r\n"
      "50.0  0.0  12.5  5280.0       XZERO XLL XAA XSTREAM\r\n"
      "0.3333333333333333  2.0E-4  50.0\r\n"
      "0.0  0.0  0.0  0.0\r\n250.0  -0.125  0.0            X HINIT TINIT\r\n16\r\n0\r\n";
  EXPECT_EQ(fitted, "title one\r\ntitle two\r\n" + rest);
  // Not converged: the second title line says so and why, cut to the title's 70 columns.
  r.converged = false;
  r.status = FitStatus::AtLimit;
  r.reason = "XAA ran to 1e+12 times its deck value, the end of its search range: the data";
  EXPECT_EQ(
      fittedDeck(deck, r, settings),
      "title one\r\nkaven fit: not converged: XAA ran to 1e+12 times its deck value, the e\r\n" +
          rest);
}

// Each fault of an observed file: its line and what is wrong.
TEST(ObservedFile, Faults) {
  auto m = metricDeck(0, 0.0);
  m->NT = 25;  // the span is 0 to 1 day
  const std::pair<const char*, const char*> cases[] = {
      {"", "line 1: no header"},
      {"time,head\n", "no observations below the header"},
      {"time,level\n0,1\n", "line 1: no column head"},
      {"time,head\n0,1\n0.5,1a\n", "line 3: \"1a\" in column head is not a number"},
      {"time,head\n0,inf\n", "line 2: \"inf\" in column head is not a finite number"},
      {"time,head\n2,1\n", "line 2: time 2 lies outside the simulated span 0 to 1"},
      {"time,head,sigma\n0,1,0\n", "line 2: sigma 0 is not above zero"},
      {"time,head,x\n0,1,5\n", "line 2: x 5 lies within the stream (XZERO 10)"},
      {"time,head\n0,1,2\n", "line 2: 3 fields; the header names 2"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<Observation> rows;
    const std::string fault = parseObserved(text, *m, rows);
    EXPECT_EQ(fault.rfind(message, 0), 0U) << text << " gave: " << fault;
  }
  std::vector<Observation> rows;
  EXPECT_EQ(parseObserved("\xEF\xBB\xBFtime,note,head\r\n0.5,a,1.5\r\n\r\n", *m, rows), "");
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].head, 1.5);
  EXPECT_EQ(rows[0].x, m->X);
  EXPECT_EQ(rows[0].sigma, 1.0);

  // ISO 8601 times on the deck's axis: deck time 0 at the origin, in days.
  CalendarAxis axis;
  ASSERT_EQ(readIsoInstant("2025-03-01T00:00Z", axis.origin), "");
  axis.unit = TimeUnit::Day;
  EXPECT_EQ(
      parseObserved("time,head\n2025-03-01T18:00,1\n2025-03-01T20:00+02:00,2\n", *m, rows, &axis),
      "");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].time, 0.75);
  EXPECT_EQ(rows[1].time, 0.75);
  EXPECT_EQ(parseObserved("time,head\n2025-03-03,1\n", *m, rows, &axis),
            "line 2: time 2 lies outside the simulated span 0 to 1");
  EXPECT_EQ(parseObserved("time,head\n0.5,1\n", *m, rows, &axis).rfind("line 2: column time: ", 0),
            0U);
}

// The observed file as loggers write it: metadata and # lines, a quoted header in capitals, a
// semicolon with decimal commas, heads missing (left out), wells one after the other with their
// times restarting (each in order), civil times in a zone with daylight saving.
TEST(ObservedFile, ReadAsLoggersWriteIt) {
  auto m = metricDeck(0, 0.0);
  m->NT = 25;  // 0 to 1 day
  std::vector<Observation> rows;
  ASSERT_EQ(parseObserved("Site;Creek 3\n# exported\n\"TIME\";\"X\";\"Head\"\n0,5;100;1,25\n"
                          "0,75;100;\n0,25;200;2\n0,5;200;NaN\n",
                          *m, rows),
            "");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].time, 0.5);
  EXPECT_EQ(rows[0].head, 1.25);
  EXPECT_EQ(rows[0].line, 4);
  EXPECT_EQ(rows[1].x, 200.0);
  EXPECT_EQ(rows[1].line, 6);
  EXPECT_EQ(parseObserved("time,x,head\n0.5,100,1\n0.25,100,1\n", *m, rows),
            "line 3: time \"0.25\" comes before the time on line 2; expected times in "
            "increasing order");
  // Berlin's civil time on a day axis from 2024-10-27T00:00Z: 02:30 twice, an hour apart.
  CalendarAxis axis;
  ASSERT_EQ(readIsoInstant("2024-10-27T00:00Z", axis.origin), "");
  axis.unit = TimeUnit::Hour;
  series::SeriesChoices choices;
  ASSERT_EQ(series::applySeriesOption("--zone", "Europe/Berlin", choices), "");
  m->NT = 25;
  m->DELT = 1.0;
  ASSERT_EQ(parseObserved("time,head\n2024-10-27 02:30,1\n2024-10-27 02:30,1\n", *m, rows, &axis,
                          &choices),
            "");
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].time, 0.5);
  EXPECT_EQ(rows[1].time, 1.5);
}

// Synthetic records: a metric deck with a streambank (c = XAA/XZERO = 2), a confined
// semi-infinite aquifer, wells at 100, 200 and 300 m; a stage of floods and daily waves as
// step means; heads from the exact superposition with 1 cm Gaussian noise of a fixed seed.
struct Synthetic {
  std::unique_ptr<InputModel> truth = metricDeck(1, 20.0);
  std::vector<Observation> rows;

  explicit Synthetic(int NT, std::uint64_t seed, double noiseSd = 0.01,
                     void (*setup)(InputModel&) = nullptr) {
    InputModel& m = *truth;
    if (setup != nullptr) setup(m);
    m.NT = NT;
    for (int k = 1; k <= NT; ++k) {
      const double t = (k - 1) * m.DELT;
      m.STAGE[k] = 0.5 * std::sin(2.0 * 3.141592653589793 * t) +
                   1.5 * std::exp(-std::pow((t - 20.0) / 3.0, 2)) +
                   0.8 * std::exp(-std::pow((t - 55.0) / 5.0, 2));
    }
    auto state = std::make_unique<RunState>();
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0.0, noiseSd);
    for (const double x : {100.0, 200.0, 300.0}) {
      m.X = x;
      state->model = m;
      deriveParameters(state->model, state->params);
      stehfestWeights(m.NS, state->weights);
      convolveStresses(state->model, state->params, state->weights, state->work, state->columns);
      for (int k = 1; k <= NT; k += 3) {
        rows.push_back({(k - 1) * m.DELT, x, state->columns.H[k] + noise(random), 1.0, 0});
      }
    }
    m.X = 100.0;
  }
};

// The initial head shifts every head by itself, so a fit of HINIT alone is a mean: the
// estimate is the deck's value plus the mean residual, its variance s^2 / n with s^2 the sum of
// squares over n - 1 degrees of freedom, and its interval +- t(n - 1) standard errors, all worked
// here from the noise the record was drawn with.
TEST(FitStatistics, TheInitialHeadAloneIsAMean) {
  const std::uint64_t seed = 5;
  Synthetic s(24 * 20, seed);
  auto start = std::make_unique<InputModel>(*s.truth);
  start->HINIT = s.truth->HINIT + 0.3;
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(0.0, 0.01);
  const std::size_t n = s.rows.size();
  std::vector<double> drawn(n);
  for (double& e : drawn) e = noise(random);
  double mean = 0.0;
  for (const double e : drawn) mean += e;
  mean /= static_cast<double>(n);
  double squares = 0.0;
  for (const double e : drawn) squares += (e - mean) * (e - mean);
  const double variance = squares / static_cast<double>(n - 1);
  const double stdError = std::sqrt(variance / static_cast<double>(n));

  FitSettings settings;
  settings.free = {"HINIT"};
  const FitResult r = fitDeck(*start, s.rows, settings);
  ASSERT_EQ(r.fault, "");
  EXPECT_TRUE(r.converged) << r.solverReason;
  ASSERT_EQ(r.estimates.size(), 1U);
  const FitEstimate& e = r.estimates[0];
  EXPECT_EQ(e.name, "HINIT");
  EXPECT_NEAR(e.value, s.truth->HINIT + mean, 1e-7);  // the solver stops within 1e-9 here
  EXPECT_EQ(r.degreesOfFreedom, static_cast<int>(n) - 1);
  EXPECT_NEAR(r.residualVariance / variance, 1.0, 1e-6);
  EXPECT_NEAR(e.stdError / stdError, 1.0, 1e-6);
  const double t = studentT975(static_cast<int>(n) - 1);
  EXPECT_NEAR(e.low, e.value - t * e.stdError, 1e-12);
  EXPECT_NEAR(e.high, e.value + t * e.stdError, 1e-12);
}

TEST(FitSynthetic, RecoversDiffusivityAndLeakance) {
  Synthetic s(24 * 80, 1);
  auto start = std::make_unique<InputModel>(*s.truth);
  start->AK = 25.0;  // 2.5 times the truth
  start->XAA = 8.0;
  FitSettings settings;
  settings.free = {"AK", "AS", "XAA"};
  settings.jobs = 2;
  const FitResult r = fitDeck(*start, s.rows, settings);
  ASSERT_EQ(r.fault, "");
  EXPECT_TRUE(r.converged) << r.solverReason;
  ASSERT_EQ(r.estimates.size(), 2U);
  EXPECT_EQ(r.estimates[0].name, "AK/AS");
  EXPECT_NEAR(r.estimates[0].value / (10.0 / 1e-4), 1.0, 0.01);
  EXPECT_EQ(r.estimates[1].name, "XAA");
  EXPECT_NEAR(r.estimates[1].value / 20.0, 1.0, 0.05);
  EXPECT_EQ(r.notDetermined, (std::vector<std::string>{"AK", "AS"}));
  EXPECT_EQ(r.AS, 1e-4);                                             // AS stays at the deck's value
  EXPECT_FALSE(r.estimates[0].profiled || r.estimates[1].profiled);  // nothing flagged
  EXPECT_NEAR(r.residualRms, 0.01, 0.001);
  EXPECT_LT(std::abs(r.lag1), 0.1);

  // One worker and two give the same bits.
  settings.jobs = 1;
  const FitResult one = fitDeck(*start, s.rows, settings);
  ASSERT_EQ(one.fault, "");
  EXPECT_EQ(one.AK, r.AK);
  EXPECT_EQ(one.XAA, r.XAA);
  EXPECT_EQ(one.fitted, r.fitted);
}

// One well alone cannot tell the diffusivity from the streambank's leakance: the report flags
// the pair and gives the combination of their logarithms that the record does fix.
TEST(FitSynthetic, OneWellFlagsTheCorrelatedPair) {
  Synthetic s(24 * 40, 9);
  std::vector<Observation> near;
  for (const Observation& o : s.rows) {
    if (o.x == 100.0) near.push_back(o);
  }
  FitSettings settings;
  settings.free = {"AK", "XAA"};
  const FitResult r = fitDeck(*s.truth, near, settings);
  ASSERT_EQ(r.fault, "");
  ASSERT_TRUE(r.covarianceAvailable);
  EXPECT_GT(std::abs(r.correlation[0][1]), 0.95);
  const bool flagged = std::any_of(r.flags.begin(), r.flags.end(), [](const std::string& f) {
    return f.rfind("AK and XAA are correlated (", 0) == 0 &&
           f.find("the data determine only the combination ln AK - ") != std::string::npos;
  });
  EXPECT_TRUE(flagged) << (r.flags.empty() ? std::string("no flags") : r.flags[0]);
  // The flagged values get profile-likelihood intervals: around the estimate, holding the truth
  // (AK 10, XAA 20), and, the valley curving, not the linear ones (XAA's lower end far below).
  const double truth[] = {10.0, 20.0};
  for (std::size_t c = 0; c < 2; ++c) {
    const FitEstimate& e = r.estimates[c];
    ASSERT_TRUE(e.profiled) << e.name;
    EXPECT_LT(e.profileLow, e.value);
    EXPECT_GT(e.profileHigh, e.value);
    EXPECT_LT(e.profileLow, truth[c]);
    EXPECT_GT(e.profileHigh, truth[c]);
  }
  EXPECT_LT(r.estimates[1].profileLow, 0.8 * r.estimates[1].low);
  settings.intervals = IntervalKind::Linear;
  const FitResult linear = fitDeck(*s.truth, near, settings);
  ASSERT_EQ(linear.fault, "");
  EXPECT_FALSE(linear.estimates[0].profiled || linear.estimates[1].profiled);
  EXPECT_EQ(linear.estimates[1].low, r.estimates[1].low);
}

// A trial point beyond what the solution represents (AK = e^720 overflows) gives heads that are
// not finite: evaluate says so (the residuals then refuse the point, a rejected step for the
// solver), and the model serves the next point as before.
TEST(FitSynthetic, TrialPointNotFiniteIsRefused) {
  Synthetic s(24 * 10, 5);
  const std::vector<FitCoordinate> coordinates = {{CoordinateKind::LogProperty, SENS_AK},
                                                  {CoordinateKind::LogProperty, SENS_XAA}};
  FitForwardModel model(*s.truth, s.rows, coordinates, 1);
  double theta[2];
  model.coordinatesOf(*s.truth, theta);
  EXPECT_TRUE(model.evaluate(theta));
  const double sound = theta[0];
  theta[0] = 720.0;
  EXPECT_FALSE(model.evaluate(theta));
  theta[0] = sound;
  EXPECT_TRUE(model.evaluate(theta));
}

// Over a few seeds the z-scores (estimate - truth) / standard error show no bias: their mean
// within 1 of 0 (six seeds; the validation program checks 200 for mean and spread).
TEST(FitSynthetic, NoBiasOverSeeds) {
  double sumDiffusivity = 0.0;
  double sumLeakance = 0.0;
  const int seeds = 6;
  for (int seed = 11; seed < 11 + seeds; ++seed) {
    Synthetic s(24 * 60, static_cast<std::uint64_t>(seed));
    FitSettings settings;
    settings.free = {"AK", "XAA"};
    const FitResult r = fitDeck(*s.truth, s.rows, settings);
    ASSERT_EQ(r.fault, "");
    ASSERT_TRUE(r.converged);
    sumDiffusivity += (r.estimates[0].value - 10.0) / r.estimates[0].stdError;
    sumLeakance += (r.estimates[1].value - 20.0) / r.estimates[1].stdError;
  }
  EXPECT_LT(std::abs(sumDiffusivity / seeds), 1.0);
  EXPECT_LT(std::abs(sumLeakance / seeds), 1.0);
}

// Huber's loss keeps a few gross outliers (a logger's spikes of 0.5 m) from pulling the
// diffusivity away; the plain sum of squares follows them. The warm-up leaves the first two
// days out of the fit, and the rows out of the fit are marked.
TEST(FitSynthetic, HuberLossAndWarmUp) {
  Synthetic s(24 * 40, 3);
  for (std::size_t i = 100; i < s.rows.size(); i += 97) s.rows[i].head += 0.5;
  FitSettings settings;
  settings.free = {"AK", "XAA"};
  settings.hasWarmUp = true;
  settings.warmUp = 2.0;
  const FitResult plain = fitDeck(*s.truth, s.rows, settings);
  ASSERT_EQ(plain.fault, "");
  settings.huberScale = 0.03;  // sigma is 1 (m): residuals beyond 3 cm count linearly
  const FitResult robust = fitDeck(*s.truth, s.rows, settings);
  ASSERT_EQ(robust.fault, "");
  const double plainError = std::abs(plain.AK / 10.0 - 1.0);
  const double robustError = std::abs(robust.AK / 10.0 - 1.0);
  EXPECT_TRUE(plain.converged && robust.converged) << plain.solverReason << robust.solverReason;
  EXPECT_LT(robustError, 0.01);
  EXPECT_LT(robustError, 0.5 * plainError);
  int skipped = 0;
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    EXPECT_EQ(robust.used[i], s.rows[i].time >= 2.0);
    skipped += robust.used[i] ? 0 : 1;
  }
  EXPECT_EQ(robust.observations + skipped, static_cast<int>(s.rows.size()));
  EXPECT_GT(skipped, 0);

  // The record without sigmas: huber:3 means three of the residuals' robust spread (the 1 cm
  // noise), from a first plain fit, not 3 m, where the loss would never act.
  for (Observation& o : s.rows) o.sigmaGiven = false;
  settings.huberScale = 3.0;
  const FitResult scaled = fitDeck(*s.truth, s.rows, settings);
  ASSERT_EQ(scaled.fault, "");
  EXPECT_NEAR(scaled.robustScale, 0.01, 0.0015);
  EXPECT_EQ(scaled.rows[0].sigma, scaled.robustScale);
  EXPECT_LT(std::abs(scaled.AK / 10.0 - 1.0), 0.5 * plainError);
  // Its errors are an M-estimate's (Huber's scale, from the clipped residuals): about those of
  // the plain fit to the same record without the spikes; the residual variance, which the
  // spikes inflate 25-fold, would make them five times as wide.
  const Synthetic clean(24 * 40, 3);
  FitSettings cleanSettings = settings;
  cleanSettings.huberScale = 0.0;
  const FitResult cleanFit = fitDeck(*clean.truth, clean.rows, cleanSettings);
  ASSERT_EQ(cleanFit.fault, "");
  ASSERT_TRUE(scaled.converged && cleanFit.converged);
  for (std::size_t c = 0; c < 2; ++c) {
    const double ratio = (scaled.estimates[c].stdError / scaled.estimates[c].value) /
                         (cleanFit.estimates[c].stdError / cleanFit.estimates[c].value);
    EXPECT_GT(ratio, 0.9) << scaled.estimates[c].name;
    EXPECT_LT(ratio, 1.3) << scaled.estimates[c].name;
  }
  EXPECT_LT(scaled.covarianceScale, 0.1 * scaled.residualVariance);
  // The same loss in head units: no outlier is beyond 3 m.
  for (Observation& o : s.rows) o.sigmaGiven = true;
  const FitResult metres = fitDeck(*s.truth, s.rows, settings);
  ASSERT_EQ(metres.fault, "");
  EXPECT_EQ(metres.robustScale, 0.0);
  EXPECT_NEAR(metres.AK, plain.AK, 1e-4 * plain.AK);
}

// Rows whose weight or weighted residual would overflow or vanish in the solver's squares are
// refused before the fit, by their line; the rest of the record is sound.
TEST(FitSynthetic, RowsTheSolverCannotWeighAreRefused) {
  Synthetic s(24 * 10, 4);
  struct Case {
    double sigma, head;
    const char* message;
  };
  const Case cases[] = {
      {1e-310, 0.0,
       "line 7: sigma 1e-310 gives a weight (1/sigma)^2 that is not a finite "
       "normal number"},
      {1e-320, 0.0,
       "line 7: sigma 1e-320 gives a weight (1/sigma)^2 that is not a finite "
       "normal number"},
      {1e-300, 0.0,
       "line 7: sigma 1e-300 gives a weight (1/sigma)^2 that is not a finite "
       "normal number"},
      {1e160, 0.0,
       "line 7: sigma 1e+160 gives a weight (1/sigma)^2 that is not a finite "
       "normal number"},
      {0.1, 1e308, "line 7: the weighted residual (head 1e+308 less the start's "},
      {0.1, -1e308, "line 7: the weighted residual (head -1e+308 less the start's "},
  };
  FitSettings settings;
  settings.free = {"AK", "XAA"};
  for (const Case& c : cases) {
    std::vector<Observation> rows = s.rows;
    rows[5].line = 7;
    rows[5].sigma = c.sigma;
    if (c.head != 0.0) rows[5].head = c.head;
    EXPECT_EQ(fitDeck(*s.truth, rows, settings).fault.substr(0, std::string(c.message).size()),
              c.message)
        << c.sigma;
  }
  // A sigma of 1e-150 weighs 1e300: large, but the solver's numbers stay finite.
  std::vector<Observation> rows = s.rows;
  for (Observation& o : rows) o.sigma = 1e-150;
  const FitResult r = fitDeck(*s.truth, rows, settings);
  EXPECT_EQ(r.fault, "");
}

// Heads the model cannot reach (three times the true swings: more than the stage gives any
// well): the streambank's resistance runs to the end of its search range, and the fit says so,
// numbers kept; a fit with no degrees of freedom left has no covariance. Neither is converged.
TEST(FitSynthetic, PlateausAndMissingCovariancesAreNotConverged) {
  Synthetic s(24 * 10, 6);
  std::vector<Observation> high = s.rows;
  for (Observation& o : high) o.head *= 3.0;
  FitSettings settings;
  settings.free = {"AK", "XAA"};
  const FitResult r = fitDeck(*s.truth, high, settings);
  ASSERT_EQ(r.fault, "");
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.status, FitStatus::AtLimit) << r.reason;
  EXPECT_EQ(r.reason.rfind("XAA ran to 1e-12 times its deck value", 0), 0U) << r.reason;
  EXPECT_TRUE(std::isfinite(r.AK) && std::isfinite(r.XAA));

  const std::vector<Observation> two(s.rows.begin(), s.rows.begin() + 2);
  const FitResult exact = fitDeck(*s.truth, two, settings);
  ASSERT_EQ(exact.fault, "");
  EXPECT_EQ(exact.degreesOfFreedom, 0);
  EXPECT_EQ(exact.status, FitStatus::NoCovariance) << exact.reason;
  EXPECT_FALSE(exact.converged);
  EXPECT_EQ(std::string(fitStatusText(exact.status)), "no covariance");

  // A bank's resistance of 0.1 micrometre beside wells 100 m away: the heads do not depend on
  // it, the cost is flat in it where the solver stops, short of its limit, and the reason names
  // it rather than the Jacobian's rank.
  const Synthetic open(24 * 10, 6, 0.01, [](InputModel& m) { m.XAA = 1e-7; });
  const FitResult flat = fitDeck(*open.truth, open.rows, settings);
  ASSERT_EQ(flat.fault, "");
  EXPECT_EQ(flat.status, FitStatus::NoCovariance) << flat.reason;
  EXPECT_NE(flat.reason.find("XAA is on a plateau of the cost at "), std::string::npos)
      << flat.reason;
}

// Two wells, a start a hundredth of the truth in both AK and XAA: from there alone the solver
// runs the bank's resistance to its limit; the spread starts reach the truth, the deck's own not
// among them, and the report says so. The starts share the jobs out: one worker or eight give
// the same bits. A deck start that reaches the lowest cost keeps its own end, bit for bit.
TEST(FitSynthetic, SpreadStartsFindTheMinimumADeckStartMisses) {
  Synthetic s(24 * 40, 21);
  std::vector<Observation> two;
  for (const Observation& o : s.rows) {
    if (o.x != 300.0) two.push_back(o);
  }
  auto start = std::make_unique<InputModel>(*s.truth);
  start->AK *= 0.01;
  start->XAA *= 0.01;
  FitSettings settings;
  settings.free = {"AK", "XAA"};
  settings.spreadStarts = false;
  const FitResult one = fitDeck(*start, two, settings);
  ASSERT_EQ(one.fault, "");
  EXPECT_FALSE(one.converged);
  EXPECT_LT(one.XAA, 1e-6);

  settings.spreadStarts = true;
  settings.jobs = 1;
  const FitResult many = fitDeck(*start, two, settings);
  ASSERT_EQ(many.fault, "");
  EXPECT_TRUE(many.converged) << many.reason;
  EXPECT_NEAR(many.AK / 10.0, 1.0, 0.01);
  EXPECT_NEAR(many.XAA / 20.0, 1.0, 0.01);
  EXPECT_EQ(many.starts, 7);  // the deck's and 3 per free value
  EXPECT_GE(many.startsReached, 2);
  EXPECT_FALSE(many.deckStartReached);
  EXPECT_TRUE(std::any_of(many.flags.begin(), many.flags.end(), [](const std::string& f) {
    return f.rfind("the fit from the deck's values ended at a higher cost", 0) == 0;
  }));

  settings.jobs = 8;
  const FitResult eight = fitDeck(*start, two, settings);
  ASSERT_EQ(eight.fault, "");
  EXPECT_EQ(eight.AK, many.AK);
  EXPECT_EQ(eight.XAA, many.XAA);
  EXPECT_EQ(eight.fitted, many.fitted);
  EXPECT_EQ(eight.covariance, many.covariance);
  EXPECT_EQ(eight.startsReached, many.startsReached);

  const FitResult fromTruth = fitDeck(*s.truth, two, settings);
  ASSERT_EQ(fromTruth.fault, "");
  settings.spreadStarts = false;
  const FitResult fromTruthAlone = fitDeck(*s.truth, two, settings);
  ASSERT_EQ(fromTruthAlone.fault, "");
  EXPECT_TRUE(fromTruth.deckStartReached);
  EXPECT_EQ(fromTruth.AK, fromTruthAlone.AK);
  EXPECT_EQ(fromTruth.XAA, fromTruthAlone.XAA);
  EXPECT_EQ(fromTruth.covariance, fromTruthAlone.covariance);
}

// AR(1) errors, phi 0.9 from one row to the next (rows 3 hours apart), 1 cm marginal spread:
// the white fit's residuals show it and the report says by how much its intervals understate;
// --noise ar1 estimates phi, and over seeds its z-scores (estimate - truth) / standard error
// spread as a standard normal's where the white ones spread far wider.
TEST(FitSynthetic, Ar1NoiseEstimatedAndItsIntervalsHonest) {
  double white2 = 0.0;
  double ar2 = 0.0;
  const int seeds = 6;
  for (int seed = 0; seed < seeds; ++seed) {
    Synthetic s(24 * 30, 0, 0.0);
    std::mt19937_64 random(static_cast<std::uint64_t>(31 + seed));
    std::normal_distribution<double> gaussian(0.0, 1.0);
    const double phi = 0.9;
    double e = 0.0;
    double x = -1.0;
    for (Observation& o : s.rows) {
      e = o.x != x ? 0.01 * gaussian(random)  // a well's first row: the stationary spread
                   : phi * e + 0.01 * std::sqrt(1.0 - phi * phi) * gaussian(random);
      x = o.x;
      o.head += e;
    }
    FitSettings settings;
    settings.free = {"AK", "XAA"};
    const FitResult white = fitDeck(*s.truth, s.rows, settings);
    ASSERT_EQ(white.fault, "");
    EXPECT_GT(white.lag1, 0.8);
    EXPECT_EQ(white.tau, 0.0);
    EXPECT_TRUE(std::any_of(white.flags.begin(), white.flags.end(), [](const std::string& f) {
      return f.find("too narrow, by a factor of about ") != std::string::npos &&
             f.find("; fit with --noise ar1") != std::string::npos;
    }));
    settings.ar1Noise = true;
    const FitResult ar1 = fitDeck(*s.truth, s.rows, settings);
    ASSERT_EQ(ar1.fault, "");
    EXPECT_TRUE(ar1.converged) << ar1.reason;
    EXPECT_NEAR(ar1.medianInterval, 3.0 / 24.0, 1e-12);
    EXPECT_NEAR(ar1.phi, phi, 0.05);
    EXPECT_NEAR(ar1.tau, -ar1.medianInterval / std::log(ar1.phi), 1e-9 * ar1.tau);
    EXPECT_LT(std::abs(ar1.lag1), 0.2);  // the innovations are white
    EXPECT_GT(ar1.residualLag1, 0.8);
    EXPECT_EQ(ar1.degreesOfFreedom, white.degreesOfFreedom - 1);
    const double truth[] = {10.0, 20.0};
    for (std::size_t c = 0; c < 2; ++c) {
      const double zw = (white.estimates[c].value - truth[c]) / white.estimates[c].stdError;
      const double za = (ar1.estimates[c].value - truth[c]) / ar1.estimates[c].stdError;
      white2 += zw * zw;
      ar2 += za * za;
    }
  }
  const double whiteSpread = std::sqrt(white2 / (2 * seeds));
  const double arSpread = std::sqrt(ar2 / (2 * seeds));
  EXPECT_GT(whiteSpread, 2.0);
  EXPECT_GT(arSpread, 0.5);
  EXPECT_LT(arSpread, 1.6);
}

// A leaky aquifer under a water-table aquitard whose specific yield is 1, the most it can be:
// over seeds the estimate lands on 1 where the unbounded one would pass it, never above.
// A plain loss takes the rows together in blocks; a robust loss takes them a row at a time. With
// Huber's corner far beyond every residual the two losses are one: the same estimate from every
// start, to the rounding of the sums. The record spans more than two blocks, the last one part
// full, with warm-up rows left out of each well's stretch.
TEST(FitSynthetic, RowsInBlocksFitAsRowsOneByOne) {
  Synthetic s(24 * 100, 8);
  ASSERT_GT(s.rows.size(), 2048U);
  FitSettings settings;
  settings.free = {"AK", "XAA", "HINIT"};
  settings.hasWarmUp = true;
  settings.warmUp = 2.0;
  const FitResult blocks = fitDeck(*s.truth, s.rows, settings);
  ASSERT_EQ(blocks.fault, "");
  settings.huberScale = 1e12;
  const FitResult single = fitDeck(*s.truth, s.rows, settings);
  ASSERT_EQ(single.fault, "");
  EXPECT_TRUE(blocks.converged && single.converged) << blocks.reason << single.reason;
  EXPECT_EQ(blocks.observations, single.observations);
  EXPECT_LT(blocks.observations, static_cast<int>(s.rows.size()));
  EXPECT_NEAR(blocks.AK / single.AK, 1.0, 1e-9);
  EXPECT_NEAR(blocks.XAA / single.XAA, 1.0, 1e-9);
  EXPECT_NEAR(blocks.HINIT - single.HINIT, 0.0, 1e-9);
  EXPECT_NEAR(blocks.finalCost / single.finalCost, 1.0, 1e-12);
  EXPECT_EQ(blocks.startsReached, single.startsReached);
  EXPECT_EQ(blocks.iterations, single.iterations);
}

TEST(FitSynthetic, SpecificYieldAtMostOne) {
  int atBound = 0;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    Synthetic s(24 * 20, seed, 0.01, [](InputModel& m) {
      m.IAQ = 3;
      m.AKT = 0.05;
      m.AST = 1e-4;
      m.ABT = 5.0;
      m.ASYT = 1.0;
    });
    auto start = std::make_unique<InputModel>(*s.truth);
    start->ASYT = 0.5;
    FitSettings settings;
    settings.free = {"ASYT"};
    settings.spreadStarts = false;
    const FitResult r = fitDeck(*start, s.rows, settings);
    ASSERT_EQ(r.fault, "");
    EXPECT_LE(r.ASYT, 1.0) << seed;
    if (r.ASYT == 1.0) ++atBound;
  }
  EXPECT_GT(atBound, 0);
}

// The flags of what the data hardly determine, over covariances made for them: a correlation of
// either sign beyond 0.95 gives the combination the data fix (ln AK + ln XAA for -0.99, its
// standard error sqrt(0.01 + 0.01 - 2 0.0099)); the relative standard error's threshold of 1,
// of the logarithm for a positive value and of the value itself for HINIT.
TEST(FitStatistics, DeterminationFlagsOverCovariances) {
  auto logValue = [](const char* name) {
    FitEstimate e;
    e.name = name;
    return e;
  };
  auto datum = [](double value, double se) {
    FitEstimate e;
    e.name = "HINIT";
    e.logarithmic = false;
    e.value = value;
    e.stdError = se;
    return e;
  };
  struct Case {
    std::vector<FitEstimate> estimates;
    std::vector<double> cov;
    std::vector<std::string> flags;
  };
  const std::vector<FitEstimate> pair = {logValue("AK"), logValue("XAA")};
  const Case cases[] = {
      {pair,
       {0.01, -0.0099, -0.0099, 0.01},
       {"AK and XAA are correlated (-0.99): the data determine only the combination ln AK + 1 ln "
        "XAA, standard error 0.0141"}},
      {pair,
       {0.01, 0.0099, 0.0099, 0.01},
       {"AK and XAA are correlated (0.99): the data determine only the combination ln AK - 1 ln "
        "XAA, standard error 0.0141"}},
      {pair, {0.01, -0.00949, -0.00949, 0.01}, {}},
      {pair, {0.01, 0.0, 0.0, 0.0}, {}},
      {{logValue("AK")},
       {1.21},
       {"AK is hardly determined: its relative standard error is 1.1 (above 1)"}},
      {{logValue("AK")}, {0.81}, {}},
      {{datum(-0.5, 0.6)},
       {0.36},
       {"HINIT is hardly determined: its relative standard error is 1.2 (above 1)"}},
      {{datum(-0.5, 0.4)}, {0.16}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(determinationFlags(c.estimates, c.cov), c.flags);
}

// The lag-1 autocorrelation pairs each row with its well's row before it in time, whatever the
// order the rows came in, and never across wells.
TEST(FitStatistics, LagOneAutocorrelationWellByWell) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> r;
    std::vector<int> previous;
    double lag1;
  };
  const Case cases[] = {
      // one well, alternating: c1/c0 = -3/4 over four rows of mean 0
      {{1, -1, 1, -1}, {-1, 0, 1, 2}, -0.75},
      // two wells interleaved as a file may hold them (t0 w1, t0 w2, t1 w1, t1 w2): each well
      // steady, the neighbours in the file of opposite sign
      {{1, -1, 1, -1}, {-1, -1, 0, 1}, 0.5},
      // the same rows read as one well would pair across the wells
      {{1, -1, 1, -1}, {-1, 0, 1, 2}, -0.75},
      // a row not fitted (warm-up) is left out of the mean and the pairs
      {{nan, 2, 2, -2, -2}, {-1, -1, 1, 2, 3}, 0.25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(lag1Autocorrelation(c.r, c.previous), c.lag1);
}

}  // namespace
}  // namespace kaven
