// Earth options: the values of --earth (rigid or elastic) and --love (the Love and Shida numbers
// of degrees 2 and 3). Each check returns an empty text and stores the value, or says what the
// text is and what is expected. Called by the command line.
#pragma once

#include <string>
#include <string_view>

#include "tidegen/elastic_earth.h"
#include "tidegen/run_request.h"

namespace CLI {
class App;
}

namespace tidegen {

// "rigid" or "elastic", in any case.
std::string checkEarth(std::string_view text, EarthModel& earth);

// h2,k2,l2 or h2,k2,l2,h3,k3,l3: decimal numbers parted by commas. With three, degree 3 keeps
// the numbers `love` holds on entry.
std::string checkLoveNumbers(std::string_view text, LoveNumbers& love);

// Registers --earth and --love on the command line, their texts kept in `earth` and `love`.
void addEarthOptions(CLI::App& app, std::string& earth, std::string& love);

// The earth of the request from the parsed options: false with `message` set when they do not
// agree (--love with --earth rigid). --love alone means the elastic earth.
bool earthOptionsOf(const CLI::App& app, const std::string& earth, const std::string& love,
                    RunRequest& request, std::string& message);

}  // namespace tidegen
