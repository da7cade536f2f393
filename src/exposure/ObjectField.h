#pragma once
// An object field that C++ dereferences without a check (a ball's position,
// a view's texture): scripts read it and may put a new object there, never
// nil. Setting nil raises "bad value for 'Class.field' (Type expected, got nil)"
// instead of leaving a null for the next call to crash on.

#include <memory>
#include <string>
#include <string_view>

#include "binding/lua_error.h"
#include "binding/namespace.h"

namespace exposure {

inline std::string NilRefusal(std::string_view what, std::string_view expected) {
  return std::string(what) + " (" + std::string(expected) + " expected, got nil)";
}

template <class T, class M>
void ObjectField(binding::ClassBuilder<T>& cls, std::string_view name, std::shared_ptr<M> T::*member,
                 std::string_view typeName) {
  std::string refusal = NilRefusal("bad value for '" + cls.Info().qualified + "." + std::string(name) + "'", typeName);
  cls.Property(
      name, [member](T& self) { return self.*member; },
      [member, refusal](T& self, std::shared_ptr<M> value) {
        if (!value) throw binding::ScriptError(refusal);
        self.*member = std::move(value);
      });
}

}  // namespace exposure
