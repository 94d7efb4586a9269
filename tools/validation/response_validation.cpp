// Synthetic records with known truth for `tidegen response`: the elastic earth's areal strain at
// a station, 180 days hourly, through the open-well model (T 1e-5 m^2/s, S 1e-5, radii 7 cm,
// 50 m of aquifer so that Ss's static response gives a few centimetres), minus 0.6 times a
// pressure record (a random walk with the atmospheric S2 tide), a linear drift and 2 mm of
// noise, each record from its own seed. Measures how often T's 95 % interval holds the truth,
// the bias of the M2 phase shift and of the barometric efficiencies.
//
//   tidegen_response_validation [--records N] [--first-seed K] [--check]
//                               [--case white|ar1|delayed|step] [--lags auto|HOURS] [--no-steps]
//   tidegen_response_validation --example FILE     the shipped six-month record (seed 1)
//
// The cases: white noise (the default); the noise an AR(1) process of coefficient 0.9 an hour
// (the same variance); the barometric response delayed by 2 hours; a 3 cm step of the level
// (a logger re-hung) half way. Coverage of the 95 % intervals of T, S and the regression's
// efficiency is printed for each.
//
// With --check the exit status is 1 when the mean M2 phase bias is 0.1 degrees or more, or a
// barometric efficiency misses 0.6 by 0.02 or more on average.
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tidegen/response/response_analysis.h"
#include "tidegen/response/response_fit.h"
#include "tidegen/response/response_models.h"
#include "tidegen/response/response_strain.h"

namespace {

using Complex = std::complex<double>;
using namespace tidegen;

// The constants from here on both make the records and judge the results. Changing one changes the
// record written by --example as well as the figures of every seed.
constexpr double TRUE_T = 1e-5;
constexpr double TRUE_S = 1e-5;
constexpr double THICKNESS = 50.0;
constexpr double POISSON = 0.25;
constexpr double RADIUS = 0.07;
constexpr double EFFICIENCY = 0.6;
constexpr double NOISE = 0.002;          // m
constexpr double DRIFT = 0.001;          // m a day
// The walk's standard deviation grows with the square root of time: after 4320 hours it is about
// 0.003 * sqrt(4320) = 0.2 m, far above the S2 tide added to it.
constexpr double PRESSURE_STEP = 0.003;  // m of water an hour, the random walk's
constexpr double PRESSURE_S2 = 0.012;    // m of water (about 1.2 hPa)
constexpr std::int64_t HOURS = 180 * 24;
constexpr double START = 1704067200.0;  // 2024-01-01T00:00Z
// Parkfield, California.
constexpr Station STATION = {35.9, -120.43, 450.0};

// Normal deviates from the generator's bits by Box and Muller, the same on every library.
struct Normal {
  std::mt19937_64 bits;
  bool spare = false;
  double saved = 0.0;
  explicit Normal(std::uint64_t seed) : bits(seed) {}
  // The top 53 bits plus one half, scaled by 2^-53, are at least 2^-54, so the logarithm in next()
  // never sees zero.
  double uniform() { return (static_cast<double>(bits() >> 11) + 0.5) * 0x1p-53; }
  double next() {
    // Each pair of uniforms gives two independent deviates; the sine one is kept here and handed
    // out by the following call without touching the generator.
    if (spare) {
      spare = false;
      return saved;
    }
    // The radius is drawn in its own statement before the angle. Within a single expression the
    // order of the two draws could differ between compilers, and with it the sequence of a seed.
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double a = 2.0 * std::numbers::pi * uniform();
    saved = r * std::sin(a);
    spare = true;
    return r * std::cos(a);
  }
};

// The level's tidal part: the strain's discrete Fourier transform, each frequency times the
// open-well response and the static head of compression, transformed back.
std::vector<double> tidalLevel(const std::vector<double>& strain) {
  const std::size_t n = strain.size();
  // TRUE_S / THICKNESS is the specific storage, 2e-7 per metre, so the factor is 0.5 / (0.75 *
  // 2e-7) * 1e-9, about 0.0033 m of head per nanostrain.
  const double headPerNanostrain =
      (1.0 - 2.0 * POISSON) / ((1.0 - POISSON) * (TRUE_S / THICKNESS)) * 1e-9;
  // The n roots of unity are tabulated once. Since they repeat with period n, the index (k * j) %
  // n replaces a sine and cosine for each of the n * n / 2 or so products in both directions.
  std::vector<Complex> roots(n);
  for (std::size_t k = 0; k < n; ++k)
    roots[k] =
        std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  std::vector<double> level(n, 0.0);
  const WellRadii radii{RADIUS, RADIUS};
  // The strain is real, so the frequencies above n / 2 are complex conjugates of those below and
  // need no pass of their own.
  for (std::size_t k = 0; k <= n / 2; ++k) {
    Complex sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) sum += strain[j] * roots[(k * j) % n];
    // In radians per second, from hourly samples. With n = 4320, k = 360 is the 12-hour period: 2
    // pi / 43200.
    const double omega =
        2.0 * std::numbers::pi * static_cast<double>(k) / (static_cast<double>(n) * 3600.0);
    // At zero frequency the well is taken to follow the aquifer fully, so the model is not called
    // with omega = 0.
    const Complex h = k == 0 ? Complex(1.0, 0.0) : wellResponse(TRUE_T, TRUE_S, 0.0, radii, omega);
    // The minus sign makes the head fall when the strain is positive, that is when the rock
    // expands.
    const Complex c = -headPerNanostrain * h * sum;
    // The weight 2 stands in for the conjugate frequency. The mean and, for even n, the frequency
    // n / 2 have no separate partner and count once.
    const double weight = (k == 0 || 2 * k == n) ? 1.0 : 2.0;
    for (std::size_t j = 0; j < n; ++j)
      level[j] += weight * (c * std::conj(roots[(k * j) % n])).real() / static_cast<double>(n);
  }
  return level;
}

