#pragma once
// Lets scripts add Lua functions to an engine::Event and remove them again:
// each function is wrapped in a listener that compares equal to another
// wrapper of the same Lua function.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "binding/script_event.h"
#include "engine/event.h"

namespace binding {

namespace detail {

template <class... Args>
class ScriptEventListener final : public engine::Event<Args...>::Listener {
 public:
  explicit ScriptEventListener(std::function<void(Args...)> function) : function_(std::move(function)) {}
  // A listener of an environment that has closed since (a restarted game's)
  // is passed over: the engine's events outlive the scripts that listen.
  void Invoke(Args... args) override {
    if (const auto* script = ScriptTarget(function_)) {
      const auto& env = script->Function().Env();
      if (!env || env->IsClosed()) return;
    }
    function_(args...);
  }
  bool Equals(const typename engine::Event<Args...>::Listener& other) const override {
    if (this == &other) return true;
    const auto* script = dynamic_cast<const ScriptEventListener*>(&other);
    return script && SameListener(function_, script->function_);
  }

 private:
  std::function<void(Args...)> function_;
};

}  // namespace detail

template <class E, class... Args>
requires std::is_base_of_v<engine::Event<Args...>, E>
struct EventTraits<E, Args...> {
  using Listener = std::function<void(Args...)>;
  static void Add(E& event, Listener listener) {
    event.AddListener(std::make_shared<detail::ScriptEventListener<Args...>>(std::move(listener)));
  }
  static void Remove(E& event, const Listener& listener) {
    event.RemoveListener(detail::ScriptEventListener<Args...>(listener));
  }
  static void RemoveAll(E& event) { event.RemoveAllListeners(); }
  static void Invoke(E& event, Args... args) { event.Invoke(std::forward<Args>(args)...); }
};

}  // namespace binding
