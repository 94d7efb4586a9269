// The Kelvin functions, the Bessel functions of complex argument on both sides of the switch
// from the power series to the asymptotic one (|z| = 10), and the leaky model and its inversion,
// against values computed elsewhere: scipy 1.10's special.ker, kei, kerp, keip and kv (the cephes
// and AMOS libraries), and the leaky well's response written with kv.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "tidegen/response/kelvin_functions.h"
#include "tidegen/response/response_models.h"

namespace tidegen {
namespace {

TEST(ResponseModelValues, KelvinFunctionsAndTheirDerivatives) {
  struct Row {
    double x, ker, kei, kerPrime, keiPrime;
  };
  for (const Row& r : {
           Row{0.5, 0.85590587211863411, -0.67158169509436749, -1.8197997533173529,
               0.33320379160332986},
           Row{2.0, -0.04166451399150959, -0.20240006776470437, -0.10660096588105275,
               0.21980790991960555},
           Row{9.9, 0.00016275070447879119, -0.00032098321472042709, -0.00035037882688342641,
               0.00012768450026119681},
           Row{10.1, 9.9572046011852844e-05, -0.00029290905999923057, -0.00028259209703193513,
               0.00015088404203556736},
           Row{20.0, -7.7152331098609628e-08, -1.8589415111194396e-07, -7.501859210700294e-08,
               1.9062427567453129e-07},
       }) {
    KelvinValues v{};
    kelvinFunctions(r.x, v);
    // Relative to the functions' scale at x, as their zeros make a plain relative error blind.
    const double scale = std::max(std::abs(r.ker), std::abs(r.kei));
    const double slope = std::max(std::abs(r.kerPrime), std::abs(r.keiPrime));
    EXPECT_NEAR(v.ker, r.ker, 1e-9 * scale) << r.x;
    EXPECT_NEAR(v.kei, r.kei, 1e-9 * scale) << r.x;
    EXPECT_NEAR(v.kerPrime, r.kerPrime, 1e-9 * slope) << r.x;
    EXPECT_NEAR(v.keiPrime, r.keiPrime, 1e-9 * slope) << r.x;
  }
}

TEST(ResponseModelValues, BesselKOfComplexArgumentAcrossTheSeriesLimit) {
  using C = std::complex<double>;
  struct Row {
    C z, k0, k1;
  };
  for (const Row& r : {
           // |z| = 9.5 (power series) and 10.5 (asymptotic series), and a small argument.
           Row{{7.2660007792026411, 6.1200680287580642},
               {0.00027689162314581216, -5.0107762850130768e-05},
               {0.00028632095221943699, -6.1153054001792135e-05}},
           Row{{10.031033135818863, 3.1029621699440653},
               {-1.6739747299919286e-05, 1.8172228709806544e-06},
               {-1.7462102277656237e-05, 2.1243638325128031e-06}},
           Row{{0.2, 0.1},
               {1.6380207742042423, -0.44086506167879225},
               {3.7647638785839024, -2.0612399881880603}},
       }) {
    C k0, k1;
    besselK01(r.z, k0, k1);
    // The power series' terms cancel most just below the switch: 7e-10 there, measured.
    EXPECT_LT(std::abs(k0 - r.k0), 2e-9 * std::abs(r.k0)) << r.z;
    EXPECT_LT(std::abs(k1 - r.k1), 2e-9 * std::abs(r.k1)) << r.z;
  }
}

TEST(ResponseModelValues, TheLeakyWellAndItsRoot) {
  // At M2 with radii of 7 cm: the leaky model's phase and amplitude ratio, and the conductance
  // that its phase gives back for the T and S held.
  const double omega = 28.984104 * std::numbers::pi / 180.0 / 3600.0;
  const WellRadii radii{0.07, 0.07};
  struct Row {
    double T, S, conductance, phase, ratio;
  };
  for (const Row& r : {
           Row{1e-4, 1e-5, 1e-7, 87.966442573503571, 0.01404693376959442},
           Row{1e3, 1e-5, 1e-9, 35.437481358005677, 0.81474866778744715},
           // The open well, its phase below what the smallest T gives (-47.2 degrees).
           Row{1e-6, 1e-4, 0.0, -53.069613131710135, 0.4730879152993594},
       }) {
    double phase = 0.0, ratio = 0.0;
    wellPhaseAndRatio(r.T, r.S, r.conductance, radii, omega, phase, ratio);
    EXPECT_NEAR(phase, r.phase, 1e-6) << r.conductance;
    EXPECT_NEAR(ratio, r.ratio, 1e-8 * r.ratio) << r.conductance;
    double root = 0.0;
    if (r.conductance > 0.0) {
      ASSERT_TRUE(conductanceFromPhase(r.phase, r.T, r.S, radii, omega, root));
      EXPECT_NEAR(root / r.conductance, 1.0, 1e-6);
    } else {
      ASSERT_TRUE(transmissivityFromPhase(r.phase, r.S, radii, omega, root));
      EXPECT_NEAR(root / r.T, 1.0, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tidegen
