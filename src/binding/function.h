#pragma once
// Bound C++ callables as Lua sees them: a Function is one C++ callable, an
// OverloadSet all callables bound under one name, an Accessor the getter and
// setter of a field or property. The C closures that Lua calls (Call*, Index,
// NewIndex) dispatch to them; see call_safety.h for how they raise errors.

#include <memory>
#include <string>
#include <vector>

#include "binding/class_info.h"
#include "binding/lua.h"

namespace binding::detail {

// Where a bound callable sits, for error messages.
enum class SiteKind { Method, Static, Constructor, Getter, Setter, IndexGet, IndexSet, Call };

struct Site {
  std::string name;       // "Reset"
  std::string qualified;  // "Number2D.Reset"
  SiteKind kind = SiteKind::Static;
};

class Function {
 public:
  virtual ~Function() = default;

  // Number of Lua arguments after self (max -1: any number).
  int min_args = 0;
  int max_args = 0;

  // "(number, number)", for overload errors.
  virtual std::string Signature(const ClassRegistry& classes) const = 0;
  // "number", or "" for none: what a call gives back, for listings.
  virtual std::string ResultName(const ClassRegistry& classes) const = 0;

  // Type test used to pick among overloads; converts nothing.
  virtual bool Matches(lua_State* L, int base, int nargs) const = 0;
  // C++ phase and push phase of one call. `self` is the receiver's box for
  // methods and accessors. Returns the number of results pushed, or an error
  // code for RaiseParkedError. Never throws, never raises while C++ objects
  // are alive.
  virtual int Invoke(lua_State* L, ObjectBox* self, int base, int nargs, const Site& site) const noexcept = 0;
};

struct OverloadSet {
  Site site;
  const ClassInfo* self_class = nullptr;  // for methods
  std::vector<std::unique_ptr<Function>> functions;

  void Add(std::unique_ptr<Function> function);
  // Resolves and runs one call whose Lua arguments start at `base`.
  int Dispatch(lua_State* L, ObjectBox* self, int base) const noexcept;
};

struct Accessor {
  const ClassInfo* owner = nullptr;  // null for static accessors
  Site get_site;
  Site set_site;
  std::unique_ptr<Function> get;
  std::unique_ptr<Function> set;  // null: read-only
};

// C closures; upvalue 1 is a light userdata pointing at the set or accessor.
int CallMethod(lua_State* L);        // self at 1
int CallStatic(lua_State* L);        // arguments from 1
int CallConstructor(lua_State* L);   // __call: class table at 1
int CallOperator(lua_State* L);      // __call on an instance: self at 1
int InstanceIndex(lua_State* L);     // __index; upvalue 1: the member table
int InstanceNewIndex(lua_State* L);  // __newindex; upvalue 1: the member table
int StaticIndex(lua_State* L);       // class table __index; upvalues: static accessors, member table
int StaticNewIndex(lua_State* L);    // class table __newindex; upvalue 1: static accessors
int CollectBox(lua_State* L);        // __gc
int BoxToString(lua_State* L);       // __tostring
int BoxEquals(lua_State* L);         // __eq
int ListLength(lua_State* L);        // __len for classes with an indexer; upvalue 1: Count accessor

// C++ phase helpers shared by the templates.
int BadSelf(lua_State* L, int index, const ClassInfo* expected, const Site& site) noexcept;
int DestroyedObject(lua_State* L, const ObjectBox& box, const Site& site) noexcept;
// "no value", "nil", "number", or the class name of one of our boxes.
std::string DescribeArgument(lua_State* L, int index);
// Validates self for methods and accessors: a box of the class (or a derived
// one), not destroyed. Returns 0 or an error code.
int CheckSelfSlow(lua_State* L, ObjectBox* box, const ClassInfo* cls, const Site& site) noexcept;
inline int CheckSelf(lua_State* L, ObjectBox* box, const ClassInfo* cls, const Site& site) noexcept {
  if (box && box->cls == cls && (box->engine == nullptr || !box->engine->IsDestroyed())) return 0;
  return CheckSelfSlow(L, box, cls, site);
}

}  // namespace binding::detail
