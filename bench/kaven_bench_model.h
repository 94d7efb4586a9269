// The model of kaven's benchmarks: a leaky aquifer 5000 ft wide with a silted streambank, in feet
// and days, the deck of the whole-program benchmark (bench/inputs), with the codes, the counts and
// the step set per case. Used by kaven_bench and superposition_bench.
#pragma once

#include <cmath>
#include <cstdint>

#include "kaven/model/model.h"
#include "kaven/model/unit_responses.h"
#include "kaven/run/run_driver.h"

namespace bench {

inline void setKavenModel(kaven::InputModel& model, kaven::DimensionlessParameters& params,
                          kaven::StehfestWeights& weights, std::int32_t IAQ, std::int32_t IXL,
                          std::int32_t NS, std::int32_t NT, double DELT) {
  model.ISTRESS = IAQ == 3 ? 2 : 0;
  model.DELT = DELT;
  model.IPRINT = 1;
  model.IXL = IXL;
  model.IAQ = IAQ;
  model.IXA = 1;
  model.XZERO = 50.0;
  model.XLL = 5000.0;
  model.XAA = 20.0;
  model.XSTREAM = 5280.0;
  model.AK = 100.0;
  model.AS = 2.0e-4;
  model.AB = 50.0;
  model.AKT = 0.5;
  model.AST = 1.0e-4;
  model.ABT = 10.0;
  model.ASYT = 0.2;
  model.X = 250.0;
  model.HINIT = 0.0;
  model.TINIT = 0.0;
  model.NS = NS;
  model.NT = NT;
  // A stage wave of 30 days and a recharge pulse of two days in every ten.
  for (int i = 1; i <= NT; ++i) {
    const double t = DELT * (i - 1);
    model.TIME[i] = t;
    model.STAGE[i] = 3.0 * (1.0 - std::cos(2.0 * 3.141592653589793 * t / 30.0));
    model.RECH[i] = std::fmod(t, 10.0) < 2.0 ? 0.002 : 0.0;
  }
  kaven::deriveParameters(model, params);
  kaven::stehfestWeights(NS, weights);
}

}  // namespace bench
