// Earth options: the values of --earth (rigid or elastic) and --love (the Love and Shida numbers
// of degrees 2 and 3). Each check returns an empty text and stores the value, or says what the
// text is and what is expected. Called by the command line.
#pragma once

#include <string>
#include <string_view>

#include "tidegen/options/run_request.h"
#include "tidegen/tide/elastic_earth.h"

namespace tidegen {

// "rigid" or "elastic", in any case.
std::string checkEarth(std::string_view text, EarthModel& earth);

// h2,k2,l2 or h2,k2,l2,h3,k3,l3: decimal numbers parted by commas. With three, degree 3 keeps
// the numbers `love` holds on entry.
std::string checkLoveNumbers(std::string_view text, LoveNumbers& love);

// The help lines of --earth and --love: which earth a value is for and what it leaves out.
inline constexpr std::string_view EARTH_HELP =
    "The earth the values are for. rigid (default): the potential's own gravity, tilt and "
    "strains, as the dialog gives them; elastic: the body tide of an elastic earth, the --love "
    "numbers applied degree by degree (gravity x1.16, tilt x0.69, strains from h and l, "
    "dilatation as the areal strain). Neither includes the diurnal resonance (about 2 % at K1) "
    "nor ocean loading (0.7-6 % of M2 in gravity)";
inline constexpr std::string_view LOVE_HELP =
    "Love and Shida numbers of the elastic earth (default the IERS 2010 nominal "
    "0.6078,0.30190,0.0847,0.292,0.093,0.015); three set degree 2 only";
inline constexpr std::string_view EARTH_EXPECTED = "rigid or elastic";
inline constexpr std::string_view LOVE_EXPECTED = "h2,k2,l2 or h2,k2,l2,h3,k3,l3";

// The earth of the request from --earth and --love (their texts, and whether each was given):
// an empty text, or the fault (--love with --earth rigid). --love alone means the elastic earth.
std::string earthOptionsOf(const bool& earthGiven, const std::string& earth, const bool& loveGiven,
                           const std::string& love, RunRequest& request);

}  // namespace tidegen
