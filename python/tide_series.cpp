// Tide series in pieces of steps, each piece's ephemeris computed once and every station
// synthesized from it while it is in the cache.
#include "python/tide_series.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "tidegen/tide/elastic_earth.h"
#include "tidegen/tide/ephemeris.h"
#include "tidegen/tide/tide_synthesis.h"
#include "tidegen/tide/tide_tables.h"
#include "tidegen/tide/tide_values.h"

namespace groundwater_tools {
namespace {

// Steps of one piece: its ephemeris and one station's synthesis records stay in the core's
// cache while every station is synthesized from them.
constexpr std::int64_t PIECE_STEPS = 512;

__extension__ using Wide = unsigned __int128;

constexpr const char* TIMES_PAST_DATETIME64 =
    "the run goes past 2262-04-11T23:47:16 UTC, the last time that numpy.datetime64 holds in "
    "nanoseconds; expected fewer steps";

// Steps below which another thread does not pay for its start.
constexpr std::int64_t STEPS_PER_WORKER = 4096;

// The time base as the options mode derives it from its start.
struct Base {
  double startHour = 0.0;
  std::int32_t yearOffset = 0;
  double intervalHours = 0.0;
  double T0 = 0.0;
  double dT = 0.0;
};

Base baseOf(const tidegen::TimeBase& time) {
  Base b;
  b.yearOffset = time.year - 1900;
  b.startHour = time.startHours + time.startMinute / 60.0;
  b.intervalHours = time.stepInterval;
  tidegen::timeArgument(b.startHour, time.startDay, b.yearOffset, b.intervalHours, b.T0, b.dT);
  return b;
}

// Steps first..first+count-1 (counted from 1) of every station.
void computeSteps(const tidegen::TimeBase& time, const Base& base,
                  std::span<const Station> stations, const Earth& earth, std::int64_t first,
                  std::int64_t count, std::span<double> values, const std::atomic<bool>* stop) {
  std::vector<tidegen::EphemerisTerms> ephemeris(
      static_cast<std::size_t>(std::min(count, PIECE_STEPS)));
  std::vector<tidegen::TideSynthesis> synthesis(ephemeris.size());
  double T = base.T0;
  tidegen::advanceTimeArgument(base.dT, first - 1, T);
  const auto stepCount = static_cast<std::size_t>(time.stepCount);
  for (std::int64_t at = first; at < first + count; at += PIECE_STEPS) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    const auto n = static_cast<std::size_t>(std::min(PIECE_STEPS, first + count - at));
    const std::span<tidegen::EphemerisTerms> piece = std::span(ephemeris).first(n);
    if (time.stepSeconds != 0) {
      tidegen::computeExactEphemerisSteps(base.startHour, time.startDay, base.yearOffset,
                                          time.stepSeconds, at, piece);
    } else {
      tidegen::computeEphemerisSteps(base.startHour, time.startDay, base.yearOffset,
                                     base.intervalHours, at, T, piece);
    }
    for (std::size_t s = 0; s < stations.size(); ++s) {
      const Station& station = stations[s];
      // The rigid earth's dry dilatation is the potential, converted; the elastic earth's is
      // synthesized as the areal strain itself.
      const bool elastic = earth.model == tidegen::EarthModel::Elastic;
      const bool dilatation = station.tideType == 8 && !elastic;
      const std::int32_t type = dilatation ? 5 : station.tideType;
      const double latitude = station.latitude;
      const double longitude = station.longitude;
      const double height = station.height;
      const double azimuth = station.azimuth;
      double geocentricDistance = 0.0;
      const std::span<const tidegen::EphemerisTerms> terms(piece);
      if (elastic) {
        tidegen::synthesizeElasticTideSteps(latitude, longitude, height, type, azimuth, earth.love,
                                            terms, std::span(synthesis).first(n),
                                            geocentricDistance);
      } else {
        tidegen::synthesizeTideSteps(latitude, longitude, height, type, azimuth, terms,
                                     std::span(synthesis).first(n), geocentricDistance);
      }
      tidegen::tideValuesOf(std::span<const tidegen::TideSynthesis>(synthesis).first(n), dilatation,
                            geocentricDistance,
                            values.subspan(s * stepCount + static_cast<std::size_t>(at - 1), n));
    }
  }
}

}  // namespace

