// The ephemeris and the synthesis of the potential taken one instant at a time, each instant its
// own start (day of the year and hours), so that no time is the sum of rounded intervals.
#include "tidegen/response/response_strain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "cmdline/worker_threads.h"
#include "tidegen/tide/elastic_earth.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_tables.h"

namespace tidegen {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// Days from 0000-03-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t EPOCH_DAYS = 719468;

// The calendar year and day of the year (1 for January 1) of a day counted from 1970-01-01.
void yearAndDay(std::int64_t daysSinceEpoch, std::int32_t& year, std::int32_t& dayOfYear) {
  // Civil date from a day count (Hinnant's days_from_civil inverted).
  const std::int64_t z = daysSinceEpoch + EPOCH_DAYS;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (month <= 2 ? 1 : 0);
  year = static_cast<std::int32_t>(y);
  // Days before January 1 of that year, from 1970-01-01.
  const std::int64_t yp = y - 1;
  const std::int64_t eraJan = (yp >= 0 ? yp : yp - 399) / 400;
  const std::int64_t yoeJan = yp - eraJan * 400;
  const std::int64_t doeJan = yoeJan * 365 + yoeJan / 4 - yoeJan / 100 + 306;
  const std::int64_t january1 = eraJan * 146097 + doeJan - EPOCH_DAYS;
  dayOfYear = static_cast<std::int32_t>(daysSinceEpoch - january1 + 1);
}

constexpr double HALF_STEP = 30.0;  // seconds either side of the instant

// The strain's rate is its central difference over a minute. Where the record is regular, the
// strain a half-step before and after an instant is interpolated from the strain at the
// STENCIL_HALF rows on each side (Lagrange's polynomial through them, at -u and +u intervals, u =
// HALF_STEP / interval), so that the difference (f(t + h) - f(t - h)) is
// sum_k w_k (f(t + k dt) - f(t - k dt)), w_k = L_k(u) - L_-k(u). The strain holds nothing faster
// than the potential's third-order terms (three cycles a day, the Moon's motion moving them by a
// few cycles a month): below 3.3 cycles a day, these 21 rows give the difference within 2e-14 of
// itself for intervals up to 30 minutes, below the rounding of the two strains it stands for.
constexpr std::size_t STENCIL_HALF = 10;
constexpr double LARGEST_STENCIL_INTERVAL = 1800.0;  // seconds
constexpr double SMALLEST_STENCIL_INTERVAL = 10.0;   // seconds

struct StrainRateStencil {
  bool usable = false;
  double weights[STENCIL_HALF];  // w_1 to w_STENCIL_HALF
};

StrainRateStencil strainRateStencil(double intervalSeconds) {
  StrainRateStencil stencil{};
  stencil.usable =
      intervalSeconds >= SMALLEST_STENCIL_INTERVAL && intervalSeconds <= LARGEST_STENCIL_INTERVAL;
  if (!stencil.usable) return stencil;
  const double u = HALF_STEP / intervalSeconds;
  constexpr auto half = static_cast<std::int64_t>(STENCIL_HALF);
  // L_k(x): the polynomial through the nodes -half to half that is 1 at k and 0 at the others.
  const auto lagrange = [](std::int64_t k, double x) {
    double product = 1.0;
    for (std::int64_t j = -half; j <= half; ++j) {
      if (j != k) product *= (x - static_cast<double>(j)) / static_cast<double>(k - j);
    }
    return product;
  };
  for (std::int64_t k = 1; k <= half; ++k) {
    stencil.weights[k - 1] = lagrange(k, u) - lagrange(-k, u);
  }
  return stencil;
}

// The strain's weights on the ephemeris' terms of one order (degree 2 cosine and sine, degree 3
// cosine and sine) at a longitude: each the strain of terms that are 1 in that field and 0
// elsewhere, so that they are the synthesis' own products.
void speciesWeights(const Station& station, std::int32_t order, double longitude,
                    double (&weights)[4]) {
  EphemerisTerms unit[4] = {};
  if (order == 1) {
    unit[0].d2m1c = 1.0;
    unit[1].d2m1s = 1.0;
    unit[2].d3m1c = 1.0;
    unit[3].d3m1s = 1.0;
  } else {
    unit[0].d2m2c = 1.0;
    unit[1].d2m2s = 1.0;
    unit[2].d3m2c = 1.0;
    unit[3].d3m2s = 1.0;
  }
  elasticArealStrainSteps(station.latitude, longitude, station.height, NOMINAL_LOVE_NUMBERS, unit,
                          std::span<double>(weights));
}

double diurnalPart(const EphemerisTerms& e, const double (&w)[4]) {
  return ((e.d2m1c * w[0] + e.d2m1s * w[1]) + e.d3m1c * w[2]) + e.d3m1s * w[3];
}

double semidiurnalPart(const EphemerisTerms& e, const double (&w)[4]) {
  return ((e.d2m2c * w[0] + e.d2m2s * w[1]) + e.d3m2c * w[2]) + e.d3m2s * w[3];
}

// Where the species go, row by row; all empty, or all as long as the strain.
struct SpeciesRows {
  std::span<double> semidiurnal;
  std::span<double> semidiurnalQuadrature;
  std::span<double> diurnalQuadrature;
};

// The strain at each time, and where `species` is not empty the semidiurnal species, the same a
// quarter cycle on and the diurnal species a quarter cycle on.
void strainOnThisThread(const Station& station, std::span<const double> unixSeconds,
                        std::span<double> strain, const SpeciesRows& species) {
  // Every line of the order-m terms goes as cos(m (Greenwich angle + longitude) + ...): a
  // station 90 / m degrees east sees each of them a quarter of its cycle on.
  double semidiurnal[4] = {};
  double semidiurnalQuarter[4] = {};
  double diurnalQuarter[4] = {};
  const bool withSpecies = !species.semidiurnal.empty();
  if (withSpecies) {
    speciesWeights(station, 2, station.longitude, semidiurnal);
    speciesWeights(station, 2, station.longitude + 45.0, semidiurnalQuarter);
    speciesWeights(station, 1, station.longitude + 90.0, diurnalQuarter);
  }
  // Each instant's astronomy is its own start; the station's part of the synthesis is the same
  // for all of them, so it is formed once for a chunk of instants rather than for each.
  constexpr std::size_t CHUNK = 256;
  std::array<EphemerisTerms, CHUNK> terms{};
  for (std::size_t first = 0; first < unixSeconds.size(); first += CHUNK) {
    const std::size_t count = std::min(CHUNK, unixSeconds.size() - first);
    for (std::size_t j = 0; j < count; ++j) {
      const double seconds = unixSeconds[first + j];
      const double days = std::floor(seconds / SECONDS_PER_DAY);
      const double hours = (seconds - days * SECONDS_PER_DAY) / 3600.0;
      std::int32_t year = 0;
      std::int32_t dayOfYear = 0;
      yearAndDay(static_cast<std::int64_t>(days), year, dayOfYear);
      const std::int32_t yearsSince1900 = year - 1900;
      const double interval = 1.0;
      double T = 0.0;
      double dT = 0.0;
      timeArgument(hours, dayOfYear, yearsSince1900, interval, T, dT);
      computeEphemerisSteps(hours, dayOfYear, yearsSince1900, interval, 1, T,
                            std::span(terms).subspan(j, 1));
    }
    elasticArealStrainSteps(station.latitude, station.longitude, station.height,
                            NOMINAL_LOVE_NUMBERS, std::span(terms).first(count),
                            strain.subspan(first, count));
    if (withSpecies) {
      for (std::size_t j = 0; j < count; ++j) {
        species.semidiurnal[first + j] = semidiurnalPart(terms[j], semidiurnal);
        species.semidiurnalQuadrature[first + j] = semidiurnalPart(terms[j], semidiurnalQuarter);
        species.diurnalQuadrature[first + j] = diurnalPart(terms[j], diurnalQuarter);
      }
    }
  }
}

// The strain (and the species where those spans are not empty) in blocks of rows shared by up
// to `workers` threads.
void strainInBlocks(const Station& station, std::span<const double> unixSeconds,
                    std::span<double> strain, const SpeciesRows& species, std::int32_t workers) {
  const std::size_t n = unixSeconds.size();
  if (workers <= 0) workers = static_cast<std::int32_t>(std::thread::hardware_concurrency());
  // A block shorter than this costs more to hand to a thread than its astronomy takes.
  constexpr std::size_t LEAST_BLOCK_ROWS = 2048;
  constexpr std::int32_t MOST_WORKERS = 8;
  const auto blocks = static_cast<std::size_t>(std::clamp(
      std::min(workers, static_cast<std::int32_t>(n / LEAST_BLOCK_ROWS)), 1, MOST_WORKERS));
  // Each instant is its own computation: the blocks' values are those of one pass.
  const auto block = [&](std::size_t b) {
    const std::size_t from = n * b / blocks;
    const std::size_t to = n * (b + 1) / blocks;
    const auto part = [&](std::span<double> values) {
      return values.empty() ? values : values.subspan(from, to - from);
    };
    strainOnThisThread(station, unixSeconds.subspan(from, to - from), part(strain),
                       {part(species.semidiurnal), part(species.semidiurnalQuadrature),
                        part(species.diurnalQuadrature)});
  };
  cmdline::shareTasks<MOST_WORKERS>(blocks, blocks, [&](std::size_t b, std::size_t) { block(b); });
}

// The strain's rate of change at each time from the strain there (see arealStrainAndRate).
void strainRateFrom(const Station& station, std::span<const double> unixSeconds,
                    std::span<const double> strain, std::span<double> rate, std::int32_t workers) {
  const std::size_t n = unixSeconds.size();
  // Rows whose STENCIL_HALF neighbours on each side lie exactly one interval apart take the
  // central difference from the strain already at hand; the others from the strain a half-step
  // before and after, evaluated together.
  std::size_t regularFrom = 0;  // the first row of the run of equal intervals the row is in
  std::size_t regularTo = 0;    // one past its last
  double interval = 0.0;
  StrainRateStencil stencil{};
  std::vector<std::size_t> direct;
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= regularTo) {
      regularFrom = i;
      regularTo = i + 1;
      if (i + 1 < n) {
        const double step = unixSeconds[i + 1] - unixSeconds[i];
        regularTo = i + 2;
        while (regularTo < n && unixSeconds[regularTo] - unixSeconds[regularTo - 1] == step) {
          ++regularTo;
        }
        if (step != interval) {
          interval = step;
          stencil = strainRateStencil(interval);
        }
      }
    }
    if (stencil.usable && i >= regularFrom + STENCIL_HALF && i + STENCIL_HALF < regularTo) {
      double difference = 0.0;
      for (std::size_t k = STENCIL_HALF; k >= 1; --k) {
        difference += stencil.weights[k - 1] * (strain[i + k] - strain[i - k]);
      }
      rate[i] = difference * (3600.0 / (2.0 * HALF_STEP));
    } else {
      direct.push_back(i);
    }
  }
  if (direct.empty()) return;
  std::vector<double> at(2 * direct.size());
  std::vector<double> value(2 * direct.size());
  for (std::size_t j = 0; j < direct.size(); ++j) {
    at[2 * j] = unixSeconds[direct[j]] - HALF_STEP;
    at[2 * j + 1] = unixSeconds[direct[j]] + HALF_STEP;
  }
  arealStrainAt(station, at, value, workers);
  for (std::size_t j = 0; j < direct.size(); ++j) {
    rate[direct[j]] = (value[2 * j + 1] - value[2 * j]) * (3600.0 / (2.0 * HALF_STEP));
  }
}

}  // namespace

