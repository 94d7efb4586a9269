// Input deck: reads the whole deck from file 15, writes the banner box and the input summary
// into file 16, checks the values and holds them as the input model for the rest of the run.
#pragma once

#include <cstdint>

#include "format/record_reader.h"
#include "format/record_writer.h"

namespace kaven {

inline constexpr int MAX_STRESS_STEPS = 1000;

// The input variables under the names the reports print. The stress tables are indexed from 1
// (entry 0 is unused), as the deck numbers its stress lines.
struct InputModel {
  char TITLE1[70];
  char TITLE2[70];
  std::int32_t ISTRESS = 0, IPRINT = 0;
  double DELT = 0.0;
  std::int32_t IXL = 0, IAQ = 0, IXA = 0;
  double XZERO = 0.0, XLL = 0.0, XAA = 0.0, XSTREAM = 0.0;
  double AK = 0.0, AS = 0.0, AB = 0.0;
  double AKT = 0.0, AST = 0.0, ABT = 0.0, ASYT = 0.0;
  double X = 0.0, HINIT = 0.0, TINIT = 0.0;
  std::int32_t NS = 0, NT = 0;
  double TIME[MAX_STRESS_STEPS + 1];
  double STAGE[MAX_STRESS_STEPS + 1];
  double RECH[MAX_STRESS_STEPS + 1];
};

// Reads, echoes and checks the deck. Returns only when every check passed; a rejected deck
// ends the program after its message in the results file.
void readInputDeck(rec::InputUnit& input, rec::OutputUnit& results, InputModel& model);

}  // namespace kaven
