// Numbers in the analyses' reports, JSON and CSV: the exact binary value rounded by
// std::to_chars, so that a printed digit never depends on the C library's printf. Every
// formatter is total: any double fits its buffer, and NaN and the infinities print as each
// output wants them. Called by the response analysis and its outputs, and by the fit's report.
#pragma once

#include <string>

namespace rec {

// `digits` significant digits (1 to 17), exactly as printf's %.*g prints them ("nan", "inf" and
// "-inf" included).
std::string significantDigits(double value, int digits);

// The same for a report a person reads: NaN, a value that could not be determined, prints as
// "not determined".
std::string reportNumber(double value, int digits);

// `decimals` digits after the point (0 to 17), as printf's %.*f (a value of 1e308 prints all of
// its 309 digits); NaN is an empty CSV cell.
std::string csvFixed(double value, int decimals);

// The shortest text that reads back to the same double ("-0" for negative zero, "nan", "inf").
std::string shortestRoundTrip(double value);

// The same as a JSON value: NaN and the infinities, which JSON cannot hold, as null.
std::string jsonNumber(double value);

}  // namespace rec
