/*
 * Builds CLI11 validators that test an option's raw text and leave it unchanged. Each returns an
 * empty string to accept, or a message starting with "must", which Program::Describe looks for
 * when it joins option name and message. The limits and texts are captured by value, because a
 * validator outlives the call that made it.
 */
#include "cli/Validators.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace orv::cli {
namespace {

// Numbers as people write them: 1000, 0.5, never 1e+03 or 300 digits.
std::string Plain(double value) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::to_string(value);
}

// True only if the entire text is one number that fits a long long: "12x" stops before the end,
// "1.5" stops at the dot, and a number too large gives an error code.
bool ParseWhole(const std::string& text, long long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string WholeCheck(const std::string& text, long long lowest, long long highest, const std::string& range) {
  long long value = 0;
  if (!ParseWhole(text, value) || value < lowest || value > highest) return "must be " + range + ", not " + text;
  return {};
}

}  // namespace

CLI::Validator NumberBetween(double lowest, double highest) {
  const std::string range = "between " + Plain(lowest) + " and " + Plain(highest);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // strtod accepts "nan" and "inf", and nan would slip past both range comparisons, so
        // isfinite is tested as well. The end pointer refuses text such as "5fps", where reading
        // stops after the 5.
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < lowest ||
            value > highest)
          return "must be " + range + ", not " + text;
        return {};
      },
      Plain(lowest) + " to " + Plain(highest));
}

CLI::Validator WholeNumberBetween(long long lowest, long long highest) {
  const std::string range = "a whole number between " + std::to_string(lowest) + " and " + std::to_string(highest);
  return CLI::Validator([=](std::string& text) { return WholeCheck(text, lowest, highest, range); },
                        std::to_string(lowest) + " to " + std::to_string(highest));
}

CLI::Validator WholeNumberAtLeast(long long lowest) {
  const std::string range = "a whole number of " + std::to_string(lowest) + " or more";
  return CLI::Validator(
      [=](std::string& text) { return WholeCheck(text, lowest, std::numeric_limits<long long>::max(), range); },
      std::to_string(lowest) + " or more");
}

CLI::Validator OneOf(std::vector<std::string> words) {
  std::string list;
  for (const auto& word : words) list += (list.empty() ? "" : ", ") + word;
  return CLI::Validator(
      [words, list](std::string& text) -> std::string {
        for (const auto& word : words)
          if (text == word) return {};
        return "must be one of " + list + ", not " + text;
      },
      list);
}

}  // namespace orv::cli
