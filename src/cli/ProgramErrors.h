#pragma once
// The two kinds of failure a program reports to its user. Both exit with
// kBadInputExitCode; only a usage error points to --help.

#include <stdexcept>

namespace orv::cli {

// Every usage error and every input the program cannot use.
inline constexpr int kBadInputExitCode = 2;
// The program was called well but could not finish (a write failed).
inline constexpr int kFailureExitCode = 1;

// A mistake in how the program was called that the parser cannot see: a
// value of the wrong form, options that do not go together.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input that cannot be used: a missing file, a malformed manifest.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orv::cli
