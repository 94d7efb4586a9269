// A value that the package refuses before or after a computation, with the refusal's text on one
// line; raised in Python as ValueError. Thrown by the package's computations, caught by callCore.
#pragma once

#include <string>

namespace groundwater_tools {

struct Refusal {
  std::string text;
};

}  // namespace groundwater_tools
