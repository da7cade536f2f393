/*
 * Links a component to its object through a raw pointer for quick access and a weak reference from
 * which gameObject() makes an owning one. Attach sets both and Detach clears both.
 */
#include "engine/component.h"

#include "engine/game_object.h"

namespace engine {

Component::~Component() = default;

std::shared_ptr<GameObject> Component::gameObject() const {
  if (IsDestroyed()) return nullptr;
  return game_object_ref_.lock();
}

std::shared_ptr<Transform> Component::transform() const {
  auto* go = gameObjectPtr();
  return go ? go->transform() : nullptr;
}

bool Component::CompareTag(std::string_view tag) const {
  auto* go = gameObjectPtr();
  return go && go->CompareTag(tag);
}

void Component::Attach(GameObject& owner) {
  game_object_ = &owner;
  // shared_from_this needs the owner to be held by a shared_ptr already.
  game_object_ref_ = std::static_pointer_cast<GameObject>(owner.shared_from_this());
  SetName(owner.GetName());
}

void Component::Detach() {
  game_object_ = nullptr;
  game_object_ref_.reset();
}

void Component::OnDestroyImmediate() {
  // Reads the field directly, since gameObjectPtr() answers null once the component is destroyed.
  if (game_object_) game_object_->RemoveComponent(*this);
  Detach();
}

}  // namespace engine
