// --earth and --love: a name and a list of decimal numbers, read with std::from_chars.
#include "tidegen/options/earth_options.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "cmdline/usage.h"

namespace tidegen {

namespace {

constexpr std::string_view LOVE_NUMBERS_EXPECTED =
    "h2,k2,l2 or h2,k2,l2,h3,k3,l3: three or six decimal numbers parted by commas";

}  // namespace

std::string checkEarth(std::string_view text, EarthModel& earth) {
  if (cmdline::equalsIgnoringCase(text, "rigid")) {
    earth = EarthModel::Rigid;
    return {};
  }
  if (cmdline::equalsIgnoringCase(text, "elastic")) {
    earth = EarthModel::Elastic;
    return {};
  }
  return cmdline::valueFault(text, "is not an earth model", "rigid or elastic");
}

std::string checkLoveNumbers(std::string_view text, LoveNumbers& love) {
  double numbers[6] = {};
  std::size_t count = 0;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    // At the last item `comma` is npos and substr takes all that remains. An empty item, as in
    // "1,,3" or after a trailing comma, is refused below.
    std::string_view item = rest.substr(0, comma);
    // Tested before the item is stored, so a seventh number never reaches numbers[6].
    if (count == 6)
      return cmdline::valueFault(text, "has more than six numbers", LOVE_NUMBERS_EXPECTED);
    if (!item.empty() && item.front() == '+') item.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (item.empty() || ec != std::errc{} || end != item.data() + item.size() ||
        !std::isfinite(v)) {
      return cmdline::valueFault(text, "is not a list of decimal numbers", LOVE_NUMBERS_EXPECTED);
    }
    numbers[count++] = v;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (count != 3 && count != 6) {
    const std::string problem =
        "has " + std::to_string(count) + (count == 1 ? " number" : " numbers");
    return cmdline::valueFault(text, problem, LOVE_NUMBERS_EXPECTED);
  }
  // Numbers come in threes: the first three go to index 0 of h, k and l, the next three to index
  // 1. With only three given, index 1 keeps what `love` already held. Nothing is stored until the
  // whole list has passed.
  for (std::size_t degree = 0; degree < count / 3; ++degree) {
    love.h[degree] = numbers[3 * degree];
    love.k[degree] = numbers[3 * degree + 1];
    love.l[degree] = numbers[3 * degree + 2];
  }
  return {};
}

std::string earthOptionsOf(const bool& earthGiven, const std::string& earth, const bool& loveGiven,
                           const std::string& love, RunRequest& request) {
  // Set first, so that a request with neither option is rigid.
  request.earth = EarthModel::Rigid;
  if (earthGiven) {
    std::string why = checkEarth(earth, request.earth);
    if (!why.empty()) return "--earth: " + why;
  }
  if (!loveGiven) return {};
  std::string why = checkLoveNumbers(love, request.love);
  if (!why.empty()) return "--love: " + why;
  // Love numbers imply the elastic earth, so --love alone is enough to select it. Only an explicit
  // rigid contradicts them, which is why `earthGiven` is tested: without it the default set above
  // would refuse every --love given alone.
  if (earthGiven && request.earth == EarthModel::Rigid) {
    return "--love: given with --earth rigid; expected --earth elastic, or no --love";
  }
  request.earth = EarthModel::Elastic;
  return {};
}

}  // namespace tidegen
