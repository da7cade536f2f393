/*
 * Keeps game objects, their components and their place in the scene tree consistent as they are
 * created, switched on and off, and destroyed. Create enters a new object in a scene's roots and
 * in the runtime's object table, whose shared pointer keeps it alive. Activity flows from parents
 * to children through RefreshActiveInHierarchy, which wakes behaviours or stops their sequences.
 * SendDestroyNotifications tells a whole tree of its end, while OnDestroyImmediate takes the tree
 * apart and parks objects and components in the graveyard, so that code still running on them
 * keeps a live object.
 */
#include "engine/game_object.h"

#include <algorithm>

#include "engine/behaviour.h"
#include "engine/detail/runtime.h"
#include "engine/scene.h"

namespace engine {

std::shared_ptr<GameObject> GameObject::Create(std::string name) {
  auto& rt = detail::runtime();
  auto go = std::make_shared<GameObject>(Key{}, std::move(name));
  go->transform_ = std::make_shared<Transform>();
  go->components_.push_back(go->transform_);
  go->transform_->Attach(*go);
  // A new object has no parent, so it is listed among the roots of the scene being built, or else
  // of the active one.
  Scene* target = rt.build_target ? rt.build_target : rt.active_scene.get();
  go->scene_ = target;
  target->roots_.push_back(go.get());
  rt.objects.emplace(go->GetInstanceID(), go);
  return go;
}

GameObject::GameObject(Key, std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() {
  // Components are shared and may outlive the object, so each is told to let go of it.
  for (auto& c : components_) c->Detach();
}

std::shared_ptr<Scene> GameObject::scene() const {
  return scene_ && !IsDestroyed() ? scene_->shared_from_this() : nullptr;
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active || IsDestroyed()) return;
  active_self_ = active;
  RefreshActiveInHierarchy();
}

void GameObject::RefreshActiveInHierarchy() {
  Transform* parent = transform_->parentPtr();
  GameObject* parent_go = parent ? parent->gameObjectPtr() : nullptr;
  // A parent Transform whose object is gone counts as inactive.
  bool parent_active = !parent || (parent_go && parent_go->active_in_hierarchy_);
  bool now = active_self_ && parent_active;
  // Children depend only on this result and their own flags, so without a change here nothing
  // below needs a visit.
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  // Index loop: an Awake may add components to this very object.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(components_[i].get());
    if (!b) continue;
    if (now) {
      detail::BehaviourAccess::Wake(*b);
      // Waking runs component code that may switch this object off or destroy it; the remaining
      // behaviours and the children must then not be woken.
      if (!active_in_hierarchy_ || IsDestroyed()) return;
    } else {
      detail::runtime().scheduler.StopOwner(b);
    }
  }
  // Comes after this object's own flag is set, because each child reads its parent's flag.
  auto children = transform_->children();
  for (Transform* child : children) {
    if (auto* go = child->gameObjectPtr()) go->RefreshActiveInHierarchy();
  }
}

void GameObject::AttachComponent(const std::shared_ptr<Component>& component) {
  // Listed and attached first, so that OnAttached and Wake can already find the object and its
  // other components.
  components_.push_back(component);
  component->Attach(*this);
  component->OnAttached();
  if (active_in_hierarchy_)
    if (auto* b = dynamic_cast<Behaviour*>(component.get())) detail::BehaviourAccess::Wake(*b);
}

void GameObject::RemoveComponent(Component& component) {
  auto it = std::find_if(components_.begin(), components_.end(), [&](const auto& c) { return c.get() == &component; });
  if (it == components_.end()) return;
  // The graveyard keeps the component alive after the erase, since one of its own methods may be
  // running.
  detail::runtime().graveyard.push_back(*it);
  components_.erase(it);
}

std::shared_ptr<Component> GameObject::GetComponent(const TypeInfo& type) const {
  for (const auto& c : components_)
    if (c->GetType().IsSameOrSubclassOf(type)) return c;
  return nullptr;
}

std::vector<std::shared_ptr<Component>> GameObject::GetComponents(const TypeInfo& type) const {
  std::vector<std::shared_ptr<Component>> out;
  for (const auto& c : components_)
    if (c->GetType().IsSameOrSubclassOf(type)) out.push_back(c);
  return out;
}

bool GameObject::SendMessage(std::string_view method) const {
  bool received = false;
  // A copy: a method may add or remove components.
  const auto behaviours = GetComponents<Behaviour>();
  // The call stands left of the ||, so every behaviour gets the message even after one has
  // received it.
  for (const auto& behaviour : behaviours) received = behaviour->ReceiveMessage(method) || received;
  return received;
}

std::shared_ptr<GameObject> GameObject::Find(std::string_view name) {
  for (const auto& [id, go] : detail::runtime().objects)
    if (go->active_in_hierarchy_ && go->GetName() == name) return go;
  return nullptr;
}

std::shared_ptr<GameObject> GameObject::FindWithTag(std::string_view tag) {
  for (const auto& [id, go] : detail::runtime().objects)
    if (go->active_in_hierarchy_ && go->tag_ == tag) return go;
  return nullptr;
}

void GameObject::SetSceneRecursive(Scene* scene) {
  // Only the scene pointers change here; the scenes' root lists are left to the caller.
  scene_ = scene;
  for (Transform* child : transform_->children())
    if (auto* go = child->gameObjectPtr()) go->SetSceneRecursive(scene);
}

void GameObject::OnBeforeDestroy() {
  if (!detail::runtime().silent_teardown) SendDestroyNotifications();
}

void GameObject::SendDestroyNotifications() {
  // Parents first; every OnDestroy of the tree runs while the tree is still whole.
  if (destroy_notified_) return;
  // Set before the callbacks run, so that a destroy begun inside one of them does not notify this
  // object twice.
  destroy_notified_ = true;
  auto components = components_;
  for (const auto& c : components)
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) detail::BehaviourAccess::SendDestroy(*b);
  auto children = transform_->children();
  for (Transform* child : children)
    if (auto* go = child->gameObjectPtr()) go->SendDestroyNotifications();
}

void GameObject::OnDestroyImmediate() {
  auto& rt = detail::runtime();
  auto self = std::static_pointer_cast<GameObject>(shared_from_this());
  // Erasing the object from the table at the end drops a strong reference; this one outlasts the
  // call.
  rt.graveyard.push_back(self);

  auto children = transform_->children();
  // The loop uses its own list, because each child erases itself from children_ while it is
  // destroyed.
  for (Transform* child : children)
    if (auto* go = child->gameObjectPtr()) go->DestroyImmediate();

  // Moved out so that a RemoveComponent call made while a component is destroyed finds nothing and
  // cannot disturb the loop below.
  auto components = std::move(components_);
  components_.clear();
  for (const auto& c : components) {
    rt.graveyard.push_back(c);
    c->DestroyImmediate();
  }

  Transform* parent = transform_->parent_;
  if (parent) {
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), transform_.get()), siblings.end());
  } else if (scene_) {
    auto& roots = scene_->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
  }
  transform_->parent_ = nullptr;
  transform_->children_.clear();
  scene_ = nullptr;
  active_in_hierarchy_ = false;
  rt.objects.erase(GetInstanceID());
}

}  // namespace engine
