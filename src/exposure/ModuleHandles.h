#pragma once
// What scripts hold of the Lua module and of its environment: weak handles.
// A strong reference kept inside the environment would keep the module (and
// so the environment itself) alive for ever; through a handle the module can
// go, and a handle to a released module reports it clearly.

#include <memory>
#include <stdexcept>

#include "binding/lua_env.h"
#include "lua/LuaModule.h"

namespace exposure {

class LuaEnvHandle {
 public:
  explicit LuaEnvHandle(std::weak_ptr<binding::LuaEnv> env) : env_(std::move(env)) {}
  std::shared_ptr<binding::LuaEnv> Lock() const {
    auto env = env_.lock();
    if (!env || env->IsClosed()) throw std::runtime_error("the Lua environment is closed");
    return env;
  }
  // The environment if it still exists (closed or not), else null.
  std::shared_ptr<binding::LuaEnv> Peek() const { return env_.lock(); }

 private:
  std::weak_ptr<binding::LuaEnv> env_;
};

class LuaModuleHandle {
 public:
  explicit LuaModuleHandle(std::weak_ptr<LuaModule> module) : module_(std::move(module)) {}
  std::shared_ptr<LuaModule> Lock() const {
    auto module = module_.lock();
    if (!module) throw std::runtime_error("the Lua module has been released");
    return module;
  }
  bool IsAlive() const { return !module_.expired(); }

 private:
  std::weak_ptr<LuaModule> module_;
};

inline std::shared_ptr<LuaModuleHandle> HandleOf(const std::shared_ptr<LuaModule>& module) {
  return module ? std::make_shared<LuaModuleHandle>(module) : nullptr;
}

}  // namespace exposure
