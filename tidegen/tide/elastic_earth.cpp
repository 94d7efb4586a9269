// The elastic earth as weights on the rigid types. On a spherical, non-rotating elastic earth the
// potential W_n of degree n displaces the surface by h_n W_n / g upward and (l_n / g) grad W_n
// along it, and the earth's deformation adds k_n W_n to the potential (Love 1909; Shida 1912;
// Melchior, The Tides of the Planet Earth, 1983, chapter 8). Hence, per degree:
// - gravity: -dW/dr (1 + (2/n) h_n - ((n + 1)/n) k_n), the free-air change of the uplift and the
//   attraction of the bulge added to the direct pull;
// - tilt against the ground: the plumb line follows (1 + k_n) grad W_n, the ground tilts by
//   h_n grad W_n, so (1 + k_n - h_n) times the rigid tilt;
// - horizontal strain: e_ij = (l_n H_ij(W_n) + h_n W_n delta_ij) / (g r), H the second
//   derivatives of W_n on the sphere, so l_n times the rigid strain (whose displacement is
//   grad W / g) plus h_n times W_n / (g r), and the shear l_n times the rigid one;
// - areal strain: the trace, (2 h_n - n (n + 1) l_n) W_n / (g r), since a degree-n harmonic has
//   a surface Laplacian of -n (n + 1) times itself.
#include "tidegen/tide/elastic_earth.h"

#include <cstddef>

namespace tidegen {

namespace {

// Degree n's numbers are element n - 2.
std::size_t at(const std::int32_t& degree) {
  return degree == 3 ? 1 : 0;
}

}  // namespace

double gravimetricFactor(const LoveNumbers& love, const std::int32_t& degree) {
  const double n = degree;
  return 1.0 + (2.0 / n) * love.h[at(degree)] - ((n + 1.0) / n) * love.k[at(degree)];
}

double tiltFactor(const LoveNumbers& love, const std::int32_t& degree) {
  return 1.0 + love.k[at(degree)] - love.h[at(degree)];
}

double arealStrainFactor(const LoveNumbers& love, const std::int32_t& degree) {
  const double n = degree;
  return 2.0 * love.h[at(degree)] - n * (n + 1.0) * love.l[at(degree)];
}

void elasticDegreeWeights(const std::int32_t& tideType, const LoveNumbers& love,
                          std::int32_t& synthesisType, DegreeWeights& weights) {
  weights = DegreeWeights{};
  synthesisType = tideType;
  for (std::int32_t degree = 2; degree <= 3; ++degree) {
    const std::size_t n = at(degree);
    switch (tideType) {
      case 2:
      case 7:
        weights.typeWeight[n] = tiltFactor(love, degree);
        break;
      case 3:
        weights.typeWeight[n] = love.l[n];
        weights.potentialWeight[n] = love.h[n];
        break;
      case 4:
      case 5:
        break;  // the forcing itself
      case 8:
        synthesisType = 4;  // W / (g r) in ppb, weighted into the areal strain
        weights.typeWeight[n] = arealStrainFactor(love, degree);
        break;
      case 9:
        weights.typeWeight[n] = love.l[n];
        break;
      default:  // 1, 6 and every other code: gravity
        weights.typeWeight[n] = gravimetricFactor(love, degree);
        break;
    }
  }
}

void synthesizeElasticTideSteps(const double& latitudeDeg, const double& longitudeDeg,
                                const double& heightMetres, const std::int32_t& tideType,
                                const double& azimuthDeg, const LoveNumbers& love,
                                std::span<const EphemerisTerms> ephemeris,
                                std::span<TideSynthesis> synthesis, double& geocentricDistance) {
  std::int32_t synthesisType = tideType;
  DegreeWeights weights;
  elasticDegreeWeights(tideType, love, synthesisType, weights);
  synthesizeWeightedTideSteps(latitudeDeg, longitudeDeg, heightMetres, synthesisType, azimuthDeg,
                              weights, ephemeris, synthesis, geocentricDistance);
}

void elasticArealStrainSteps(const double& latitudeDeg, const double& longitudeDeg,
                             const double& heightMetres, const LoveNumbers& love,
                             std::span<const EphemerisTerms> ephemeris, std::span<double> strain) {
  std::int32_t synthesisType = 8;
  DegreeWeights weights;
  elasticDegreeWeights(8, love, synthesisType, weights);
  double geocentricDistance = 0.0;
  weightedTideTotals(latitudeDeg, longitudeDeg, heightMetres, synthesisType, 0.0, weights,
                     ephemeris, strain, geocentricDistance);
}

}  // namespace tidegen
