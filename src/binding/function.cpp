/*
 * Carries calls and member accesses from Lua to bound C++ callables. The closures in the second
 * half take a set or accessor from an upvalue or member table, check self where there is one, and
 * go through Dispatch or RunAccessor to Function::Invoke. The int passed back is a count of pushed
 * results, or, when negative, an error code. Only the closures hand that code to RaiseParkedError,
 * after the helpers have returned and destroyed their strings, because a Lua error can leave by
 * longjmp and skip destructors.
 */
#include "binding/function.h"

#include <exception>
#include <memory>
#include <string>

#include "binding/call_safety.h"
#include "binding/callable.h"
#include "binding/lua_env.h"
#include "binding/lua_error.h"
#include "binding/stack_check.h"

namespace binding::detail {
namespace {

const char* Action(SiteKind kind) {
  switch (kind) {
    case SiteKind::Getter:
    case SiteKind::IndexGet: return "reading";
    case SiteKind::Setter:
    case SiteKind::IndexSet: return "writing";
    default: return "calling";
  }
}

// A null class or one not yet named reads as "object", so messages can be built for
// half-registered classes too.
std::string ClassLabel(const ClassInfo* cls) { return cls && cls->named ? cls->name : "object"; }

std::string DescribeArguments(lua_State* L, int base, int nargs) {
  std::string out = "(";
  for (int i = 0; i < nargs; ++i) {
    if (i) out += ", ";
    out += DescribeArgument(L, base + i);
  }
  return out + ")";
}

std::string DescribeOverloads(const OverloadSet& set, const ClassRegistry& classes) {
  std::string out;
  for (std::size_t i = 0; i < set.functions.size(); ++i) {
    // The last separator differs: three signatures read "A, B or C", since i + 1 equals 3 only at
    // the third.
    if (i) out += i + 1 == set.functions.size() ? " or " : ", ";
    out += set.functions[i]->Signature(classes);
  }
  return out;
}

int NoOverload(lua_State* L, const OverloadSet& set, int base, int nargs, bool by_count) noexcept {
  try {
    const ClassRegistry& classes = LuaEnv::From(L).Classes();
    std::string text = std::string(by_count ? "wrong number of arguments to '" : "bad arguments to '") + set.site.name +
                       "' (got " + DescribeArguments(L, base, nargs) + "; expected " + DescribeOverloads(set, classes) +
                       ")";
    return ParkError(L, text);
  } catch (...) {
    // Building the text can itself throw. Letting that escape a noexcept function would end the
    // program, so a fixed code that needs no allocation is returned.
    return kOutOfMemoryCode;
  }
}

// Builds the text in a frame of its own: the raising caller keeps no string.
template <class Build>
int MemberError(lua_State* L, Build build) noexcept {
  try {
    return ParkError(L, build());
  } catch (...) {
    return kOutOfMemoryCode;
  }
}

std::string KeyText(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
  // Numbers are formatted by hand because lua_tostring would change the stack slot itself into a
  // string.
  if (lua_type(L, index) == LUA_TNUMBER) {
    if (lua_isinteger(L, index)) return std::to_string(lua_tointeger(L, index));
    return std::to_string(lua_tonumber(L, index));
  }
  return std::string("(") + luaL_typename(L, index) + " key)";
}

int DestroyedMember(lua_State* L, const ObjectBox& box) noexcept {
  try {
    // Expects the __index layout, with the key in slot 2. The key stands in for a site name, as no
    // accessor was found to supply one.
    std::string key = KeyText(L, 2);
    return DestroyedObject(L, box, Site{key, key, SiteKind::Getter});
  } catch (...) {
    return kOutOfMemoryCode;
  }
}

int RunAccessor(lua_State* L, const Function& f, ObjectBox* box, int base, int nargs, const Site& site) noexcept {
  StackCheck check(L);
  int r = f.Invoke(L, box, base, nargs, site);
  if (r >= 0) check.Expect(r, site.qualified.c_str());
  return r;
}

}  // namespace

std::string DescribeArgument(lua_State* L, int index) {
  int type = lua_type(L, index);
  if (type == LUA_TNONE) return "no value";
  if (type == LUA_TUSERDATA) {
    // Userdata that is not one of our boxes falls through and is described by its plain Lua type
    // name.
    if (ObjectBox* box = ToBox(L, index)) return ClassLabel(box->cls);
  }
  if (type == LUA_TLIGHTUSERDATA) return "light userdata";
  return lua_typename(L, type);
}

int BadSelf(lua_State* L, int index, const ClassInfo* expected, const Site& site) noexcept {
  return MemberError(L, [&] {
    std::string got = DescribeArgument(L, index);
    std::string text = std::string(Action(site.kind)) + " '" + site.name + "' on bad self (" + ClassLabel(expected) +
                       " expected, got " + got + ")";
    // A call such as obj.Move(5) puts 5 in the place of self, so a self that is no userdata earns
    // the hint about ':'.
    if (site.kind == SiteKind::Method && lua_type(L, index) != LUA_TUSERDATA) text += "; call methods with ':'";
    return text;
  });
}

int DestroyedObject(lua_State* L, const ObjectBox& box, const Site& site) noexcept {
  return MemberError(L, [&] {
    return "attempt to use a destroyed " + ClassLabel(box.cls) + " (" + Action(site.kind) + " '" + site.name + "')";
  });
}

int CheckSelfSlow(lua_State* L, ObjectBox* box, const ClassInfo* cls, const Site& site) noexcept {
  // Reached when the inline test fails: for a derived class, a destroyed object or a wrong value.
  // The class is tested first, so a destroyed object of an unrelated class is reported as bad
  // self. Slot 1 is fixed here, so callers must keep self there.
  if (!box || !box->cls->IsSameOrDerivedFrom(cls) || CastBox(*box, cls) == nullptr) return BadSelf(L, 1, cls, site);
  if (box->engine && box->engine->IsDestroyed()) return DestroyedObject(L, *box, site);
  return 0;
}

void OverloadSet::Add(std::unique_ptr<Function> function) { functions.push_back(std::move(function)); }

int OverloadSet::Dispatch(lua_State* L, ObjectBox* self, int base) const noexcept {
  int top = lua_gettop(L);
  // With base 2 and top 4 there are 3 arguments; a method called with self alone has top 1 and
  // gets 0.
  int nargs = top >= base ? top - base + 1 : 0;
  StackCheck check(L);
  const Function* chosen = nullptr;
  // A lone function is taken without a count test, so its Invoke receives whatever number of
  // arguments the script passed.
  if (functions.size() == 1) {
    chosen = functions.front().get();
  } else {
    // By count first; a single candidate then reports its own bad argument.
    const Function* only = nullptr;
    int candidates = 0;
    for (const auto& f : functions) {
      // A negative max_args means no upper limit. Given overloads for 1 and for 1 to 2 arguments,
      // a call with 2 leaves one candidate, while a call with 1 leaves both and goes on to the
      // type test.
      if (nargs >= f->min_args && (f->max_args < 0 || nargs <= f->max_args)) {
        ++candidates;
        only = f.get();
      }
    }
    if (candidates == 0) return NoOverload(L, *this, base, nargs, true);
    if (candidates == 1) {
      chosen = only;
    } else {
      // The first match wins, so registration order decides between overloads that both accept the
      // arguments. Functions ruled out by count are visited again, which is why Matches needs
      // nargs.
      for (const auto& f : functions) {
        if (f->Matches(L, base, nargs)) {
          chosen = f.get();
          break;
        }
      }
      if (!chosen) return NoOverload(L, *this, base, nargs, false);
    }
  }
  // lua_checkstack reports failure by its result instead of raising, so the error can be parked
  // like the others. A max_args of 3 reserves 11 slots; -1 reserves 8.
  if (!lua_checkstack(L, 8 + (chosen->max_args > 0 ? chosen->max_args : 0))) return ParkError(L, "stack overflow");
  int r = chosen->Invoke(L, self, base, nargs, site);
  if (r >= 0) check.Expect(r, site.qualified.c_str());
  return r;
}

// Call this only from inside a catch block: the bare throw below rethrows the exception being
// handled, and without one it terminates the program.
int ParkCurrentException(lua_State* L, const Site& site) noexcept {
  try {
    // The inner try sorts the exception, with the general handlers last because they are tried in
    // order. The outer one catches a failure while the message is being built.
    try {
      throw;
    } catch (const ArgumentError& e) {
      switch (site.kind) {
        case SiteKind::Setter: return ParkError(L, "bad value for '" + site.qualified + "' (" + e.detail + ")");
        case SiteKind::IndexGet:
        case SiteKind::IndexSet:
          // For list[i] = v the index is argument 1 and the element comes after it, so any other
          // number means the value.
          return ParkError(L, std::string(e.number == 1 ? "bad index for " : "bad element value for ") +
                                  site.qualified + " (" + e.detail + ")");
        default:
          return ParkError(L,
                           "bad argument #" + std::to_string(e.number) + " to '" + site.name + "' (" + e.detail + ")");
      }
    } catch (const ArgumentCountError& e) {
      std::string expected = e.expected_min == e.expected_max
                                 ? std::to_string(e.expected_max)
                                 : std::to_string(e.expected_min) + " to " + std::to_string(e.expected_max);
      return ParkError(L, "wrong number of arguments to '" + site.name + "' (expected " + expected + ", got " +
                              std::to_string(e.got) + ")");
    } catch (const ScriptError& e) {
      return ParkError(L, e.what());
    } catch (const LuaError& e) {
      return ParkPositionedError(L, e.Message());
    } catch (const std::exception& e) {
      return ParkError(L, site.qualified + ": " + e.what());
    } catch (...) {
      return ParkError(L, site.qualified + ": unknown C++ exception");
    }
  } catch (...) {
    return kOutOfMemoryCode;
  }
}

// Closures Lua calls.
int CallMethod(lua_State* L) {
  // The upvalue is a raw pointer that owns nothing, so the set must outlive every closure made for
  // it.
  const auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  ObjectBox* box = ToBox(L, 1);
  int r = CheckSelf(L, box, set->self_class, set->site);
  // Runs only when self passed the check; the script's own arguments start in slot 2, behind self.
  if (r == 0) r = set->Dispatch(L, box, 2);
  if (r < 0) RaiseParkedError(L, r);
  return r;
}

int CallStatic(lua_State* L) {
  const auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  int r = set->Dispatch(L, nullptr, 1);
  if (r < 0) RaiseParkedError(L, r);
  return r;
}

int CallConstructor(lua_State* L) {
  const auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  int r = set->Dispatch(L, nullptr, 2);
  if (r < 0) RaiseParkedError(L, r);
  return r;
}

int CallOperator(lua_State* L) { return CallMethod(L); }

int InstanceIndex(lua_State* L) {
  // Looks up a copy of the key, since lua_gettable replaces it and slot 2 is still needed by the
  // indexer and the error text.
  lua_pushvalue(L, 2);
  int type = lua_gettable(L, lua_upvalueindex(1));  // member table; its chain holds only tables
  // A method is returned without looking at self; CallMethod checks it when the script makes the
  // call.
  if (type == LUA_TFUNCTION) return 1;
  ObjectBox* box = ToBox(L, 1);
  int r = 0;
  if (type == LUA_TLIGHTUSERDATA) {
    const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    r = CheckSelf(L, box, accessor->owner, accessor->get_site);
    // With self and key on the stack, base is 3, one past the top, which fits a getter that takes
    // no arguments.
    if (r == 0) r = RunAccessor(L, *accessor->get, box, lua_gettop(L) + 1, 0, accessor->get_site);
  } else if (box && box->cls->indexer && lua_type(L, 2) == LUA_TNUMBER) {
    lua_pop(L, 1);
    const Accessor* indexer = box->cls->indexer;
    r = CheckSelf(L, box, indexer->owner, indexer->get_site);
    // The key already lies in slot 2 and serves as the getter's single argument.
    if (r == 0) r = RunAccessor(L, *indexer->get, box, 2, 1, indexer->get_site);
  } else {
    // No accessor ran, so self has not been checked yet. Without this test a missing member of a
    // destroyed engine object would quietly read as nil.
    if (box && box->engine && box->engine->IsDestroyed()) {
      r = DestroyedMember(L, *box);
    } else {
      return 1;  // nil: no such member
    }
  }
  if (r < 0) RaiseParkedError(L, r);
  return r;
}

int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  int type = lua_gettable(L, lua_upvalueindex(1));
  ObjectBox* box = ToBox(L, 1);
  int r = 0;
  if (type == LUA_TLIGHTUSERDATA) {
    const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    r = CheckSelf(L, box, accessor->owner, accessor->set_site);
    // Self is checked before the missing setter, so a bad or destroyed object is reported ahead of
    // "read-only".
    if (r == 0 && !accessor->set) {
      r = MemberError(L, [&] { return "cannot set read-only '" + accessor->set_site.qualified + "'"; });
    } else if (r == 0) {
      // __newindex passes self, key and value, so the single argument is in slot 3. The indexer
      // below starts at 2 and takes both key and value.
      r = RunAccessor(L, *accessor->set, box, 3, 1, accessor->set_site);
    }
  } else if (type == LUA_TNIL && box && box->cls->indexer && box->cls->indexer->set && lua_type(L, 2) == LUA_TNUMBER) {
    lua_pop(L, 1);
    const Accessor* indexer = box->cls->indexer;
    r = CheckSelf(L, box, indexer->owner, indexer->set_site);
    if (r == 0) r = RunAccessor(L, *indexer->set, box, 2, 2, indexer->set_site);
  } else {
    lua_pop(L, 1);
    const ClassInfo* cls = box ? box->cls : nullptr;
    r = MemberError(L, [&] {
      if (type == LUA_TFUNCTION) return "cannot assign to method '" + KeyText(L, 2) + "' of " + ClassLabel(cls);
      return "cannot set '" + KeyText(L, 2) + "': " + ClassLabel(cls) + " has no field or property of that name";
    });
  }
  if (r < 0) RaiseParkedError(L, r);
  return 0;
}

