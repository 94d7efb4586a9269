// Sensitivities of the head unit response: the derivative of the head transform with respect to
// the logarithm of each aquifer, aquitard and streambank property, inverted by Stehfest beside
// the response itself. Called by the fit's forward model, once per time lag and well.
#pragma once

#include "kaven/model/model.h"

namespace kaven {

// The positive deck values whose logarithms a fit may move, in the order of the sensitivity
// arrays. HINIT, a head datum, enters the heads additively and has no sensitivity here.
enum SensitivityParameter : int {
  SENS_AK = 0,
  SENS_AS,
  SENS_XAA,
  SENS_AKT,
  SENS_AST,
  SENS_ABT,
  SENS_ASYT,
  SENSITIVITY_PARAMETERS
};

// The deck's value of a sensitivity parameter, to read (a const model) or to set.
template <typename Model>
auto& propertyOf(Model& m, int property) {
  switch (property) {
    case SENS_AK:
      return m.AK;
    case SENS_AS:
      return m.AS;
    case SENS_XAA:
      return m.XAA;
    case SENS_AKT:
      return m.AKT;
    case SENS_AST:
      return m.AST;
    case SENS_ABT:
      return m.ABT;
    default:
      return m.ASYT;
  }
}

// The head response hR to a unit stage step after a lag of j steps, for the well at distance X
// (not the deck's), and dHead[n] = d hR / d ln P_n for every parameter P_n above. The
// dimensionless parameters are formed from the model's values inside, so that their dependence
// on each property is differentiated too; a property the codes do not use has derivative 0.
// The response agrees with unitResponses(lagTime(model, j), ...) to the rounding that the
// Stehfest weights amplify (below 1e-7 at NS = 16): the dual arithmetic forms its quotients
// through reciprocals. The fit takes its heads from unitHeadResponse and only the derivatives
// from here.
void headSensitivities(int j, double X, const InputModel& model, const StehfestWeights& weights,
                       double& head, double (&dHead)[SENSITIVITY_PARAMETERS]);

// The same for the `count` parameters properties[0..count-1] (distinct SensitivityParameters,
// 1 <= count <= SENSITIVITY_PARAMETERS) alone: dHead[n] = d hR / d ln P_properties[n]. The
// dual numbers carry only those derivatives, so a fit of two values pays for two.
void headSensitivities(int j, double X, const InputModel& model, const StehfestWeights& weights,
                       const int* properties, int count, double& head, double* dHead);

// The derivatives alone at the wells X[0..wells-1] (any count), dHead[w * count + n]: the
// terms that do not depend on the well formed once, each well's with the bits it has alone.
void headSensitivities(int j, const double* X, int wells, const InputModel& model,
                       const StehfestWeights& weights, const int* properties, int count,
                       double* dHead);

}  // namespace kaven
