#pragma once
// Script-facing events: an engine listener list that scripts add Lua
// functions to and remove them from again.
//
//   ClassBuilder<ScrollCellIndexEvent> b = ns.Class<ScrollCellIndexEvent>("ScrollCellIndexEvent");
//   binding::AddEventMembers<int>(b);   // AddListener, RemoveListener, RemoveAllListeners, Invoke
//
// A Lua function arrives as a std::function wrapping a ScriptCallback.
// Removing "by identity" needs the event to compare listeners: the default
// EventTraits call E::RemoveListener(listener), so the event's listener
// equality must treat two std::functions as equal when SameListener says so
// (specialise EventTraits for events with another interface).

#include <functional>
#include <utility>

#include "binding/lowering.h"
#include "binding/namespace.h"

namespace binding {

// True when both wrap the same Lua function, or are the same native target
// object; false otherwise (two distinct native callables never compare equal).
template <class Sig>
bool SameListener(const std::function<Sig>& a, const std::function<Sig>& b) {
  const auto* sa = detail::ScriptTarget(a);
  const auto* sb = detail::ScriptTarget(b);
  if (sa && sb) return *sa == *sb;
  return false;
}

template <class E, class... Args>
struct EventTraits {
  using Listener = std::function<void(Args...)>;
  static void Add(E& event, Listener listener) { event.AddListener(std::move(listener)); }
  static void Remove(E& event, const Listener& listener) { event.RemoveListener(listener); }
  static void RemoveAll(E& event) { event.RemoveAllListeners(); }
  static void Invoke(E& event, Args... args) { event.Invoke(std::forward<Args>(args)...); }
};

template <class... Args, class E>
ClassBuilder<E>& AddEventMembers(ClassBuilder<E>& builder) {
  using Traits = EventTraits<E, Args...>;
  using Listener = typename Traits::Listener;
  return builder.Method("AddListener", [](E& e, Listener listener) { Traits::Add(e, std::move(listener)); })
      .Method("RemoveListener", [](E& e, const Listener& listener) { Traits::Remove(e, listener); })
      .Method("RemoveAllListeners", [](E& e) { Traits::RemoveAll(e); })
      .Method("Invoke", [](E& e, Args... args) { Traits::Invoke(e, std::forward<Args>(args)...); });
}

}  // namespace binding