int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  // The raw lookup consults no metatable; light userdata marks an accessor to run.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
    // Class.Method(obj, ...) reaches the instance methods (upvalue 2, when set).
    if (!lua_isnil(L, -1) || lua_isnone(L, lua_upvalueindex(2))) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    // Only functions are passed on from the member table. An instance accessor found there has no
    // object to work on, so it is replaced by nil.
    if (lua_gettable(L, lua_upvalueindex(2)) != LUA_TFUNCTION) {
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    return 1;
  }
  const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  int r = RunAccessor(L, *accessor->get, nullptr, lua_gettop(L) + 1, 0, accessor->get_site);
  if (r < 0) RaiseParkedError(L, r);
  return r;
}

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
    // Scripts may add their own members to a class table.
    lua_pop(L, 1);
    // The pop left table, key and value in place. A raw write is needed because an ordinary one
    // would find the key absent and call __newindex again.
    lua_rawset(L, 1);
    return 0;
  }
  const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  int r = accessor->set ? RunAccessor(L, *accessor->set, nullptr, 3, 1, accessor->set_site)
                        : MemberError(L, [&] { return "cannot set read-only '" + accessor->set_site.qualified + "'"; });
  if (r < 0) RaiseParkedError(L, r);
  return 0;
}

int CollectBox(lua_State* L) {
  if (ObjectBox* box = ToBox(L, 1)) {
    box->cookie = nullptr;  // a finalized box no longer reads as ours
    // Runs only the destructor, which drops the owner reference; the memory block belongs to Lua,
    // which frees it.
    std::destroy_at(box);
  }
  return 0;
}

