#pragma once
#include <memory>

#include "engine/object.h"

// The engine's null test for scripts and the shell: true for no object or an
// object the engine has destroyed.
class QuendaObjectExtensions {
 public:
  static bool IsDestroyed(const engine::Object* obj) { return engine::IsNull(obj); }
  static bool IsDestroyed(const std::shared_ptr<engine::Object>& obj) { return engine::IsNull(obj); }
};
