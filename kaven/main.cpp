// kaven: stream-aquifer interaction at an observation well, from a deck of stage and recharge.
// The program's entry point: with arguments the options mode, else the file-name dialog, then
// the run of the deck it opened. `kaven fit` is a program of its own (fit_main.cpp) that this
// one runs: only a fit maps the solver stack (Ceres, its sparse and dense algebra, the FFT) and
// the shared C++ runtime it brings, so that every other run starts without them and each process
// holds one C++ runtime.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "cmdline/usage.h"
#include "format/io_error.h"
#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/run/command_line.h"
#include "kaven/run/file_dialog.h"
#include "kaven/run/run_driver.h"

namespace {

// The fit program's name: it lies in the folder of this program's own file, as installed and
// in the build tree.
constexpr std::string_view FIT_PROGRAM = "kaven-fit";
// A fit program that cannot be started ends `kaven fit` as a rejected deck does.
constexpr int FIT_PROGRAM_MISSING = 1;

// Replaces this process by the fit program, given the same arguments (argv[0] "fit", as the fit's
// command line expects it). Returns only when the fit program cannot be run, after its one line.
int runFitProgram(char** fitArgv) {
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  std::string path(FIT_PROGRAM);
  if (length > 0) {
    path.assign(self.data(), static_cast<std::size_t>(length));
    path.erase(path.find_last_of('/') + 1);
    path += FIT_PROGRAM;
    execv(path.c_str(), fitArgv);
  }
  const int error = errno;  // readlink's or execv's
  std::fprintf(stderr, "kaven fit: the fit program %s cannot be run: %s\n", path.c_str(),
               std::strerror(error));
  return FIT_PROGRAM_MISSING;
}

}  // namespace

int main(int argc, char** argv) {
  // `kaven fit ...` (a deck named fit is given as ./fit): before anything else, so that the fit
  // program starts with this process's signal mask and handlers as they came.
  if (argc > 1 && std::string_view(argv[1]) == "fit") return runFitProgram(argv + 1);
  rec::setProgramName("kaven");
  rec::removeTemporariesOnSignals();
  try {
    if (argc > 1) return kaven::runCommandLine(argc, argv);
    // The run-wide state: alive for the whole run, never freed.
    static rec::InputUnit inputFile;
    static rec::OutputUnit resultsFile;
    static rec::OutputUnit plotFile;
    static kaven::RunState state;
    const int plotFlag = kaven::fileDialog(inputFile, resultsFile, plotFile);
    // A long run shares its superposition out over the machine's cores; a short one stays on
    // this thread.
    kaven::RunSettings settings;
    settings.jobs = cmdline::defaultJobs();
    return kaven::runDeck(inputFile, resultsFile, plotFile, plotFlag, state, settings);
  } catch (const std::bad_alloc&) {
    // The deck's stress rows and the superposition's columns grow with NT: a run that the memory
    // allowed cannot hold ends with one line and status 1, its outputs (temporaries until the
    // end) removed, the old files kept.
    rec::discardOutputs();
    std::fputs("kaven: out of memory while running the deck\n", stderr);
    return 1;
  }
}