int BoxToString(lua_State* L) {
  ObjectBox* box = ToBox(L, 1);
  // Another finalizer may still hold and print a box that was already finalized, and ToBox gives
  // null for it.
  if (!box) {
    lua_pushliteral(L, "(finalized object)");
    return 1;
  }
  const char* name = box->cls->named ? box->cls->name.c_str() : "object";
  if (box->engine) {
    lua_pushfstring(L, "%s '%s'%s", name, box->engine->GetName().c_str(),
                    box->engine->IsDestroyed() ? " (destroyed)" : "");
  } else {
    lua_pushfstring(L, "%s: %p", name, box->ptr);
  }
  return 1;
}

int BoxEquals(lua_State* L) {
  ObjectBox* a = ToBox(L, 1);
  ObjectBox* b = ToBox(L, 2);
  // Engine objects are the same when their engine pointers are. For others an equal address is not
  // enough, because an object and its first field can share one, so a's class must also be b's or
  // derive from it.
  bool same =
      a && b && (a->engine ? a->engine == b->engine : (a->ptr == b->ptr && a->cls->IsSameOrDerivedFrom(b->cls)));
  lua_pushboolean(L, same);
  return 1;
}

int ListLength(lua_State* L) {
  const auto* count = static_cast<const Accessor*>(lua_touserdata(L, lua_upvalueindex(1)));
  ObjectBox* box = ToBox(L, 1);
  int r = CheckSelf(L, box, count->owner, count->get_site);
  // Base comes from the actual top, so extra slots passed to the metamethod are not taken for
  // arguments.
  if (r == 0) r = RunAccessor(L, *count->get, box, lua_gettop(L) + 1, 0, count->get_site);
  if (r < 0) RaiseParkedError(L, r);
  return r;
}

}  // namespace binding::detail
