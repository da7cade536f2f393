#pragma once
// How values print inside the asset module's log lines, and logging that
// builds a line only when its severity is switched on.

#include <string_view>

#include "base/OrvLogHelper.h"
#include "engine/object.h"

namespace orv {

inline std::string_view BoolText(bool value) { return value ? "True" : "False"; }
// A type's full name; empty for an absent type.
inline std::string_view TypeText(const engine::TypeInfo* type) { return type ? type->full_name : std::string_view(); }

// line() is called only when the switch of that severity is on.
template <class Line>
void LogInfo(const IOrvLogger& logger, Line&& line) {
  if (OrvLogHelper::s_EnableLog.load(std::memory_order_relaxed)) OrvLogHelper::Log(logger, line());
}
template <class Line>
void LogWarning(const IOrvLogger& logger, Line&& line) {
  if (OrvLogHelper::s_EnableLogWarning.load(std::memory_order_relaxed)) OrvLogHelper::LogWarning(logger, line());
}
template <class Line>
void LogError(const IOrvLogger& logger, Line&& line) {
  if (OrvLogHelper::s_EnableLogError.load(std::memory_order_relaxed)) OrvLogHelper::LogError(logger, line());
}

}  // namespace orv
