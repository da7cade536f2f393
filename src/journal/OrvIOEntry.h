#pragma once

#include <string>

#include "journal/OrvIOOperations.h"

// One journalled operation; TargetDir is also its key in the journal.
struct OrvIOEntry {
  std::string TargetDir;
  std::string SrcDir;  // for REMOVE the callers pass the target folder again
  OrvIOOperations Op = OrvIOOperations::NONE;

  bool operator==(const OrvIOEntry&) const = default;
};
