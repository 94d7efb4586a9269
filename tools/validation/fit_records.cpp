// Synthetic records for kaven fit.

#include "tools/validation/fit_records.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>

#include "kaven/model/stress_convolution.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"

namespace fit_records {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
long daysFromCivil(long y, long m, long d) {
  // January and February count as months 10 and 11 of the year before, so a leap day falls at the
  // end of the shifted year and needs no special case.
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Day of the year counted from 1 March. For 2024-03-01 this is 0, yoe is 24 and doe 8766, and
  // with era 5 the result is 730485 + 8766 - 719468 = 19783.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Hours of "YYYY-MM-DDTHH:MM" since the epoch.
double isoHours(const std::string& s) {
  // The fields are read at fixed positions and whatever follows the minutes is ignored. A field
  // without digits makes std::stol or std::stod throw; the row is not skipped.
  const long y = std::stol(s.substr(0, 4));
  const long mo = std::stol(s.substr(5, 2));
  const long d = std::stol(s.substr(8, 2));
  const double h = std::stod(s.substr(11, 2));
  const double mi = std::stod(s.substr(14, 2));
  return static_cast<double>(daysFromCivil(y, mo, d)) * 24.0 + h + mi / 60.0;
}

// Box-Muller from two uniform doubles in (0, 1].
double gaussian(std::mt19937_64& random) {
  // The shift keeps 53 bits, as many as a double holds exactly. The added 1 keeps u1 above zero,
  // where the logarithm would be infinite; u2 may be zero, which the cosine takes.
  const double u1 = (static_cast<double>(random() >> 11) + 1.0) * 0x1.0p-53;
  const double u2 = static_cast<double>(random() >> 11) * 0x1.0p-53;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace

void streambankDeck(kaven::InputModel& m, int NT) {
  m.ISTRESS = 0;
  m.IPRINT = 0;
  m.DELT = 1.0 / 24.0;
  m.IXL = 0;
  m.IAQ = 0;
  m.IXA = 1;
  m.XZERO = 10.0;
  m.XLL = 0.0;
  m.XAA = 20.0;
  m.XSTREAM = 1000.0;
  m.AK = 10.0;
  m.AS = 1e-4;
  m.AB = 20.0;
  m.AKT = m.AST = m.ABT = m.ASYT = 0.0;
  m.X = 110.0;
  m.HINIT = 0.0;
  m.TINIT = 0.0;
  m.NS = 16;
  m.NT = NT;
  for (int k = 1; k <= NT; ++k) {
    m.TIME[k] = static_cast<double>(k - 1) * m.DELT;
    m.STAGE[k] = 0.0;
    m.RECH[k] = 0.0;
  }
}

bool gaugeStepMeans(const std::string& path, int NT, std::vector<double>& stage) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  std::getline(in, line);  // the header
  std::vector<double> hours;
  std::vector<double> metres;
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    hours.push_back(isoHours(line.substr(0, comma)));
    metres.push_back(std::stod(line.substr(comma + 1)) * 0.3048);
  }
  if (hours.size() < 2) return false;
  const double t0 = hours.front();
  for (double& h : hours) h -= t0;
  // The integral of the piecewise-linear stage from 0 to t.
  auto integral = [&](double t) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < hours.size(); ++i) {
      const double a = hours[i];
      const double b = hours[i + 1];
      // Stopping here relies on readings in time order; the times must also rise strictly, since b
      // - a divides below.
      if (t <= a) break;
      const double e = std::min(t, b);
      const double slope = (metres[i + 1] - metres[i]) / (b - a);
      // Width times the mean level of the part covered. With 1 m at hour 0 and 3 m at hour 2, t =
      // 1 gives slope 1 and 1 * (1 + 0.5) = 1.5.
      sum += (e - a) * (metres[i] + 0.5 * slope * (e - a));
    }
    return sum;
  };
  const int year = 8760;
  std::vector<double> means(year + 1);
  // Step 1 covers the hour before the first reading: the first reading holds there.
  means[1] = metres.front();
  double previous = integral(0.0);
  for (int m = 2; m <= year; ++m) {
    const double now = integral(static_cast<double>(m - 1));
    // The interval is one hour long, so the difference of the integrals is already the mean. The
    // last step ends at hour 8759; beyond the last reading the integral stops growing and the
    // means would be 0.
    means[static_cast<std::size_t>(m)] = now - previous;
    previous = now;
  }
  stage.assign(static_cast<std::size_t>(NT) + 1, 0.0);
  for (int k = 1; k <= NT; ++k) {
    // A later year starts where the last one ended: its changes repeat, its level carries on.
    const int cycle = (k - 1) / year;
    const int m = (k - 1) % year + 1;
    // Step 8761 has cycle 1 and m = 1, so it gets means[1] + means[8760] - means[1], the level of
    // step 8760, and the stage does not jump between years.
    stage[static_cast<std::size_t>(k)] =
        means[static_cast<std::size_t>(m)] + cycle * (means[year] - means[1]);
  }
  return true;
}

void syntheticHeads(const kaven::InputModel& deck, const std::vector<double>& distances, int every,
                    double sigma, std::uint64_t seed, std::vector<kaven::Observation>& rows) {
  // One state serves all wells and later calls, so two calls must not run at the same time. The
  // generator is seeded once and runs on from well to well, which gives each well different noise.
  static kaven::RunState state;
  std::mt19937_64 random(seed);
  rows.clear();
  for (const double x : distances) {
    state.model = deck;
    state.model.X = x;
    kaven::deriveParameters(state.model, state.params);
    kaven::stehfestWeights(state.model.NS, state.weights);
    kaven::convolveStresses(state.model, state.params, state.weights, state.work, state.columns,
                            kaven::convolutionWorkers(deck, 15));
    // The rows come well by well, in time order within each. With every = 2 the steps are 1, 3, 5
    // and so on; every must be positive or the loop does not advance.
    for (int k = 1; k <= deck.NT; k += every) {
      kaven::Observation o;
      o.time = static_cast<double>(k - 1) * deck.DELT + deck.TINIT;
      o.x = x;
      o.head = state.columns.H[k] + sigma * gaussian(random);
      rows.push_back(o);
    }
  }
}

}  // namespace fit_records
