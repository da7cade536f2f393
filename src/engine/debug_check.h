#pragma once
// Checks of invariants the code relies on. Debug and sanitizer builds define
// ORV_DEBUG_CHECKS, and there a broken invariant stops the process at once
// with the condition and its place on stderr, where a test or a fuzzer sees
// it. Release builds pay nothing for ORV_DEBUG_ASSERT; for ORV_CHECKED they
// test the condition and the caller takes the safe answer:
//
//   ORV_DEBUG_ASSERT(ball.number == i, "ball i has number i");  // hot loop
//   if (!ORV_CHECKED(IsMainThread(), "the queue drains on the main thread")) return 0;

#ifndef ORV_DEBUG_CHECKS
#define ORV_DEBUG_CHECKS 0
#endif

namespace engine::detail {

[[noreturn]] void InvariantBroken(const char* condition, const char* invariant, const char* file, int line) noexcept;

}  // namespace engine::detail

#if ORV_DEBUG_CHECKS
#define ORV_DEBUG_ASSERT(condition, invariant) \
  ((condition) ? (void)0 : ::engine::detail::InvariantBroken(#condition, invariant, __FILE__, __LINE__))
#define ORV_CHECKED(condition, invariant) \
  ((condition) ? true : (::engine::detail::InvariantBroken(#condition, invariant, __FILE__, __LINE__), false))
#else
#define ORV_DEBUG_ASSERT(condition, invariant) ((void)0)
#define ORV_CHECKED(condition, invariant) static_cast<bool>(condition)
#endif