std::string isoTime(const double& unixSeconds) {
  using namespace std::chrono;
  // Fractions of a second are cut off. The division and remainder by 86400 split day and time
  // correctly for times from 1970 on; earlier ones would round toward zero.
  const auto whole = static_cast<std::int64_t>(unixSeconds);
  const sys_days day{days{whole / 86400}};
  const year_month_day date{day};
  const std::int64_t seconds = whole % 86400;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60));
  return text;
}

enum class Case : std::uint8_t { White, Ar1, Delayed, Step };

constexpr double AR1 = 0.9;              // the AR(1) noise's coefficient an hour
constexpr std::int64_t DELAY_HOURS = 2;  // of the delayed barometric response
constexpr double STEP = 0.03;            // m, half way

void makeRecord(const std::vector<double>& tidal, const std::uint64_t& seed, ObservedRecord& record,
                const Case& kind = Case::White) {
  Normal normal(seed);
  record = ObservedRecord{};
  const double s2 = waveSpeed(RESPONSE_WAVES[4]) * std::numbers::pi / 180.0;
  double walk = 0.0;
  double noise = 0.0;
  std::vector<double> pressures;
  for (std::int64_t i = 0; i < HOURS; ++i) {
    const double t = START + 3600.0 * static_cast<double>(i);
    walk += PRESSURE_STEP * normal.next();
    const double hour = static_cast<double>(i);
    const double pressure = walk + PRESSURE_S2 * std::cos(s2 * hour - 2.3);
    pressures.push_back(pressure);
    const double white = normal.next();
    noise = kind == Case::Ar1 ? AR1 * noise + std::sqrt(1.0 - AR1 * AR1) * white : white;
    const double acting =
        kind == Case::Delayed
            ? pressures[static_cast<std::size_t>(std::max<std::int64_t>(0, i - DELAY_HOURS))]
            : pressure;
    const double step = kind == Case::Step && i >= HOURS / 2 ? STEP : 0.0;
    const double level = tidal[static_cast<std::size_t>(i)] - EFFICIENCY * acting +
                         DRIFT * hour / 24.0 + NOISE * noise + step;
    record.unixSeconds.push_back(t);
    record.level.push_back(level);
    record.pressure.push_back(pressure);
  }
  record.firstTime = isoTime(record.unixSeconds.front());
  record.lastTime = isoTime(record.unixSeconds.back());
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t records = 200;
  std::uint64_t firstSeed = 1;
  bool check = false;
  const char* example = nullptr;
  Case kind = Case::White;
  bool chooseLags = true;
  double lagHours = 24.0;
  bool findSteps = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc)
      records = std::atoll(argv[++i]);
    else if (std::strcmp(argv[i], "--first-seed") == 0 && i + 1 < argc)
      firstSeed = std::strtoull(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--check") == 0)
      check = true;
    else if (std::strcmp(argv[i], "--example") == 0 && i + 1 < argc)
      example = argv[++i];
    else if (std::strcmp(argv[i], "--no-steps") == 0)
      findSteps = false;
    else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) {
      const std::string name = argv[++i];
      kind = name == "ar1"       ? Case::Ar1
             : name == "delayed" ? Case::Delayed
             : name == "step"    ? Case::Step
                                 : Case::White;
    } else if (std::strcmp(argv[i], "--lags") == 0 && i + 1 < argc) {
      const std::string text = argv[++i];
      chooseLags = text == "auto";
      lagHours = chooseLags ? 24.0 : std::atof(text.c_str());
    } else {
      std::fprintf(stderr, "usage: %s [--records N] [--first-seed K] [--check] | --example FILE\n",
                   argv[0]);
      return 2;
    }
  }
  std::vector<double> times;
  for (std::int64_t i = 0; i < HOURS; ++i) times.push_back(START + 3600.0 * static_cast<double>(i));
  const StrainAtTimes strain = strainAtTimes(STATION, times);
  const std::vector<double> tidal = tidalLevel(strain.strain);
  const WellRadii radii{RADIUS, RADIUS};
  const double omegaM2 = waveSpeed(RESPONSE_WAVES[3]) * std::numbers::pi / 180.0 / 3600.0;
  double truePhase = 0.0, trueRatio = 0.0;
  wellPhaseAndRatio(TRUE_T, TRUE_S, 0.0, radii, omegaM2, truePhase, trueRatio);

  ObservedRecord record;
  if (example != nullptr) {
    makeRecord(tidal, 1, record);
    std::FILE* out = std::fopen(example, "wb");
    if (out == nullptr) {
      std::perror(example);
      return 2;
    }
    std::fputs("time,level,pressure\n", out);
    for (std::size_t i = 0; i < record.level.size(); ++i) {
      std::fprintf(out, "%s,%.4f,%.4f\n", isoTime(record.unixSeconds[i]).c_str(), record.level[i],
                   record.pressure[i]);
    }
    return std::fclose(out) == 0 ? 0 : 1;
  }

  ResponseOptions options;
  options.station = STATION;
  options.radii = radii;
  options.thickness = THICKNESS;
  options.poisson = POISSON;
  options.driftDegree = 2;
  options.chooseLags = chooseLags;
  options.findSteps = findSteps;
  options.pressureLagHours = lagHours;
  std::printf("# truth: T %g m^2/s, S %g, M2 phase shift %.4f deg, amplitude ratio %.6f\n", TRUE_T,
              TRUE_S, truePhase, trueRatio);
  std::printf("# seed T low high S low high phaseM2 phaseSE BEreg BEs2\n");
  std::int64_t covered = 0, coveredS = 0, done = 0;
  double phaseBias = 0.0, regressionBias = 0.0, s2Bias = 0.0, logTBias = 0.0;
  std::int64_t s2Count = 0;
  std::int64_t beCount = 0, beCovered = 0;
  double beZ = 0.0;
  double phaseSquares = 0.0, phaseErrors = 0.0, s2Squares = 0.0, regressionSquares = 0.0;
  for (std::int64_t r = 0; r < records; ++r) {
    const std::uint64_t seed = firstSeed + static_cast<std::uint64_t>(r);
    makeRecord(tidal, seed, record, kind);
    const ResponseResult result = analyseResponseWithStrain(record, strain, options);
    const AquiferProperties& aq = result.aquifer;
    const WaveResponse& m2 = result.waves[3];
    std::printf("record %llu %.5g %.5g %.5g %.5g %.5g %.5g %.4f %.4f %.4f %.4f\n",
                static_cast<unsigned long long>(seed), aq.transmissivity.value,
                aq.transmissivity.low, aq.transmissivity.high, aq.storativity.value,
                aq.storativity.low, aq.storativity.high, m2.phase.value, m2.phase.stdError,
                result.efficiencyRegression.value, result.efficiencyS2.value);
    const Estimate& be = result.efficiencyRegression;
    if (be.known) {
      ++beCount;
      const double z = (be.value - EFFICIENCY) / be.stdError;
      beZ += z * z;
      if (std::abs(z) <= 1.959963984540054) ++beCovered;
    }
    if (!aq.transmissivity.known) continue;
    ++done;
    if (aq.transmissivity.low <= TRUE_T && TRUE_T <= aq.transmissivity.high) ++covered;
    if (aq.storativity.low <= TRUE_S && TRUE_S <= aq.storativity.high) ++coveredS;
    phaseBias += m2.phase.value - truePhase;
    phaseSquares += (m2.phase.value - truePhase) * (m2.phase.value - truePhase);
    phaseErrors += m2.phase.stdError;
    regressionSquares += (result.efficiencyRegression.value - EFFICIENCY) *
                         (result.efficiencyRegression.value - EFFICIENCY);
    logTBias += std::log10(aq.transmissivity.value / TRUE_T);
    regressionBias += result.efficiencyRegression.value - EFFICIENCY;
    if (result.efficiencyS2.known) {
      s2Bias += result.efficiencyS2.value - EFFICIENCY;
      s2Squares +=
          (result.efficiencyS2.value - EFFICIENCY) * (result.efficiencyS2.value - EFFICIENCY);
      ++s2Count;
    }
  }
  const double count = static_cast<double>(done);
  phaseBias /= count;
  logTBias /= count;
  regressionBias /= count;
  if (s2Count > 0) s2Bias /= static_cast<double>(s2Count);
  std::printf("records %lld analysed %lld\n", static_cast<long long>(records),
              static_cast<long long>(done));
  std::printf("coverage T %.3f S %.3f BE_regression %.3f (sd(z) %.3f)\n",
              static_cast<double>(covered) / count, static_cast<double>(coveredS) / count,
              beCount > 0 ? static_cast<double>(beCovered) / static_cast<double>(beCount) : 0.0,
              beCount > 0 ? std::sqrt(beZ / static_cast<double>(beCount)) : 0.0);
  std::printf("bias phaseM2_deg %.4f log10T %.4f BE_regression %.4f BE_S2 %.4f (%lld records)\n",
              phaseBias, logTBias, regressionBias, s2Bias, static_cast<long long>(s2Count));
  std::printf("scatter phaseM2_rms_deg %.4f mean_se %.4f BE_regression_rms %.4f BE_S2_rms %.4f\n",
              std::sqrt(phaseSquares / count), phaseErrors / count,
              std::sqrt(regressionSquares / count),
              s2Count > 0 ? std::sqrt(s2Squares / static_cast<double>(s2Count)) : 0.0);
  if (check) {
    const bool ok = done == records && std::abs(phaseBias) < 0.1 &&
                    std::abs(regressionBias) < 0.02 && s2Count == done && std::abs(s2Bias) < 0.02;
    std::printf("check %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
  }
  return 0;
}
