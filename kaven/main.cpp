// kaven: stream-aquifer interaction at an observation well, from a deck of stage and recharge.
// The program's entry point; the run itself is the driver's.
#include "format/io_error.h"
#include "format/record_reader.h"
#include "kaven/run_driver.h"

int main() {
  rec::setProgramName("kaven");
  return kaven::runKaven();
}
