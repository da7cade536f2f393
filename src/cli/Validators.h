#pragma once
// Checks of option values whose messages read as people write ranges
// ("must be between 1 and 1000"); they see the text before it is converted,
// so "abc" for a number gets the same kind of message.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace orv::cli {

// A number (fractions allowed) from lowest to highest.
CLI::Validator NumberBetween(double lowest, double highest);
// A whole number from lowest to highest.
CLI::Validator WholeNumberBetween(long long lowest, long long highest);
// A whole number of at least lowest.
CLI::Validator WholeNumberAtLeast(long long lowest);
// One of the given words.
CLI::Validator OneOf(std::vector<std::string> words);

}  // namespace orv::cli
