/*
 * Hands out instance ids, counting from 1 across threads, and runs the destroy sequence.
 */
#include "engine/object.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<std::uint64_t> g_next_instance_id{1};
}

Object::Object(std::string name) : name_(std::move(name)), instance_id_(g_next_instance_id++) {}

Object::~Object() = default;

void Object::DestroyImmediate() {
  if (destroyed_ || destroying_) return;
  // Set before the hook so a nested call returns early.
  destroying_ = true;
  OnBeforeDestroy();
  destroyed_ = true;
  OnDestroyImmediate();
}

}  // namespace engine
