/*
 * Builds and edits the Lua tables behind registered classes, namespaces and static classes. Each
 * exported operation passes its Lua work as a body to Run, which sends it through Protected.
 * Tables are named by registry references rather than stack positions, so they can be filled over
 * many separate calls. The tables of a class come first; accessors, indexers and base links added
 * afterwards decide whether its instances look members up in a plain table or through a function.
 */
#include "binding/registration_ops.h"

#include "binding/lua_error.h"
#include "binding/stack_check.h"

namespace binding::detail {
namespace {

int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

// The control value starts at -1, so the first step asks for item 0. With Count 2 it yields 0 and
// 1; then i is 2, no values are returned and the loop ends.
int ListNext(lua_State* L) {
  lua_Integer i = luaL_checkinteger(L, 2) + 1;
  lua_len(L, 1);
  lua_Integer n = lua_tointeger(L, -1);
  lua_pop(L, 1);
  // Checked before lua_geti, because the list indexer throws for a position past the end.
  if (i >= n) return 0;
  lua_pushinteger(L, i);
  lua_geti(L, 1, i);
  return 2;
}

int ListPairs(lua_State* L) {
  lua_pushcfunction(L, ListNext);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, -1);
  return 3;
}

// The C function given to Protected cannot capture, so the body travels by address in holder,
// which lives on this frame during the call. That pointer sits at index 1, so bodies address their
// own values from the top.
template <class Body>
void Run(lua_State* L, const char* where, Body body) {
  StackGuard guard(L, where);
  struct Holder {
    Body* body;
  } holder{&body};
  Protected(
      L,
      [](lua_State* S) {
        auto* h = static_cast<Holder*>(lua_touserdata(S, 1));
        (*h->body)(S);
        return 0;
      },
      &holder, 0);
}

void PushName(lua_State* L, const std::string& name) { lua_pushlstring(L, name.data(), name.size()); }

}  // namespace

// The bodies below run inside Protected: they capture by reference only and
// make no C++ objects, so a raise inside leaves nothing behind.

void CreateClassTables(lua_State* L, ClassInfo& cls) {
  Run(L, "CreateClassTables", [&cls](lua_State* S) {
    lua_newtable(S);
    cls.members = NewRef(S);
    lua_newtable(S);
    cls.statics = NewRef(S);

    lua_newtable(S);  // class table
    lua_createtable(S, 0, 2);
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.statics);
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.members);
    // Upvalue order is fixed: statics first, then members. CreateStaticTables passes statics
    // alone, having no members.
    lua_pushcclosure(S, StaticIndex, 2);
    lua_setfield(S, -2, "__index");
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.statics);
    lua_pushcclosure(S, StaticNewIndex, 1);
    lua_setfield(S, -2, "__newindex");
    lua_setmetatable(S, -2);
    cls.class_table = NewRef(S);

    lua_createtable(S, 0, 8);  // metatable of the boxes
    lua_pushcfunction(S, CollectBox);
    lua_setfield(S, -2, "__gc");
    lua_pushcfunction(S, BoxToString);
    lua_setfield(S, -2, "__tostring");
    lua_pushcfunction(S, BoxEquals);
    lua_setfield(S, -2, "__eq");
    // Starts as the plain members table; UpdateIndexMode swaps in a function once accessors or an
    // indexer appear.
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.members);
    lua_setfield(S, -2, "__index");
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.members);
    lua_pushcclosure(S, InstanceNewIndex, 1);
    lua_setfield(S, -2, "__newindex");
    // Set last, since EnsureClass takes LUA_NOREF here to mean that the tables are not built.
    cls.metatable = NewRef(S);
  });
}

void SetClassName(lua_State* L, ClassInfo& cls) {
  Run(L, "SetClassName", [&cls](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.metatable);
    PushName(S, cls.qualified);
    lua_setfield(S, -2, "__name");
    lua_pop(S, 1);
  });
}

void PlaceTable(lua_State* L, int parent_ref, const std::string& name, int ref) {
  Run(L, "PlaceTable", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, parent_ref);
    PushName(S, name);
    lua_rawgeti(S, LUA_REGISTRYINDEX, ref);
    lua_rawset(S, -3);
    lua_pop(S, 1);
  });
}

int EnsureNamespaceTable(lua_State* L, int parent_ref, const std::string& name) {
  int ref = LUA_NOREF;
  bool clash = false;
  Run(L, "EnsureNamespaceTable", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, parent_ref);
    PushName(S, name);
    int type = lua_rawget(S, -2);
    if (type == LUA_TNIL) {
      lua_pop(S, 1);
      lua_newtable(S);
      PushName(S, name);
      lua_pushvalue(S, -2);
      // The stack is parent, new table, name, copy, so -4 is the parent. The new table stays on
      // top for NewRef.
      lua_rawset(S, -4);
    } else if (type != LUA_TTABLE) {
      // Only flagged here and thrown after Run, because the message builds strings, which a body
      // must not do.
      clash = true;
      lua_pop(S, 2);
      return;
    }
    ref = NewRef(S);
    lua_pop(S, 1);
  });
  if (clash) throw LuaError("cannot make namespace '" + name + "': the name holds another value");
  return ref;
}

