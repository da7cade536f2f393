/*
 * Works out world values by walking up parent_ at each call, with nothing cached, so a change to a
 * parent shows at once in its children. The hierarchy is held in raw pointers: a child stands in
 * its parent's children_, a root's GameObject in its scene's roots_. SetParent moves the object
 * between these lists and SetSiblingIndex reorders it within one. Callers receive shared pointers
 * made on return.
 */
#include "engine/transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace engine {
namespace {

// A zero scale flattens an axis and has no inverse; 0 keeps infinity and NaN out of the result.
float SafeDivide(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

template <class T>
void EraseValue(std::vector<T*>& list, T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// The index counts places after the value is taken out: moving A to 1 in A, B, C gives B, A, C. An
// index past the end appends.
template <class T>
void MoveTo(std::vector<T*>& list, T* value, int index) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it == list.end()) return;
  list.erase(it);
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, value);
}

// Needs a Transform that a shared_ptr already owns; null gives null.
std::shared_ptr<Transform> SharedOf(Transform* t) {
  return t ? std::static_pointer_cast<Transform>(t->shared_from_this()) : nullptr;
}

}  // namespace

Transform::~Transform() = default;

Vector3 Transform::TransformPoint(const Vector3& local) const {
  // With scale 2, no rotation and position x 1, local x 3 becomes 3 × 2 + 1 = 7, which the parent
  // then carries further up.
  Vector3 p = local_rotation_ * Vector3::Scale(local_scale_, local) + local_position_;
  return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
  // The parents are undone first, from the root down, then this level in reverse order: world x 7
  // gives (7 - 1) / 2 = 3.
  Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vector3 q = Quaternion::Inverse(local_rotation_) * (p - local_position_);
  return {SafeDivide(q.x, local_scale_.x), SafeDivide(q.y, local_scale_.y), SafeDivide(q.z, local_scale_.z)};
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(local_position_) : local_position_; }

void Transform::SetPosition(const Vector3& world) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_; }

void Transform::SetRotation(const Quaternion& world) {
  // World rotation is parent times local, so the parent's inverse must stand on the left;
  // quaternion products do not commute.
  local_rotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * world : world;
}

Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::Scale(parent_->lossyScale(), local_scale_) : local_scale_;
}

std::shared_ptr<Transform> Transform::parent() const { return SharedOf(parent_); }

std::shared_ptr<Transform> Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return SharedOf(const_cast<Transform*>(t));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  // The walk starts at the object itself, so it counts as its own child; SetParent relies on this
  // to refuse itself.
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

bool Transform::SetParent(Transform* parent, bool world_position_stays) {
  GameObject* go = gameObjectPtr();
  if (!go || go->IsDestroyed()) return false;
  // Returning before the lists are touched keeps the object's place among its siblings.
  if (parent == parent_) return true;
  if (parent) {
    GameObject* parent_go = parent->gameObjectPtr();
    if (!parent_go || parent_go->IsDestroyed()) {
      Log::Error(fmt::format("SetParent object[{}] error[the new parent is destroyed]", go->GetName()));
      return false;
    }
    // A loop in the parents would make every walk up the chain endless.
    if (parent->IsChildOf(*this)) {
      Log::Error(fmt::format("SetParent object[{}] parent[{}] error[the parent is the object or one of its children]",
                             go->GetName(), parent_go->GetName()));
      return false;
    }
  }

  Vector3 world_position, world_scale;
  Quaternion world_rotation;
  // Must be read before parent_ changes, since these follow the old chain.
  if (world_position_stays) {
    world_position = position();
    world_rotation = rotation();
    world_scale = lossyScale();
  }

  // An object is listed under its parent or among the scene's roots, not both, so it leaves just
  // one list.
  if (parent_) {
    EraseValue(parent_->children_, this);
  } else if (go->scene_) {
    EraseValue(go->scene_->roots_, go);
  }
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(this);
    Scene* parent_scene = parent->gameObjectPtr()->scene_;
    if (parent_scene != go->scene_) go->SetSceneRecursive(parent_scene);
  } else if (go->scene_) {
    go->scene_->roots_.push_back(go);
  }

  if (world_position_stays) {
    SetPosition(world_position);
    SetRotation(world_rotation);
    // World scale 6 under a parent of scale 2 gives local scale 3; an axis where the parent's
    // scale is 0 gets 0.
    Vector3 parent_scale = parent ? parent->lossyScale() : Vector3::one();
    local_scale_ = {SafeDivide(world_scale.x, parent_scale.x), SafeDivide(world_scale.y, parent_scale.y),
                    SafeDivide(world_scale.z, parent_scale.z)};
  }
  // Runs once parent_ and the lists describe the new place.
  go->RefreshActiveInHierarchy();
  return true;
}

std::shared_ptr<Transform> Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return SharedOf(children_[static_cast<std::size_t>(index)]);
}

// "arm/hand" looks for a direct child "arm", then for "hand" directly below it. The first match at
// each level is final: if a second "arm" holds the "hand", the result is null.
std::shared_ptr<Transform> Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (Transform* child : current->children_) {
      auto* go = child->gameObjectPtr();
      if (go && go->GetName() == part) {
        next = child;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  // An empty path never leaves this Transform and gives null.
  return current == this ? nullptr : SharedOf(const_cast<Transform*>(current));
}

int Transform::GetSiblingIndex() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
  }
  GameObject* go = gameObjectPtr();
  // Without a scene there is no list to count in.
  if (!go || !go->scene_) return 0;
  auto& roots = go->scene_->roots_;
  return static_cast<int>(std::find(roots.begin(), roots.end(), go) - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (parent_) {
    MoveTo(parent_->children_, this, index);
    return;
  }
  GameObject* go = gameObjectPtr();
  if (go && go->scene_) MoveTo(go->scene_->roots_, go, index);
}

// MoveTo clamps this to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(std::numeric_limits<int>::max()); }

void Transform::OnDestroyImmediate() {
  // A Transform goes with its object: destroying one destroys the other.
  GameObject* go = attachedGameObject();
  // The IsDestroyed test ends the mutual destruction when the object is already going.
  if (go && !go->IsDestroyed()) go->DestroyImmediate();
  Component::OnDestroyImmediate();
}

}  // namespace engine
