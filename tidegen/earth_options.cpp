// --earth and --love: a name and a list of decimal numbers, read with std::from_chars.
#include "tidegen/earth_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace tidegen {

namespace {

// Turns the texts of two command-line options into the earth model and Love numbers of a run
// request. Each text is parsed twice by the same check functions: during command-line parsing into
// a scratch value, just to accept or reject it, and afterwards by earthOptionsOf into the request.
// An empty string from a check means success; otherwise it is the complaint built by fault.
constexpr std::string_view LOVE_EXPECTED =
    "h2,k2,l2 or h2,k2,l2,h3,k3,l3: three or six decimal numbers parted by commas";

std::string fault(std::string_view text, std::string_view problem, std::string_view expected) {
  std::string message = "\"";
  message.append(text);
  message += "\" ";
  message.append(problem);
  message += "; expected ";
  message.append(expected);
  return message;
}

// Folds only A to Z in `text`, whatever the locale; `lowerWord` must already be lower case or
// nothing matches.
bool sameLetters(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerWord[i]) return false;
  }
  return true;
}

}  // namespace

std::string checkEarth(std::string_view text, EarthModel& earth) {
  if (sameLetters(text, "rigid")) {
    earth = EarthModel::Rigid;
    return {};
  }
  if (sameLetters(text, "elastic")) {
    earth = EarthModel::Elastic;
    return {};
  }
  return fault(text, "is not an earth model", "rigid or elastic");
}

// `love` is written only after the whole list has passed, so a rejected text leaves it as it was.
std::string checkLoveNumbers(std::string_view text, LoveNumbers& love) {
  double numbers[6] = {};
  std::size_t count = 0;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // Tested before the item is stored, so a seventh item never reaches past the end of `numbers`.
    if (count == 6) return fault(text, "has more than six numbers", LOVE_EXPECTED);
    // std::from_chars takes a minus sign but no leading plus, so the plus is dropped first.
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    double v = 0.0;
    // Parsing must use up the whole item: "0.6x" stops early and fails, as does the empty item
    // after the last comma of "1,2,3,". The finite test is needed because from_chars also reads
    // "inf" and "nan".
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (item.empty() || ec != std::errc{} || end != item.data() + item.size() ||
        !std::isfinite(v)) {
      return fault(text, "is not a list of decimal numbers", LOVE_EXPECTED);
    }
    numbers[count++] = v;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count != 3 && count != 6) {
    const std::string problem =
        "has " + std::to_string(count) + (count == 1 ? " number" : " numbers");
    return fault(text, problem, LOVE_EXPECTED);
  }
  // Index 0 is degree 2 and index 1 is degree 3: with six numbers the second pass takes numbers[3]
  // to numbers[5], with three there is no second pass.
  for (std::size_t degree = 0; degree < count / 3; ++degree) {
    love.h[degree] = numbers[3 * degree];
    love.k[degree] = numbers[3 * degree + 1];
    love.l[degree] = numbers[3 * degree + 2];
  }
  return {};
}

// CLI11 keeps references to `earth` and `love`, so both strings must outlive the parsing of `app`.
void addEarthOptions(CLI::App& app, std::string& earth, std::string& love) {
  app.add_option("--earth", earth,
                 "The earth the values are for. rigid (default): the potential's own gravity, "
                 "tilt and strains, as the dialog gives them; elastic: the body tide of an "
                 "elastic earth, the --love numbers applied degree by degree (gravity x1.16, "
                 "tilt x0.69, strains from h and l, dilatation as the areal strain). Neither "
                 "includes the diurnal resonance (about 2 % at K1) nor ocean loading (0.7-6 % "
                 "of M2 in gravity)")
      ->type_name("rigid|elastic")
      ->check(CLI::Validator(
          [](std::string& text) {
            EarthModel value = EarthModel::Rigid;
            return checkEarth(text, value);
          },
          ""));
  app.add_option("--love", love,
                 "Love and Shida numbers of the elastic earth (default the IERS 2010 nominal "
                 "0.6078,0.30190,0.0847,0.292,0.093,0.015); three set degree 2 only")
      ->type_name("h2,k2,l2[,h3,k3,l3]")
      ->check(CLI::Validator(
          [](std::string& text) {
            LoveNumbers value = NOMINAL_LOVE_NUMBERS;
            return checkLoveNumbers(text, value);
          },
          ""));
}

bool earthOptionsOf(const CLI::App& app, const std::string& earth, const std::string& love,
                    RunRequest& request, std::string& message) {
  request.earth = EarthModel::Rigid;
  // The result can be dropped because the option's validator has already accepted this text.
  if (app.count("--earth") != 0) (void)checkEarth(earth, request.earth);
  if (app.count("--love") == 0) return true;
  // Only an explicit rigid conflicts; the default rigid set above gives way to --love.
  if (app.count("--earth") != 0 && request.earth == EarthModel::Rigid) {
    message = "--love: given with --earth rigid; expected --earth elastic, or no --love";
    return false;
  }
  request.earth = EarthModel::Elastic;
  (void)checkLoveNumbers(love, request.love);
  return true;
}

}  // namespace tidegen
