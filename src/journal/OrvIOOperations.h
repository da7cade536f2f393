#pragma once

#include <cstdint>

// A journalled folder operation. Values are stored in the journal as numbers;
// a value outside this list is kept as it is and never replayed.
enum class OrvIOOperations : std::int32_t {
  NONE = 0,
  MOVEFROM = 1,  // move the folder SrcDir into TargetDir
  REMOVE = 2,    // empty the folder TargetDir
};
