// Elastic earth: the Love and Shida numbers and the body tide of a spherical elastic earth,
// applied degree by degree to the rigid tide types; the areal strain that a well responds to.
// Called by the options mode's run and by the response analysis.
#pragma once

#include <cstdint>
#include <span>

#include "tidegen/tide/tide_synthesis.h"
#include "tidegen/tide/tide_tables.h"

namespace tidegen {

enum class EarthModel : std::uint8_t {
  Rigid,    // the potential's own gravity, tilt and strains (the dialog's values)
  Elastic,  // the body tide of an elastic earth with the Love numbers below
};

// Love numbers h (radial displacement), k (the earth's own added potential) and Shida numbers l
// (horizontal displacement) of degree 2 ([0]) and degree 3 ([1]). They are the frequency-
// independent numbers: the diurnal resonance of the core (about 2 % at K1) is not in them.
struct LoveNumbers {
  double h[2];
  double k[2];
  double l[2];
};

// The nominal values of the IERS Conventions (2010), chapter 7 (Petit and Luzum 2010, Technical
// Note 36): h2 = 0.6078, k2 = 0.30190, l2 = 0.0847; h3 = 0.292, k3 = 0.093, l3 = 0.015.
inline constexpr LoveNumbers NOMINAL_LOVE_NUMBERS = {
    {0.6078, 0.292}, {0.30190, 0.093}, {0.0847, 0.015}};

// The gravimetric factor of degree n, delta_n = 1 + (2/n) h_n - ((n + 1)/n) k_n (1.155 for the
// nominal degree 2), the tilt factor gamma_n = 1 + k_n - h_n (0.694), and the areal-strain
// factor 2 h_n - n (n + 1) l_n (0.707): the degree-n areal strain of the surface is that times
// W_n / (g r).
double gravimetricFactor(const LoveNumbers& love, const std::int32_t& degree);
double tiltFactor(const LoveNumbers& love, const std::int32_t& degree);
double arealStrainFactor(const LoveNumbers& love, const std::int32_t& degree);

// How the elastic earth weights each degree of a tide type, and the rigid type that is weighted:
// gravity (1, 6) by delta_n, tilt (2, 7) by gamma_n, the first strain component (3) as l_n times
// the rigid one plus h_n times the potential over g r, the shear (9) by l_n, the dilatation (8) as
// the areal strain (the potential over g r, type 4, times 2 h_n - n (n + 1) l_n); the second strain
// component (4) and the potential (5) are the forcing and stay as they are. Codes outside 1 to 9
// are gravity.
void elasticDegreeWeights(const std::int32_t& tideType, const LoveNumbers& love,
                          std::int32_t& synthesisType, DegreeWeights& weights);

// The elastic earth's tide over any run of steps: record i of synthesis from record i of
// ephemeris, in the unit of the rigid type (microgal, nanoradian, ppb); geocentricDistance (cm)
// set in every case. Dilatation (8) is synthesized here directly: its total is the tide value.
void synthesizeElasticTideSteps(const double& latitudeDeg, const double& longitudeDeg,
                                const double& heightMetres, const std::int32_t& tideType,
                                const double& azimuthDeg, const LoveNumbers& love,
                                std::span<const EphemerisTerms> ephemeris,
                                std::span<TideSynthesis> synthesis, double& geocentricDistance);

// The areal strain of an elastic earth at a station (geodetic latitude, east longitude in
// degrees, height in metres), in ppb (1e-9, positive for extension), at every step of a run:
// strain[i] from ephemeris[i] (strain at least as long as ephemeris), in double precision and
// bit for bit the total that `--earth elastic --type dilatation` rounds to single precision for
// its files. The ephemeris comes from computeEphemerisSteps, in blocks of any length. Nothing is
// allocated. With the nominal numbers it is the same linear combination of the potential's
// harmonics at every step: 0.707 W2 / (g r) + 0.404 W3 / (g r), g = 979.8 cm s^-2.
void elasticArealStrainSteps(const double& latitudeDeg, const double& longitudeDeg,
                             const double& heightMetres, const LoveNumbers& love,
                             std::span<const EphemerisTerms> ephemeris, std::span<double> strain);

}  // namespace tidegen
