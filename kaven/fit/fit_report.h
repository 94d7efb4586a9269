// What a fit writes: the report (text for a reader, JSON with the same content for scripts),
// the CSV of observed and fitted heads and the deck with the estimates in place. Called by the
// fit's command line.
#pragma once

#include <string>
#include <string_view>

#include "kaven/fit/fit.h"

namespace kaven {

std::string fitReportText(const FitResult& result, std::string_view deck,
                          std::string_view observed);
std::string fitReportJson(const FitResult& result, std::string_view deck,
                          std::string_view observed);

// time,x,observed,fitted,residual: one line per fitted observation, shortest exact decimals.
std::string fitCsv(const FitResult& result);

// The deck text with the estimated values in place of the start values: each the shortest
// text that reads back to its double, the line's other values as they stood, its notes after
// the values kept where the line stays within the 80 columns the deck reader takes.
std::string fittedDeck(std::string_view deckText, const FitResult& result,
                       const FitSettings& settings);

// The shortest decimal text that reads back to v, with an E exponent and a decimal point or
// exponent always present (so that the deck reader takes it as a real).
std::string deckNumber(double v);

}  // namespace kaven
