#pragma once
#include <optional>

#include "base/OrvLogLevels.h"

// Descriptive per-class mark of the enabled log levels. A class carries it as
//   static constexpr OrvLog kOrvLog{};
// The switches of OrvLogHelper alone decide whether a line is written.
struct OrvLog {
  OrvLogLevels LogLevels = OrvLogLevels::All;
  constexpr OrvLog() = default;
  constexpr explicit OrvLog(OrvLogLevels enabledLevels) : LogLevels(enabledLevels) {}
};

// The mark of T itself (bases are not searched), or none.
template <class T>
std::optional<OrvLogLevels> GetOrvLogLevels() {
  if constexpr (requires { T::kOrvLog; }) {
    return T::kOrvLog.LogLevels;
  } else {
    return std::nullopt;
  }
}
