// A call into the programs' cores from Python: the interpreter's lock released while the core
// computes (a long one interrupted by Ctrl-C), the record library's end of a run turned into the
// Python exception of its report, the warnings it would have written to standard error handed to
// Python's warnings. Included by the package's modules.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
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

// What a core call left behind: how it ended, and the warnings of the thread it ran on.
struct CoreOutcome {
  bool ended = false;
  rec::ProgramEnd end;
  bool refused = false;
  Refusal refusal;
  std::exception_ptr failure;  // anything else it threw (out of memory, say)
  std::vector<std::string> warnings;
};

// Runs `compute` on this thread and catches what it throws; takes this thread's warnings.
template <class Compute>
CoreOutcome runCaught(Compute&& compute) {
  CoreOutcome outcome;
  try {
    std::forward<Compute>(compute)();
  } catch (rec::ProgramEnd& e) {
    outcome.ended = true;
    outcome.end = std::move(e);
  } catch (Refusal& r) {
    outcome.refused = true;
    outcome.refusal = std::move(r);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  outcome.warnings = rec::takeWarnings();
  return outcome;
}

// With the interpreter's lock: the warnings as warnings, then the end as its exception.
inline void raiseOutcome(CoreOutcome& outcome) {
  passWarnings(std::move(outcome.warnings));
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  if (outcome.ended) raiseReport(outcome.end);
  if (outcome.refused) throw pybind11::value_error(outcome.refusal.text);
}

// Runs `compute` (which must not touch Python objects) without the interpreter's lock, then
// raises what it reported: a thrown end of the run as its exception, a Refusal as ValueError,
// the warnings as warnings.
template <class Compute>
void callCore(Compute&& compute) {
  CoreOutcome outcome;
  {
    const pybind11::gil_scoped_release release;
    outcome = runCaught(std::forward<Compute>(compute));
  }
  raiseOutcome(outcome);
}

// How often a long call on the main thread takes the interpreter's lock back to let Python look
// at its signals (Ctrl-C): a pending KeyboardInterrupt is raised this long after it came, at most,
// plus the time the core takes to finish the block it is in.
inline constexpr std::chrono::milliseconds SIGNAL_LOOK_INTERVAL{50};

inline bool onMainThread() {
  static const unsigned long mainThread = pybind11::module_::import("threading")
                                              .attr("main_thread")()
                                              .attr("ident")
                                              .cast<unsigned long>();
  return PyThread_get_thread_ident() == mainThread;
}

// A core call that can be interrupted: `compute(stop)` must look at `stop` between its blocks
// and return early once it is true. A `long` call made on the interpreter's main thread runs on
// a thread of its own while this one waits, taking the lock back every SIGNAL_LOOK_INTERVAL to
// run Python's signal handlers; when one raises (KeyboardInterrupt), the stop flag is set, the
// core is waited for, and that exception is raised, nothing of the call's results kept. Short
// calls and calls from other threads (whose signals Python handles on the main thread only) run
// as callCore runs them, not interruptible.
template <class Compute>
void callInterruptible(bool isLong, Compute&& compute) {
  std::atomic<bool> stop{false};
  const auto run = [&] { compute(static_cast<const std::atomic<bool>*>(&stop)); };
  if (!isLong || !onMainThread()) {
    callCore(run);
    return;
  }
  CoreOutcome outcome;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  {
    const pybind11::gil_scoped_release release;
    std::thread worker;
    try {
      worker = std::thread([&] {
        CoreOutcome o = runCaught(run);
        const std::lock_guard<std::mutex> lock(mutex);
        outcome = std::move(o);
        done = true;
        finished.notify_one();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the call runs here, not interruptible.
      outcome = runCaught(run);
      done = true;
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, SIGNAL_LOOK_INTERVAL, [&] { return done; })) {
      if (type != nullptr) continue;  // stopped: waiting for the core to leave its block
      lock.unlock();
      {
        const pybind11::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
          PyErr_Fetch(&type, &value, &traceback);
          stop.store(true, std::memory_order_relaxed);
        }
      }
      lock.lock();
    }
    lock.unlock();
    if (worker.joinable()) worker.join();
  }
  if (type != nullptr) {
    PyErr_Restore(type, value, traceback);
    throw pybind11::error_already_set();
  }
  raiseOutcome(outcome);
}

}  // namespace groundwater_tools
