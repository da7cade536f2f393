#pragma once
// Position, rotation and scale of a scene object, and its place in the hierarchy.
//
// Local values are relative to the parent; world values combine the chain of
// parents (scale, then rotation, then position at each level). Every object
// has exactly one Transform, created with it and destroyed with it.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/quaternion.h"
#include "engine/vector3.h"

namespace engine {

class Transform final : public Component {
  ENGINE_OBJECT_TYPE(Transform, Component, "Engine.Transform")

 public:
  Transform() = default;
  ~Transform() override;

  const Vector3& localPosition() const { return local_position_; }
  void SetLocalPosition(const Vector3& p) { local_position_ = p; }
  const Quaternion& localRotation() const { return local_rotation_; }
  void SetLocalRotation(const Quaternion& q) { local_rotation_ = q; }
  const Vector3& localScale() const { return local_scale_; }
  void SetLocalScale(const Vector3& s) { local_scale_ = s; }
  Vector3 localEulerAngles() const { return local_rotation_.eulerAngles(); }
  void SetLocalEulerAngles(const Vector3& degrees) { local_rotation_ = Quaternion::Euler(degrees); }

  Vector3 position() const;
  void SetPosition(const Vector3& world);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& world);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(const Vector3& degrees) { SetRotation(Quaternion::Euler(degrees)); }
  // World scale, ignoring the skew a rotated parent with uneven scale would add.
  Vector3 lossyScale() const;

  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 forward() const { return rotation() * Vector3::forward(); }

  Vector3 TransformPoint(const Vector3& local) const;
  Vector3 InverseTransformPoint(const Vector3& world) const;
  Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(const Vector3& world) const { return Quaternion::Inverse(rotation()) * world; }
  void Translate(const Vector3& world_delta) { SetPosition(position() + world_delta); }

  // Hierarchy. A null parent makes the object a root of the scene it is in; a
  // parent in another scene moves the object (and its children) to that scene.
  // With world_position_stays the object keeps its world position, rotation
  // and scale; otherwise it keeps its local values. A parent that is the
  // object itself or one of its children is refused with an error line.
  std::shared_ptr<Transform> parent() const;
  Transform* parentPtr() const { return parent_; }
  bool SetParent(Transform* parent, bool world_position_stays = true);
  bool SetParent(const std::shared_ptr<Transform>& parent, bool world_position_stays = true) {
    return SetParent(parent.get(), world_position_stays);
  }
  std::shared_ptr<Transform> root() const;
  bool IsChildOf(const Transform& ancestor) const;

  int childCount() const { return static_cast<int>(children_.size()); }
  // Null when the index is out of range.
  std::shared_ptr<Transform> GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // A descendant by name, or by a path of names separated by "/".
  std::shared_ptr<Transform> Find(std::string_view path) const;

  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

 protected:
  void OnDestroyImmediate() override;

 private:
  friend class GameObject;

  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::one();
  Transform* parent_ = nullptr;       // cleared before the parent goes
  std::vector<Transform*> children_;  // each child's object is alive while listed
};

}  // namespace engine
