// Stehfest weights and unit step responses, held against exact rational weights and against the
// closed-form solutions of the stream-aquifer problems that have one.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kaven/model/unit_responses.h"
#include "reference/closed_forms.h"
#include "reference/response_checks.h"

namespace kaven {
namespace {

constexpr double EPS = std::numeric_limits<double>::epsilon();

// Exact Stehfest weights from integer arithmetic, independent of the code under test. With
// NH = NS/2, NH! times the weight is an integer:
//   NH! * V(i) = (-1)^(NH+i) * sum_k k^NH * C(NH,k) * C(k,i-k) * k * C(2k,k),
// k from (i+1)/2 to min(i,NH). At NS = 20 the terms stay below 2e21, so 128 bits hold them.
__extension__ using Int128 = __int128;

Int128 binomial(int n, int r) {
  if (r < 0 || r > n) return 0;
  Int128 c = 1;
  for (int j = 1; j <= r; ++j) c = c * (n - r + j) / j;  // exact at every step
  return c;
}

struct ExactWeights {
  Int128 numerator[MAX_STEHFEST_TERMS + 1] = {};
  Int128 denominator = 1;  // NH!
};

void exactStehfest(int NS, ExactWeights& exact) {
  const int NH = NS / 2;
  for (int j = 2; j <= NH; ++j) exact.denominator *= j;
  for (int i = 1; i <= NS; ++i) {
    Int128 sum = 0;
    for (int k = (i + 1) / 2; k <= std::min(i, NH); ++k) {
      Int128 power = 1;
      for (int n = 0; n < NH; ++n) power *= k;
      sum += power * binomial(NH, k) * binomial(k, i - k) * k * binomial(2 * k, k);
    }
    exact.numerator[i] = ((NH + i) % 2 == 0) ? sum : -sum;
  }
}

long double toLongDouble(Int128 v) {
  const bool negative = v < 0;
  if (negative) v = -v;
  const auto high = static_cast<unsigned long long>(v >> 64);
  const auto low = static_cast<unsigned long long>(v);
  const long double magnitude = std::ldexp(static_cast<long double>(high), 64) + low;
  return negative ? -magnitude : magnitude;
}

TEST(StehfestWeights, EightTermsAreTheKnownFractions) {
  StehfestWeights w;
  stehfestWeights(8, w);
  const double expected[] = {-1.0 / 3,     145.0 / 3, -906.0,       16394.0 / 3,
                             -43130.0 / 3, 18730.0,   -35840.0 / 3, 8960.0 / 3};
  for (int i = 1; i <= 8; ++i) {
    // Each weight is a sum of at most NH positive terms, each a handful of roundings from the
    // exact fraction: measured at most 1 ulp (V(4)); 4 ulps allowed.
    EXPECT_NEAR(w.V[i], expected[i - 1], 4 * EPS * std::fabs(expected[i - 1])) << "V(" << i << ")";
  }
  // Entries beyond NS are not written.
  EXPECT_EQ(w.V[9], 0.0);
}

TEST(StehfestWeights, SmallCountsAndUntouchedTable) {
  StehfestWeights w;
  stehfestWeights(2, w);  // NH = 1, A(1) = 2/0! = 2
  EXPECT_EQ(w.V[1], 2.0);
  EXPECT_EQ(w.V[2], -2.0);

  StehfestWeights one;
  one.V[2] = 7.0;
  stehfestWeights(1, one);  // NH = 0: the single weight is an empty sum
  EXPECT_EQ(one.V[1], 0.0);
  EXPECT_EQ(one.V[2], 7.0);

  for (int NS : {0, -3, MAX_STEHFEST_TERMS + 1}) {
    StehfestWeights t;
    for (double& v : t.V) v = 42.0;
    stehfestWeights(NS, t);
    for (double v : t.V) EXPECT_EQ(v, 42.0) << "NS = " << NS;
  }
}

// Every count from 1 to 20, odd ones included (NS = 9 runs with NH = 4 and a ninth weight of
// zero): each weight against its exact rational value, and the exact weights summing to zero.
// NS = 20 holds the largest weights (1.6e12) and the power K^NH = 10^10, beyond 32 bits.
TEST(StehfestWeights, AgreeWithExactRationalWeights) {
  double worstUlps = 0.0;
  for (int NS = 1; NS <= MAX_STEHFEST_TERMS; ++NS) {
    ExactWeights exact;
    exactStehfest(NS, exact);
    StehfestWeights w;
    stehfestWeights(NS, w);
    Int128 exactSum = 0;
    double sum = 0.0, largest = 0.0;
    for (int i = 1; i <= NS; ++i) {
      exactSum += exact.numerator[i];
      const long double value = toLongDouble(exact.numerator[i]) / toLongDouble(exact.denominator);
      const double rel = value == 0.0L ? std::fabs(w.V[i])
                                       : static_cast<double>(std::fabs((w.V[i] - value) / value));
      worstUlps = std::max(worstUlps, rel / EPS);
      // Positive terms only inside each weight, so no cancellation: measured at most 0.82 eps
      // relative (1 ulp) over all counts; 4 eps allowed.
      EXPECT_LE(rel, 4 * EPS) << "NS = " << NS << ", V(" << i << ")";
      sum += w.V[i];
      largest = std::max(largest, std::fabs(w.V[i]));
    }
    if (NS >= 2) {
      EXPECT_TRUE(exactSum == 0) << "NS = " << NS;
      // The transform of a constant is inverted from exp(0)/p: the weights sum to zero, up to
      // cancellation among terms as large as the largest weight.
      EXPECT_LE(std::fabs(sum), 8 * EPS * largest * NS) << "NS = " << NS;
    }
  }
  RecordProperty("worst_ulps", std::to_string(worstUlps));

  StehfestWeights nine;
  stehfestWeights(9, nine);
  EXPECT_EQ(nine.V[9], 0.0);
  EXPECT_NE(nine.V[8], 0.0);

  // The last weight of 20 is 10^10 * 10 * C(20,10) / 10! (one term, k = 10), about 5.09e9.
  StehfestWeights twenty;
  stehfestWeights(20, twenty);
  EXPECT_NEAR(twenty.V[20], 5091380070.5467377, 1e-5);
}

// A regression pin of the weights the program computes, every bit of every table from 1 to 20
// terms folded into one FNV-1a hash: the rational values above allow a few ulps, this allows
// none, so that a rearrangement of the arithmetic shows here (the printed digits depend on it).
TEST(StehfestWeights, EveryBitPinned) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (int NS = 1; NS <= MAX_STEHFEST_TERMS; ++NS) {
    StehfestWeights w;
    stehfestWeights(NS, w);
    for (int i = 1; i <= NS; ++i) {
      const auto bits = std::bit_cast<std::uint64_t>(w.V[i]);
      for (int byte = 0; byte < 8; ++byte) {
        hash = (hash ^ ((bits >> (8 * byte)) & 0xFFU)) * 1099511628211ULL;
      }
    }
  }
  EXPECT_EQ(hash, 0x67498aefc5cf82ebULL) << std::hex << "0x" << hash;
}

// Fixture for the responses: a model holding only what the responses read (the probe of the
// shared checks).
class UnitResponses : public ::testing::Test {
 protected:
  response_checks::Probe probe;
  InputModel& model = probe.model;
  DimensionlessParameters& params = probe.params;
  StehfestWeights& weights = probe.weights;

