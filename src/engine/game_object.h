#pragma once
// A scene object: a name, a tag, an active flag, a Transform and components.
//
// Objects are made with GameObject::Create and belong to the active scene
// (or the scene being loaded) from then on; the engine holds them until they
// are destroyed. Destroying an object destroys its children and components.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/transform.h"

namespace engine {

class Scene;

class GameObject final : public Object {
  ENGINE_OBJECT_TYPE(GameObject, Object, "Engine.GameObject")
  struct Key {
    explicit Key() = default;
  };

 public:
  static constexpr std::string_view kDefaultName = "New Game Object";
  static constexpr std::string_view kUntagged = "Untagged";

  static std::shared_ptr<GameObject> Create(std::string name = std::string(kDefaultName));
  GameObject(Key, std::string name);
  ~GameObject() override;

  const std::shared_ptr<Transform>& transform() const { return transform_; }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  // Activating wakes the behaviours that have not woken yet, parents first;
  // deactivating stops the sequences of the behaviours below.
  void SetActive(bool active);

  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  // Null once the object is destroyed.
  std::shared_ptr<Scene> scene() const;

  // Adds a component built from `args`. On an active object a behaviour
  // wakes before this returns. Null on a destroyed object.
  template <class T, class... A>
  std::shared_ptr<T> AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    static_assert(!std::is_same_v<T, Transform>, "every object has its one Transform already");
    if (IsDestroyed()) return nullptr;
    auto component = std::make_shared<T>(std::forward<A>(args)...);
    AttachComponent(component);
    return component;
  }

  // First component of type T (or derived from it), in the order added.
  template <class T>
  std::shared_ptr<T> GetComponent() const {
    for (const auto& c : components_)
      if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<std::shared_ptr<T>> GetComponents() const {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& c : components_)
      if (auto t = std::dynamic_pointer_cast<T>(c)) out.push_back(std::move(t));
    return out;
  }
  // This object's first, then its children's depth-first.
  template <class T>
  std::shared_ptr<T> GetComponentInChildren(bool include_inactive = false) const;

  // By the engine's type names, for the script binding.
  std::shared_ptr<Component> GetComponent(const TypeInfo& type) const;
  std::vector<std::shared_ptr<Component>> GetComponents(const TypeInfo& type) const;
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  // Calls the method of that name on every behaviour of this object that has
  // one (ReceiveMessage); true when one did. Exceptions reach the caller.
  bool SendMessage(std::string_view method) const;

  // First active object of that name / tag in any loaded or persistent scene.
  static std::shared_ptr<GameObject> Find(std::string_view name);
  static std::shared_ptr<GameObject> FindWithTag(std::string_view tag);

 protected:
  void OnBeforeDestroy() override;
  void OnDestroyImmediate() override;

 private:
  friend class Component;
  friend class Transform;
  friend class SceneManager;
  friend struct SceneAccess;

  void AttachComponent(const std::shared_ptr<Component>& component);
  void RemoveComponent(Component& component);
  void RefreshActiveInHierarchy();
  void SendDestroyNotifications();
  void SetSceneRecursive(Scene* scene);

  std::shared_ptr<Transform> transform_;
  std::vector<std::shared_ptr<Component>> components_;  // the Transform first
  std::string tag_{kUntagged};
  Scene* scene_ = nullptr;  // set while the object is alive
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroy_notified_ = false;
};

template <class T>
std::shared_ptr<T> Component::GetComponent() const {
  auto* go = gameObjectPtr();
  return go ? go->GetComponent<T>() : nullptr;
}

template <class T>
std::vector<std::shared_ptr<T>> Component::GetComponents() const {
  auto* go = gameObjectPtr();
  return go ? go->GetComponents<T>() : std::vector<std::shared_ptr<T>>{};
}

template <class T>
std::shared_ptr<T> GameObject::GetComponentInChildren(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return nullptr;
  if (auto c = GetComponent<T>()) return c;
  for (Transform* child : transform_->children()) {
    if (auto* go = child->gameObjectPtr())
      if (auto c = go->GetComponentInChildren<T>(include_inactive)) return c;
  }
  return nullptr;
}

}  // namespace engine
