/*
 * Reports a broken invariant on stderr and ends the process, flushing first because abort need not
 * write out buffered output.
 */
#include "engine/debug_check.h"

#include <cstdio>
#include <cstdlib>

namespace engine::detail {

void InvariantBroken(const char* condition, const char* invariant, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: invariant broken: %s (%s)\n", file, line, invariant, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine::detail