bool ephemerisCovers(double unixSeconds) {
  // 1900-01-01T00:00 and 2101-01-01T00:00.
  return unixSeconds >= -2208988800.0 && unixSeconds < 4133980800.0;
}

void arealStrainAt(const Station& station, std::span<const double> unixSeconds,
                   std::span<double> strain, std::int32_t workers) {
  strainInBlocks(station, unixSeconds, strain, {}, workers);
}

void arealStrainAndRate(const Station& station, std::span<const double> unixSeconds,
                        std::span<double> strain, std::span<double> rate, std::int32_t workers) {
  arealStrainAt(station, unixSeconds, strain, workers);
  strainRateFrom(station, unixSeconds, strain, rate, workers);
}

StrainAtTimes strainAtTimes(const Station& station, std::span<const double> unixSeconds,
                            std::int32_t workers) {
  const std::size_t n = unixSeconds.size();
  StrainAtTimes s;
  s.strain.resize(n);
  s.rate.resize(n);
  s.semidiurnal.resize(n);
  s.semidiurnalQuadrature.resize(n);
  s.diurnalQuadrature.resize(n);
  strainInBlocks(station, unixSeconds, s.strain,
                 {s.semidiurnal, s.semidiurnalQuadrature, s.diurnalQuadrature}, workers);
  strainRateFrom(station, unixSeconds, s.strain, s.rate, workers);
  return s;
}

}  // namespace tidegen
