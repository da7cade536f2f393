#pragma once
// Debug checks that every binding call and every C++ -> Lua call leaves the
// Lua stack as it promised. On wherever the invariant checks are
// (engine/debug_check.h: debug and sanitizer builds) and without NDEBUG.

#include <exception>

#include "binding/lua.h"
#include "engine/debug_check.h"

#if !defined(NDEBUG) || ORV_DEBUG_CHECKS
#define ORV_BINDING_CHECK_STACK 1
#else
#define ORV_BINDING_CHECK_STACK 0
#endif

namespace binding::detail {

[[noreturn]] void StackUnbalanced(const char* where, int expected, int actual);

// Trivially destructible on purpose: it lives in frames that a Lua error may
// leave by longjmp, so it checks only when told to.
struct StackCheck {
  explicit StackCheck(lua_State* state) : L(state), top(lua_gettop(state)) {}
  void Expect(int delta, const char* where) const {
#if ORV_BINDING_CHECK_STACK
    if (lua_gettop(L) != top + delta) StackUnbalanced(where, top + delta, lua_gettop(L));
#else
    (void)delta;
    (void)where;
#endif
  }
  lua_State* L;
  int top;
};

// Scoped form for C++-initiated code, which no longjmp passes through. Skips
// the check while an exception unwinds it (the thrower restores the stack).
#if ORV_BINDING_CHECK_STACK
class StackGuard {
 public:
  StackGuard(lua_State* state, const char* where, int delta = 0)
      : check_(state), where_(where), delta_(delta), exceptions_(std::uncaught_exceptions()) {}
  ~StackGuard() {
    if (std::uncaught_exceptions() == exceptions_) check_.Expect(delta_, where_);
  }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  StackCheck check_;
  const char* where_;
  int delta_;
  int exceptions_;
};
#else
class StackGuard {
 public:
  StackGuard(lua_State*, const char*, int = 0) {}
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
};
#endif

}  // namespace binding::detail
