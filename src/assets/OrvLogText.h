#pragma once
// How values print inside the asset module's log lines.

#include <string_view>

#include "engine/object.h"

namespace orv {

inline std::string_view BoolText(bool value) { return value ? "True" : "False"; }
// A type's full name; empty for an absent type.
inline std::string_view TypeText(const engine::TypeInfo* type) { return type ? type->full_name : std::string_view(); }

}  // namespace orv
