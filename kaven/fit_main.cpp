// kaven fit: least squares of the deck's free values against observed heads. A program of its
// own, run by `kaven fit` (main.cpp) from the same folder with the same arguments: it alone
// links the solver stack, with the shared C++ runtime that Ceres and glog bring.
#include <cstdio>
#include <new>

#include "format/io_error.h"
#include "format/record_writer.h"
#include "kaven/fit/fit.h"
#include "kaven/fit/fit_command.h"

int main(int argc, char** argv) {
  rec::setProgramName("kaven");
  rec::removeTemporariesOnSignals();
  kaven::quietSolverLogging();  // --verbose turns the solver's progress on
  // argv[0] is "fit" when kaven runs this program, else its own path: the command line skips it.
  try {
    return kaven::runFitCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    // The forward runs hold their columns within a budget, but the rows, the solver's Jacobian
    // and the outputs grow with the observations: a record too large for the memory allowed
    // ends here, its outputs (temporaries until the end) removed, old files kept.
    rec::discardOutputs();
    std::fputs("kaven: out of memory while fitting\n", stderr);
    return 1;
  }
}
