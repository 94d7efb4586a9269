// Input deck: reads the whole deck from file 15, writes the banner box and the input summary
// into file 16, checks the values and holds them as the input model. Called by the run driver.
#pragma once

#include <cstdint>

#include "format/record_reader.h"
#include "format/record_writer.h"

namespace kaven {

inline constexpr int MAX_STRESS_STEPS = 1000;

// The Stehfest inversion works with at least 2 terms (NH = NS/2 >= 1) and its weight table
// holds 20.
inline constexpr int MIN_DECK_STEHFEST_TERMS = 2;
inline constexpr int MAX_DECK_STEHFEST_TERMS = 20;

// readInputDeck's result: the deck passed every check, or its message is in the results file.
inline constexpr int DECK_ACCEPTED = 0;
inline constexpr int DECK_REJECTED = 1;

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

// Writes the banner box, reads every deck line into the model, then writes the titles and the
// input summary and checks the values. Returns DECK_ACCEPTED, or DECK_REJECTED once the
// message (a check's "PROGRAM STOPPED" or the error-line report) is in the results file; the
// caller then closes the results file and ends the run. A deck line with too few values ends
// the program here with the end-of-data report (24) and a line naming the deck line; a short
// input file or a failing read ends it in the reader.
int readInputDeck(rec::InputUnit& input, rec::OutputUnit& results, InputModel& model);

}  // namespace kaven