void computeTideValues(const tidegen::TimeBase& time, std::span<const Station> stations,
                       const Earth& earth, const std::int32_t& jobs, std::span<double> values,
                       const std::atomic<bool>* stop) {
  if (time.stepCount < 1 || stations.empty()) return;
  const Base base = baseOf(time);
  const std::int64_t steps = time.stepCount;
  const std::int64_t useful = std::max<std::int64_t>(1, steps / STEPS_PER_WORKER);
  const std::int64_t workers = std::clamp<std::int64_t>(jobs, 1, useful);
  if (workers == 1) {
    computeSteps(time, base, stations, earth, 1, steps, values, stop);
    return;
  }
  // Whole pieces to each worker, the calling thread among them.
  const std::int64_t pieces = (steps + PIECE_STEPS - 1) / PIECE_STEPS;
  const auto firstOf = [&](std::int64_t w) { return 1 + (pieces * w / workers) * PIECE_STEPS; };
  const auto countOf = [&](std::int64_t w) {
    return std::min(steps + 1, firstOf(w + 1)) - firstOf(w);
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(workers - 1));
    for (std::int64_t w = 1; w < workers; ++w) {
      threads.emplace_back([&, w] {
        computeSteps(time, base, stations, earth, firstOf(w), countOf(w), values, stop);
      });
    }
    computeSteps(time, base, stations, earth, firstOf(0), countOf(0), values, stop);
  }
}

std::string stepTimesNs(const tidegen::TimeBase& time, std::span<std::int64_t> times,
                        const std::atomic<bool>* stop) {
  const auto stopped = [stop](std::size_t k) {
    return k % 65536 == 0 && stop != nullptr && stop->load(std::memory_order_relaxed);
  };
  using namespace std::chrono;
  const sys_days newYear = sys_days{year{time.year} / January / 1};
  const std::int64_t startMinutes =
      static_cast<std::int64_t>((newYear + days{time.startDay - 1}).time_since_epoch().count()) *
          1440 +
      time.startHours * 60LL + time.startMinute;
  const std::int64_t startNs = startMinutes * 60'000'000'000LL;
  if (time.stepSeconds != 0) {
    const Wide limitNs = static_cast<Wide>(INT64_MAX) - static_cast<Wide>(startNs);
    const auto stepNs = static_cast<Wide>(time.stepSeconds) * 1'000'000'000U;
    for (std::size_t k = 0; k < times.size(); ++k) {
      if (stopped(k)) return {};
      const Wide ns = static_cast<Wide>(k) * stepNs;
      if (ns > limitNs) return TIMES_PAST_DATETIME64;
      times[k] = static_cast<std::int64_t>(static_cast<Wide>(startNs) + ns);
    }
    return {};
  }
  // The interval is m * 2^e hours with a whole m of at most 24 bits: step j lies j * m *
  // 3.6e12 * 2^e nanoseconds after the start, exact in 128 bits for any j below 2^60.
  int e = 0;
  const double fraction = std::frexp(static_cast<double>(time.stepInterval), &e);
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  e -= 24;
  const Wide hourNs = 3'600'000'000'000ULL;
  // The last nanosecond count after the start that a signed 64-bit time still holds.
  const Wide limit = static_cast<Wide>(INT64_MAX) - static_cast<Wide>(startNs);
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (stopped(k)) return {};
    const Wide exact = static_cast<Wide>(k) * m * hourNs;
    Wide ns = exact;
    if (e < 0) {
      const int shift = -e;
      if (shift >= 127) {
        ns = 0;
      } else {
        ns = exact >> shift;
        const Wide rest = exact - (ns << shift);
        const Wide half = static_cast<Wide>(1) << (shift - 1);
        if (rest > half || (rest == half && (ns & 1U) != 0)) ++ns;
      }
    } else if (e > 0) {
      ns = exact > (limit >> e) ? limit + 1 : exact << e;
    }
    if (ns > limit) {
      return TIMES_PAST_DATETIME64;
    }
    // Modulo 2^128, then its low 64 bits: the start may lie before 1970.
    times[k] = static_cast<std::int64_t>(static_cast<Wide>(startNs) + ns);
  }
  return {};
}

}  // namespace groundwater_tools
