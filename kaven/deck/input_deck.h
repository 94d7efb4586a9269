// Input deck: reads the whole deck from file 15, writes the banner box and the input summary
// into file 16, checks the values and holds them as the input model, which the rest of the run
// only reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "format/record_reader.h"
#include "format/record_writer.h"
#include "kaven/model/model.h"

namespace kaven {

// readInputDeck's result: the deck passed every check, or its message is in the results file.
inline constexpr int DECK_ACCEPTED = 0;
inline constexpr int DECK_REJECTED = 1;

// The longest deck line read. Only its first 80 columns count, but decks whose titles were pasted
// whole or whose lines trail megabytes of blanks run as any other, so the bound is far above
// the text tables' 65536: a size that no deck written as text reaches, met in a fraction of a
// second by a file that is none (/dev/zero), whose first line never ends.
inline constexpr std::size_t MAX_DECK_LINE = std::size_t{16} * 1024 * 1024;

// Writes the banner box, reads every deck line into the model, then writes the titles and the
// input summary and checks the values. Returns DECK_ACCEPTED, or DECK_REJECTED once the
// message (a check's "PROGRAM STOPPED" or the error-line report) is in the results file; the
// caller then closes the results file and ends the run. A deck line with too few values ends
// the program here with the end-of-data report (24) and a line naming the deck line; a short
// input file or a failing read ends it in the reader.
// Standard error is warned, and nothing changed, of a line that holds more numbers than it
// supplies (a decimal comma; the stress lines once) and of a time column that strays from the
// grid TINIT + (k-1) DELT by more than DELT/1000 (once, at the first such step).
int readInputDeck(rec::InputUnit& input, rec::OutputUnit& results, InputModel& model);

// The checks of the input summary over a model that no deck line holds (one whose values the
// Python package set): the titles and the summary into `summary` (a text buffer), the stress
// lines left out. Returns DECK_ACCEPTED, or DECK_REJECTED with the message for rejectionText().
int checkInputModel(rec::OutputUnit& summary, const InputModel& model);

// The numbers at the start of a deck line, up to its first word, its slash or its end, counted
// as the free-form reader would split them (blanks, tabs and commas between). A line with more
// than it supplies gets a warning on standard error.
int leadingNumbers(std::string_view line);

// After DECK_REJECTED, on the thread that read or checked the deck: the message's text on one line,
// its records joined by a blank and every run of blanks as one ("STREAM LENGTH (XSTREAM) IS LESS
// THAN OR EQUAL TO ZERO. PROGRAM STOPPED.").
std::string rejectionText();

}  // namespace kaven
