// gwt_validation: prints the measurements behind docs/validation.md, one line each, and exits 1
// when any of them lies outside its limit.
//   gwt_validation [kaven|tide]     (both when no argument is given)
#include <cstdio>
#include <cstring>

#include "tools/validation/validation_checks.h"

namespace validation {

int reportCheck(const char* name, double measured, double limit, bool atMost) {
  const bool pass = atMost ? measured <= limit : measured >= limit;
  std::printf("check %s %.2e %s%.2e %s\n", name, measured, atMost ? "<=" : ">=", limit,
              pass ? "ok" : "FAIL");
  return pass ? 0 : 1;
}

}  // namespace validation

int main(int argc, char** argv) {
  const bool all = argc < 2;
  int failures = 0;
  if (all || std::strcmp(argv[1], "kaven") == 0) failures += validation::kavenValidation();
  if (all || std::strcmp(argv[1], "tide") == 0) failures += validation::tideValidation();
  if (failures > 0) std::printf("%d checks FAILED\n", failures);
  return failures > 0 ? 1 : 0;
}