void SetClosure(lua_State* L, int table_ref, const std::string& name, ClosureKind kind, const void* data) {
  Run(L, "SetClosure", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, table_ref);
    PushName(S, name);
    // The closure holds a bare pointer without ownership, so what data points at must outlive the
    // closure.
    lua_pushlightuserdata(S, const_cast<void*>(data));
    switch (kind) {
      case ClosureKind::Method: lua_pushcclosure(S, CallMethod, 1); break;
      case ClosureKind::Static: lua_pushcclosure(S, CallStatic, 1); break;
      case ClosureKind::Constructor: lua_pushcclosure(S, CallConstructor, 1); break;
      case ClosureKind::Operator: lua_pushcclosure(S, CallOperator, 1); break;
      case ClosureKind::Length: lua_pushcclosure(S, ListLength, 1); break;
    }
    // Raw, because a class table's __newindex would otherwise catch the new entry.
    lua_rawset(S, -3);
    lua_pop(S, 1);
  });
}

// The entry is the pointer itself, not a closure, so reads must go through an index function that
// resolves it.
void SetAccessor(lua_State* L, int table_ref, const std::string& name, const Accessor* accessor) {
  Run(L, "SetAccessor", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, table_ref);
    PushName(S, name);
    lua_pushlightuserdata(S, const_cast<Accessor*>(accessor));
    lua_rawset(S, -3);
    lua_pop(S, 1);
  });
}

void SetValue(lua_State* L, int table_ref, const std::string& name, void (*push)(lua_State*, const void*),
              const void* value) {
  Run(L, "SetValue", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, table_ref);
    PushName(S, name);
    // push must leave exactly one value, or the rawset below would take the wrong slots.
    push(S, value);
    lua_rawset(S, -3);
    lua_pop(S, 1);
  });
}

namespace {
bool NeedsIndexFunction(const ClassInfo& cls) {
  for (const ClassInfo* c = &cls; c; c = c->base)
    if (c->has_accessors || c->indexer) return true;
  return false;
}
}  // namespace

void UpdateIndexMode(lua_State* L, ClassInfo& cls) {
  bool function = NeedsIndexFunction(cls);
  Run(L, "UpdateIndexMode", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.metatable);
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.members);
    // A plain member table keeps method lookup free of a C call.
    if (function) lua_pushcclosure(S, InstanceIndex, 1);
    lua_setfield(S, -2, "__index");
    lua_pop(S, 1);
  });
  // The choice depends on the whole base chain, so an accessor added to a base after linking must
  // switch its derived classes too.
  for (ClassInfo* d : cls.derived) UpdateIndexMode(L, *d);
}

void LinkBase(lua_State* L, ClassInfo& derived, ClassInfo& base) {
  Run(L, "LinkBase", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, derived.members);
    // A name missing in derived.members falls through to base.members and on to that class's own
    // base, so derived entries hide those of the base.
    lua_createtable(S, 0, 1);
    lua_rawgeti(S, LUA_REGISTRYINDEX, base.members);
    lua_setfield(S, -2, "__index");
    lua_setmetatable(S, -2);
    lua_pop(S, 1);
  });
  base.derived.push_back(&derived);
  // The base may already have accessors, so the derived class needs its mode worked out again;
  // derived.base has to be set by then.
  UpdateIndexMode(L, derived);
}

void SetListMetamethods(lua_State* L, ClassInfo& cls, const Accessor* count) {
  Run(L, "SetListMetamethods", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, cls.metatable);
    lua_pushlightuserdata(S, const_cast<Accessor*>(count));
    lua_pushcclosure(S, ListLength, 1);
    lua_setfield(S, -2, "__len");
    lua_pushcfunction(S, ListPairs);
    lua_setfield(S, -2, "__pairs");
    // ipairs walks the same items (from 0) and ends at Count without raising.
    lua_pushcfunction(S, ListPairs);
    lua_setfield(S, -2, "__ipairs");
    lua_pop(S, 1);
  });
}

void CreateStaticTables(lua_State* L, int& class_table, int& statics) {
  Run(L, "CreateStaticTables", [&](lua_State* S) {
    lua_newtable(S);
    statics = NewRef(S);
    lua_newtable(S);
    lua_createtable(S, 0, 2);
    lua_rawgeti(S, LUA_REGISTRYINDEX, statics);
    lua_pushcclosure(S, StaticIndex, 1);
    lua_setfield(S, -2, "__index");
    lua_rawgeti(S, LUA_REGISTRYINDEX, statics);
    lua_pushcclosure(S, StaticNewIndex, 1);
    lua_setfield(S, -2, "__newindex");
    lua_setmetatable(S, -2);
    class_table = NewRef(S);
  });
}

}  // namespace binding::detail

namespace binding::detail {

void SetClassCall(lua_State* L, int class_table, const OverloadSet* constructors) {
  Run(L, "SetClassCall", [&](lua_State* S) {
    lua_rawgeti(S, LUA_REGISTRYINDEX, class_table);
    // This metatable comes from CreateClassTables. Lua looks for __call there, not among the
    // entries of the class table.
    lua_getmetatable(S, -1);
    lua_pushlightuserdata(S, const_cast<OverloadSet*>(constructors));
    lua_pushcclosure(S, CallConstructor, 1);
    lua_setfield(S, -2, "__call");
    lua_pop(S, 2);
  });
}

}  // namespace binding::detail
