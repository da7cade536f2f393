#pragma once
// A part attached to a scene object (GameObject). A component knows its object
// for as long as both live; once either is destroyed, gameObject() is null.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
  ENGINE_OBJECT_TYPE(Component, Object, "Engine.Component")

 public:
  ~Component() override;

  std::shared_ptr<GameObject> gameObject() const;
  // The same object without taking a reference; null once destroyed.
  GameObject* gameObjectPtr() const { return IsDestroyed() ? nullptr : game_object_; }
  std::shared_ptr<Transform> transform() const;
  bool CompareTag(std::string_view tag) const;

  // Shortcuts to the object's components (defined in game_object.h).
  template <class T>
  std::shared_ptr<T> GetComponent() const;
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const;

 protected:
  Component() = default;
  // Called once the component is on its object, before any Awake.
  virtual void OnAttached() {}
  // The object, also while this component's own destruction runs.
  GameObject* attachedGameObject() const { return game_object_; }
  void OnDestroyImmediate() override;

 private:
  friend class GameObject;
  void Attach(GameObject& owner);
  void Detach();

  GameObject* game_object_ = nullptr;
  std::weak_ptr<GameObject> game_object_ref_;
};

}  // namespace engine
