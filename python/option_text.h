// A Python value as the programs' option checks read it, so that a keyword is refused with the
// text its option is refused with. Included by the package's modules.
#pragma once

#include <pybind11/pybind11.h>

#include <charconv>
#include <string>

namespace groundwater_tools {

// A text as it stands, a whole number as its digits (any size: the check says it is out of
// range), any other number as the shortest text that reads back to the same double, so that
// 36.25 here is --lat 36.25 there. A bool is not taken for a number.
inline std::string textOf(const pybind11::handle& value) {
  if (pybind11::isinstance<pybind11::str>(value)) return value.cast<std::string>();
  if (pybind11::isinstance<pybind11::bool_>(value)) {
    throw pybind11::type_error("expected a number, not a bool");
  }
  if (pybind11::isinstance<pybind11::int_>(value)) return pybind11::str(value).cast<std::string>();
  const double v = value.cast<double>();
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

}  // namespace groundwater_tools
