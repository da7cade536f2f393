/*
 * Turns dotted names into Lua tables and binds free functions and static classes into them. A
 * namespace carries a registry reference to its table and a qualified path, and going one level
 * down makes a new pair from the old one. Overload sets are handed to the environment's class
 * registry first, and only then does Lua get a closure that points at them. The factory replays
 * its stored registrations on an environment.
 */
#include "binding/namespace.h"

namespace binding {
namespace detail {

std::string Qualify(const std::string& prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : prefix + "." + std::string(name);
}

}  // namespace detail

namespace {
// The body reaches ref through the pointer at stack index 1, and luaL_ref pops the globals table
// as it stores it.
int GlobalsRef(const std::shared_ptr<LuaEnv>& env) {
  lua_State* L = detail::OpenState(env);
  int ref = LUA_NOREF;
  detail::Protected(
      L,
      [](lua_State* S) {
        lua_rawgeti(S, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        *static_cast<int*>(lua_touserdata(S, 1)) = luaL_ref(S, LUA_REGISTRYINDEX);
        return 0;
      },
      &ref, 0);
  return ref;
}
}  // namespace

Namespace::Namespace(std::shared_ptr<LuaEnv> env, std::string path, int table_ref)
    : env_(std::move(env)), path_(std::move(path)), table_ref_(table_ref) {}

Namespace::Namespace(std::shared_ptr<LuaEnv> env) : env_(std::move(env)), table_ref_(GlobalsRef(env_)) {}

Namespace::Namespace(std::shared_ptr<LuaEnv> env, std::string_view path) : Namespace(std::move(env)) {
  // "Engine.UI" takes part "Engine" (dot at 6), then "UI" from 7, and ends as no dot follows. An
  // empty part ends the walk too, so an empty path stays at the global table.
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) break;
    *this = Nested(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

Namespace Namespace::Nested(std::string_view name) const {
  int ref = detail::EnsureNamespaceTable(detail::OpenState(env_), table_ref_, std::string(name));
  return Namespace(env_, detail::Qualify(path_, name), ref);
}

StaticClassBuilder Namespace::StaticClass(std::string_view name) const {
  lua_State* L = detail::OpenState(env_);
  int class_table = LUA_NOREF;
  int statics = LUA_NOREF;
  detail::CreateStaticTables(L, class_table, statics);
  detail::PlaceTable(L, table_ref_, std::string(name), class_table);
  return StaticClassBuilder(env_, detail::Qualify(path_, name), class_table, statics);
}

detail::OverloadSet& Namespace::FreeSet(std::string_view name) const {
  std::string qualified = detail::Qualify(path_, name);
  if (detail::OverloadSet* existing = env_->Classes().FindFreeSet(qualified)) return *existing;
  auto set = std::make_unique<detail::OverloadSet>();
  set->site = {std::string(name), qualified, detail::SiteKind::Static};
  // The closure keeps this raw pointer, so the registry must own the set before SetClosure runs.
  detail::OverloadSet& ref = env_->Classes().AddFreeSet(std::move(set));
  detail::SetClosure(detail::OpenState(env_), table_ref_, ref.site.name, detail::ClosureKind::Static, &ref);
  return ref;
}

void Namespace::LinkEngineBase(detail::ClassInfo& cls) const {
  if (cls.base || !cls.engine_type) return;
  // The nearest registered ancestor wins; unregistered types in between are skipped.
  for (const engine::TypeInfo* t = cls.engine_type->base; t; t = t->base) {
    if (const detail::ClassInfo* base = env_->Classes().FindEngine(*t)) {
      cls.base = base;
      // LinkBase appends to the base's derived list, hence the cast.
      detail::LinkBase(env_->State(), cls, const_cast<detail::ClassInfo&>(*base));
      return;
    }
  }
}

detail::OverloadSet& StaticClassBuilder::Set(std::string_view name) {
  std::string qualified = detail::Qualify(qualified_, name);
  if (detail::OverloadSet* existing = env_->Classes().FindFreeSet(qualified)) return *existing;
  auto set = std::make_unique<detail::OverloadSet>();
  set->site = {std::string(name), qualified, detail::SiteKind::Static};
  detail::OverloadSet& ref = env_->Classes().AddFreeSet(std::move(set));
  detail::SetClosure(detail::OpenState(env_), class_table_, ref.site.name, detail::ClosureKind::Static, &ref);
  return ref;
}

EnvFactory& EnvFactory::Add(Registration registration) {
  registrations_.push_back(std::move(registration));
  return *this;
}

std::shared_ptr<LuaEnv> EnvFactory::Create() const {
  std::shared_ptr<LuaEnv> env = LuaEnv::Create();
  Apply(env);
  return env;
}

void EnvFactory::Apply(const std::shared_ptr<LuaEnv>& env) const {
  // Registrations run in the order they were added, so a later one can build on an earlier one.
  for (const Registration& r : registrations_) r(env);
}

}  // namespace binding
