// Dialog warnings: one line on standard error for each answer of the dialog that is surely a
// typo (a value in the wrong columns, a minute of 75), naming the answer as typed and what it was
// read as. They only tell: no value, file or console line changes, so that a run that has always
// worked gives the same files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidegen {

// Each returns the warning lines for one answer, without the program name and line end; the
// dialog prints them with warnDialog. `typed` is the answer's line as read.
std::vector<std::string> startTimeWarnings(std::string_view typed, const std::int32_t& hours,
                                           const std::int32_t& minute, const std::int32_t& day,
                                           const std::int32_t& year);
std::vector<std::string> stepWarnings(std::string_view typed, const std::int32_t& stepCount,
                                      const float& stepInterval);
// `latitude` true for prompt 4 (a value beyond 90 degrees is a typo there), false for 5.
std::vector<std::string> angleWarnings(std::string_view typed, const bool& latitude,
                                       const std::int32_t& degrees, const std::int32_t& minutes,
                                       const std::int32_t& seconds, const float& decimalDegrees);
std::vector<std::string> tideTypeWarnings(std::string_view typed, const std::int32_t& tideType,
                                          const float& azimuth);

// Writes each line to standard error as "tidegen: warning: <line>".
void warnDialog(const std::vector<std::string>& warnings);

}  // namespace tidegen
