#pragma once
// The Lua side of registration: tables, closures and metatables made under
// protected calls (call_safety.h). Used by the builders in namespace.h.

#include <memory>
#include <string>

#include "binding/class_info.h"
#include "binding/function.h"
#include "binding/lua_env.h"
#include "binding/lua_ref.h"

namespace binding::detail {

// Creates the metatable, member table, class table and statics table of a class.
void CreateClassTables(lua_State* L, ClassInfo& cls);
// parent[name] = the table at registry `ref`.
void PlaceTable(lua_State* L, int parent_ref, const std::string& name, int ref);
// parent[name], made a new table when absent. Throws when it holds something else.
int EnsureNamespaceTable(lua_State* L, int parent_ref, const std::string& name);

enum class ClosureKind { Method, Static, Constructor, Operator, Length };
// table[name] = C closure of `kind` over `data` (an OverloadSet or Accessor).
void SetClosure(lua_State* L, int table_ref, const std::string& name, ClosureKind kind, const void* data);
// table[name] = light userdata of an accessor.
void SetAccessor(lua_State* L, int table_ref, const std::string& name, const Accessor* accessor);
// table[name] = the value `push` pushes.
void SetValue(lua_State* L, int table_ref, const std::string& name, void (*push)(lua_State*, const void*),
              const void* value);
// Makes __index a function when the class or a base has accessors or an indexer.
void UpdateIndexMode(lua_State* L, ClassInfo& cls);
void LinkBase(lua_State* L, ClassInfo& derived, ClassInfo& base);
void SetListMetamethods(lua_State* L, ClassInfo& cls, const Accessor* count);
// Creates a class table with only static members (class_table, statics refs).
void CreateStaticTables(lua_State* L, int& class_table, int& statics);
void SetClassName(lua_State* L, ClassInfo& cls);
// Class(...) calls the constructors.
void SetClassCall(lua_State* L, int class_table, const OverloadSet* constructors);

}  // namespace binding::detail
