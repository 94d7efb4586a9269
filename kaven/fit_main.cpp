// kaven fit: least squares of the deck's free values against observed heads. A program of its
// own, run by `kaven fit` (main.cpp) from the same folder with the same arguments: it alone
// links the solver stack, with the shared C++ runtime that Ceres and glog bring.
#include "format/io_error.h"
#include "format/record_writer.h"
#include "kaven/fit/fit.h"
#include "kaven/fit/fit_command.h"

int main(int argc, char** argv) {
  rec::setProgramName("kaven");
  rec::removeTemporariesOnSignals();
  kaven::quietSolverLogging();  // --verbose turns the solver's progress on
  // argv[0] is "fit" when kaven runs this program, else its own path: the command line skips it.
  return kaven::runFitCommand(argc, argv);
}
