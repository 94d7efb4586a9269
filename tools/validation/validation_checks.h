// Validation checks: the measurements behind docs/validation.md, each printed as one line and
// held against its limit, so that the page and the program cannot disagree.
#pragma once

namespace validation {

// Prints the kaven measurements; returns the number of checks outside their limits.
int kavenValidation();

// Prints the tidegen measurements; returns the number of checks outside their limits.
int tideValidation();

// One line "check <name> <measured> <limit> ok|FAIL"; returns 1 when the check fails.
// `atMost` says whether the measured value must stay below the limit or reach it.
int reportCheck(const char* name, double measured, double limit, bool atMost);

}  // namespace validation
