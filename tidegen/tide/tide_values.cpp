// Tide values: the dilatation's conversion, the first time column in a zone.
#include "tidegen/tide/tide_values.h"

#include "tidegen/tide/tide_constants.h"

namespace tidegen {

namespace {

// Dry dilatation in ppb is 0.748 W / (g r) x 1e9: one factor for the elastic response of the
// earth and the rock, g = 979.8 cm s^-2. The three constants are held in single precision and
// widened; the divisor's constant is the product of g and 1e-9 formed in double precision.
constexpr double DILATATION_NUMERATOR = static_cast<double>(0.748F);
constexpr double GRAVITY_PER_PPB = GRAVITY * static_cast<double>(1e-9F);
static_assert(DILATATION_NUMERATOR == 0x1.7ef9dcp-1 && GRAVITY_PER_PPB == 0x1.0703572f1fdap-20,
              "the dilatation constants keep their binary values");

constexpr std::int32_t PACIFIC_STANDARD_MINUTES = -480;

}  // namespace

std::int32_t dialogZoneMinutes(const std::int32_t& timeZoneCode) {
  return timeZoneCode == 1 ? PACIFIC_STANDARD_MINUTES : 0;
}

void firstTimeColumn(const std::int32_t& startHours, const std::int32_t& startMinute,
                     const std::int32_t& startDay, const std::int32_t& zoneMinutes,
                     double& firstTime) {
  std::int32_t minute = startMinute + zoneMinutes % 60;
  std::int32_t hours = startHours + zoneMinutes / 60;
  std::int32_t day = startDay;
  if (minute < 0) {
    minute = minute + 60;
    hours = hours - 1;
  } else if (minute >= 60) {
    minute = minute - 60;
    hours = hours + 1;
  }
  if (hours < 0) {
    hours = hours + 24;
    day = day - 1;
  } else if (hours >= 24) {
    hours = hours - 24;
    day = day + 1;
  }
  // Added in this order: minutes as a fraction of the day, the day, then the hours.
  firstTime = (minute / 1440.0 + day) + hours / 24.0;
}

void dilatationFactorAt(const double& geocentricDistance, double& dilatationFactor) {
  dilatationFactor = DILATATION_NUMERATOR / (geocentricDistance * GRAVITY_PER_PPB);
}

namespace {

// The tide values in single precision, as they are printed, or in double precision before that
// last rounding (the Python package).
template <class Value>
void valuesOf(std::span<const TideSynthesis> synthesis, const bool& dilatation,
              const double& geocentricDistance, std::span<Value> tideValues) {
  if (dilatation) {
    double dilatationFactor = 0.0;
    dilatationFactorAt(geocentricDistance, dilatationFactor);
    for (std::size_t i = 0; i < synthesis.size(); ++i) {
      // The potential is held in single precision, like every tide value, before it is scaled.
      const double potential = static_cast<float>(synthesis[i].total);
      tideValues[i] = static_cast<Value>(potential * dilatationFactor);
    }
  } else {
    for (std::size_t i = 0; i < synthesis.size(); ++i) {
      tideValues[i] = static_cast<Value>(synthesis[i].total);
    }
  }
}

}  // namespace

void tideValuesOf(std::span<const TideSynthesis> synthesis, const bool& dilatation,
                  const double& geocentricDistance, std::span<float> tideValues) {
  valuesOf(synthesis, dilatation, geocentricDistance, tideValues);
}

void tideValuesOf(std::span<const TideSynthesis> synthesis, const bool& dilatation,
                  const double& geocentricDistance, std::span<double> tideValues) {
  valuesOf(synthesis, dilatation, geocentricDistance, tideValues);
}

}  // namespace tidegen
