// A call into the programs' cores from Python: the interpreter's lock released while the core
// computes, the record library's end of a run turned into the Python exception of its report,
// the warnings it would have written to standard error handed to Python's warnings. Included by
// the package's modules.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/io_error.h"
#include "python/refusal.h"

namespace groundwater_tools {

// The programs' lines start with their name ("kaven: warning: ..."); Python names the module.
inline std::string withoutProgramName(std::string_view line) {
  for (const std::string_view prefix : {"kaven: ", "tidegen: "}) {
    if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
  }
  return std::string(line);
}

// Raises the Python exception of a report: FileNotFoundError (29), PermissionError (9),
// ValueError for a deck that runs out or cannot be decoded (24, 59, 64), OSError for every
// other failure to open, read or write. Its text is the report's, its `report` the report
// number and `report_file` the file the report names (`filename` is left unset: it would turn
// the text into "[Errno ...] ...").
[[noreturn]] inline void raiseReport(const rec::ProgramEnd& end) {
  PyObject* type = PyExc_OSError;
  switch (end.status) {
    case rec::ERR_FILE_NOT_FOUND:
      type = PyExc_FileNotFoundError;
      break;
    case rec::ERR_PERMISSION:
      type = PyExc_PermissionError;
      break;
    case rec::ERR_END_OF_FILE:
    case rec::ERR_LIST_SYNTAX:
    case rec::ERR_CONVERSION:
      type = PyExc_ValueError;
      break;
    default:
      break;
  }
  std::string text;
  std::string_view rest = end.text;
  // The lines after the error line each carry the program's name.
  for (std::size_t at = rest.find("; "); !rest.empty(); at = rest.find("; ")) {
    if (!text.empty()) text += "; ";
    text += withoutProgramName(rest.substr(0, at));
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 2);
  }
  pybind11::object error = pybind11::reinterpret_borrow<pybind11::object>(type)(text);
  error.attr("report") = end.status;
  error.attr("report_file") = end.fileName.empty() ? pybind11::object(pybind11::none())
                                                   : pybind11::object(pybind11::str(end.fileName));
  PyErr_SetObject(type, error.ptr());
  throw pybind11::error_already_set();
}

// Hands the calling thread's warnings to Python's warnings (RuntimeWarning), in their order.
inline void passWarnings(std::vector<std::string> warnings) {
  for (const std::string& line : warnings) {
    std::string text = withoutProgramName(line);
    if (text.starts_with("warning: ")) text.erase(0, 9);
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) {
      throw pybind11::error_already_set();
    }
  }
}

// Runs `compute` (which must not touch Python objects) without the interpreter's lock, then
// raises what it reported: a thrown end of the run as its exception, a Refusal as ValueError,
// the warnings as warnings.
template <class Compute>
void callCore(Compute&& compute) {
  bool ended = false;
  rec::ProgramEnd end;
  bool refused = false;
  Refusal refusal;
  std::vector<std::string> warnings;
  {
    const pybind11::gil_scoped_release release;
    try {
      std::forward<Compute>(compute)();
    } catch (rec::ProgramEnd& e) {
      ended = true;
      end = std::move(e);
    } catch (Refusal& r) {
      refused = true;
      refusal = std::move(r);
    }
    warnings = rec::takeWarnings();
  }
  passWarnings(std::move(warnings));
  if (ended) raiseReport(end);
  if (refused) throw pybind11::value_error(refusal.text);
}

}  // namespace groundwater_tools