  void use(int NS) { response_checks::useTerms(probe, NS); }
  void respond(double tD, double& head, double& seepage) const {
    response_checks::respond(probe, tD, head, seepage);
  }
};

// Confined semi-infinite aquifer, no streambank, against erfc((XD-1)/(2 sqrt(tD))) and
// -1/sqrt(pi tD) over tD from 0.01 to 1e4 and XD from 1 to 10, within the limits listed with
// the grid (three times the measured errors); the validation program prints the same check.
TEST_F(UnitResponses, ConfinedSemiInfiniteMatchesClosedForm) {
  for (const closed_forms::ConfinedLimit& c : closed_forms::CONFINED_LIMITS) {
    const response_checks::Errors worst = response_checks::confinedErrors(probe, c.NS);
    EXPECT_LE(worst.head, c.head) << "NS " << c.NS;
    EXPECT_LE(worst.seepage, c.seepage) << "NS " << c.NS;
  }
}

TEST_F(UnitResponses, NoTermsGiveZeroAndTooManyGiveNaN) {
  params.XD = 2.0;
  double head = 1.0, seepage = 1.0;
  for (int NS : {0, -1, 1}) {  // NS = 1 has the single weight 0.0
    use(NS);
    respond(1.0, head, seepage);
    EXPECT_EQ(head, 0.0) << "NS " << NS;
    EXPECT_EQ(seepage, 0.0) << "NS " << NS;
  }
  model.NS = MAX_STEHFEST_TERMS + 1;  // never past the deck; must not read beyond the table
  respond(1.0, head, seepage);
  EXPECT_TRUE(std::isnan(head));
  EXPECT_TRUE(std::isnan(seepage));
}

// A well on the streambank (XD = 1): the decay factor is exactly 1 and the head transform is
// 1/p, whose inversion is sum V(i)/i, 1 up to rounding, at every time.
TEST_F(UnitResponses, WellOnStreambankSeesFullStage) {
  use(12);
  params.XD = 1.0;
  double sumOverI = 0.0, magnitude = 0.0;
  for (int i = 1; i <= 12; ++i) {
    sumOverI += weights.V[i] / i;
    magnitude += std::fabs(weights.V[i]) / i;
  }
  for (double tD : {1e-3, 1.0, 1e3}) {
    double head = 0.0, seepage = 0.0;
    respond(tD, head, seepage);
    // Rounding in p = i ln2/tD and back, a few ulps of each term: the bound is 8 ulps of
    // sum |V(i)|/i (2.5e5 at NS = 12), 4.4e-10; measured 1.2e-10 at tD = 1e3.
    EXPECT_NEAR(head, sumOverI, 8 * EPS * magnitude) << tD;
    EXPECT_NEAR(head, 1.0, 1e-9) << tD;
  }
}

// Far out in the aquifer q (XD-1) exceeds 708: the decay is held at exp(-708), so the head is
// about exp(-708) = 3.3e-308 (times sum V(i)/i = 1), not an underflow to zero.
TEST_F(UnitResponses, DecayArgumentIsCappedAt708) {
  use(8);
  params.XD = 1e6;  // q >= sqrt(ln 2) at tD = 1, so q (XD-1) > 8e5 for every term
  double head = 0.0, seepage = 0.0;
  respond(1.0, head, seepage);
  EXPECT_GT(head, 0.0);
  // The weights' alternation leaves 1 within 1e-6 (sum V(i)/i at NS = 8).
  EXPECT_NEAR(head / std::exp(-708.0), 1.0, 1e-6);
  // A well inside the stream (XD < 1) has no lower limit: the head exceeds the stage.
  params.XD = 0.5;
  respond(1.0, head, seepage);
  EXPECT_GT(head, 1.0);
}

// A confined aquifer reads none of the aquitard parameters.
TEST_F(UnitResponses, ConfinedIgnoresAquitardParameters) {
  use(12);
  params.XD = 2.0;
  double head0 = 0.0, seepage0 = 0.0, head1 = 0.0, seepage1 = 0.0;
  respond(0.7, head0, seepage0);
  params.GAMMA1 = params.SIGMA1 = params.SIGMAP = std::numeric_limits<double>::quiet_NaN();
  respond(0.7, head1, seepage1);
  EXPECT_EQ(head0, head1);
  EXPECT_EQ(seepage0, seepage1);
}

// Semipervious streambank in a semi-infinite confined aquifer, against the radiation-boundary
// solution erfc(x/(2 sqrt(t))) - exp(x/c + t/c^2) erfc(x/(2 sqrt(t)) + sqrt(t)/c), x = XD-1.
TEST_F(UnitResponses, StreambankMatchesRadiationBoundarySolution) {
  for (const response_checks::Limit& l : response_checks::STREAMBANK_LIMITS) {
    EXPECT_LE(response_checks::streambankError(probe, l.NS), l.head) << "NS " << l.NS;
  }
  // The streambank resists the inflow: less head than without it, wherever the head stands
  // above the inversion's noise (1e-4 here), and less seepage.
  use(12);
  for (double c : response_checks::STREAMBANK_LEAKANCES) {
    for (double XD : response_checks::STREAMBANK_DISTANCES) {
      for (double tD : response_checks::STREAMBANK_TIMES) {
        params.XD = XD;
        params.XAAD = c;
        double head = 0.0, seepage = 0.0;
        respond(tD, head, seepage);
        double openHead = 0.0, openSeepage = 0.0;
        params.XAAD = 0.0;
        respond(tD, openHead, openSeepage);
        if (openHead > 1e-3) {
          EXPECT_LT(head, openHead) << "c " << c << " XD " << XD << " tD " << tD;
        }
        EXPECT_LT(std::fabs(seepage), std::fabs(openSeepage));
      }
    }
  }
}

// A streambank of vanishing leakance is no streambank, in either extent: c = 1e-6 against
// c = 0 (measured 4.4e-7 in both).
TEST_F(UnitResponses, VanishingLeakanceIsNoStreambank) {
  params.XLLD = 6.0;
  for (int IXL : {0, 1}) {
    model.IXL = IXL;
    EXPECT_LE(response_checks::thinStreambankGap(probe), response_checks::THIN_STREAMBANK_LIMIT)
        << "IXL " << IXL;
  }
}

// Finite width with a no-flow far boundary: as XLLD grows the response approaches the
// semi-infinite one; at late time the whole strip rises to the stage and the seepage stops.
TEST_F(UnitResponses, FiniteWidthApproachesSemiInfinite) {
  double previous = std::numeric_limits<double>::infinity();
  for (double W : {5.0, 10.0, 20.0, response_checks::WIDE_STRIP_WIDTH}) {
    const double gap = response_checks::semiInfiniteGap(probe, W);
    EXPECT_LT(gap, previous) << "W " << W;
    previous = gap;
    EXPECT_LE(response_checks::lateTimeError(probe, W), response_checks::LATE_TIME_LIMIT)
        << "W " << W;
    // The boundary holds water back: never less head than without it.
    for (double tD : {0.1, 1.0, 10.0}) {
      double h0 = 0.0, s0 = 0.0, h1 = 0.0, s1 = 0.0;
      model.IXL = 0;
      respond(tD, h0, s0);
      model.IXL = 1;
      respond(tD, h1, s1);
      EXPECT_GE(h1, h0 - 1e-6) << "W " << W << " tD " << tD;
    }
  }
  EXPECT_LT(previous, response_checks::WIDE_STRIP_GAP_LIMIT);
}

// Finite strip between the stream and a no-flow boundary, against its Fourier series.
TEST_F(UnitResponses, FiniteWidthMatchesStripSeries) {
  for (const response_checks::Limit& l : response_checks::STRIP_LIMITS) {
    const response_checks::Errors worst = response_checks::stripErrors(probe, l.NS);
    EXPECT_LE(worst.head, l.head) << "NS " << l.NS;
    EXPECT_LE(worst.seepage, l.seepage) << "NS " << l.NS;
  }
}

// Leaky aquifer under an aquitard with a constant head above (IAQ 1), at its steady state.
TEST_F(UnitResponses, LeakyConstantHeadReachesSteadyState) {
  EXPECT_LE(response_checks::leakySteadyError(probe), response_checks::LEAKY_STEADY_LIMIT);
}

// Leaky aquifers whose aquitard can only fill (IAQ 2, impervious layer; IAQ 3, water table):
// at late time the aquitard's storage just adds to the aquifer's, L -> SIGMA1 p for IAQ 2 and
// (SIGMA1 + 1/SIGMAP) p for IAQ 3, so the head is the confined erfc with tD divided by
// 1 + SIGMA1 (= 2) or 1 + SIGMA1 + 1/SIGMAP (= 3). GAMMA1 = 10 keeps u^2 below 2e-3 for tD >= 30.
// Measured at NS = 12: 2.5e-5 (IAQ 2), 8.4e-5 (IAQ 3); limit 3e-4.
TEST_F(UnitResponses, LeakyAquitardStorageAtLateTime) {
  use(12);
  params.XD = 11.0;
  params.GAMMA1 = 10.0;
  params.SIGMA1 = 1.0;
  params.SIGMAP = 1.0;
  for (int IAQ : {2, 3}) {
    model.IAQ = IAQ;
    const double storage = IAQ == 2 ? 2.0 : 3.0;
    for (double tD : {30.0, 75.0, 200.0, 1000.0}) {
      double head = 0.0, seepage = 0.0;
      respond(tD, head, seepage);
      EXPECT_NEAR(head, std::erfc(10.0 * std::sqrt(storage) / (2.0 * std::sqrt(tD))), 3e-4)
          << "IAQ " << IAQ << " tD " << tD;
    }
  }
}

// At early time u is large and tanh(u) is 1.0 in double precision (u > 19.1): the three leaky
// types then have the same leakage GAMMA1^2 u, bit for bit.
TEST_F(UnitResponses, LeakyTypesAgreeAtEarlyTime) {
  use(12);
  params.XD = 1.2;
  params.GAMMA1 = 0.01;
  params.SIGMA1 = 1.0;
  params.SIGMAP = 0.2;
  const double tD = 0.01;  // smallest u = sqrt(ln2/0.01)/0.01 = 830
  double head[4] = {}, seepage[4] = {};
  for (int IAQ = 1; IAQ <= 3; ++IAQ) {
    model.IAQ = IAQ;
    respond(tD, head[IAQ], seepage[IAQ]);
  }
  model.IAQ = 0;
  respond(tD, head[0], seepage[0]);
  EXPECT_EQ(head[1], head[2]);
  EXPECT_EQ(head[1], head[3]);
  EXPECT_EQ(seepage[1], seepage[3]);
  // Leakage steepens the profile: less head, more inflow than the confined aquifer.
  EXPECT_LT(head[1], head[0]);
  EXPECT_LT(seepage[1], seepage[0]);
}

}  // namespace
}  // namespace kaven
