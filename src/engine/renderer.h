#pragma once
// A component that draws its object. Renderers share a material until one is
// asked for its own (material()), which copies the shared one once, so
// parameters set on one renderer do not reach the others.

#include <memory>

#include "engine/bounds.h"
#include "engine/component.h"
#include "engine/material.h"

namespace engine {

class Renderer : public Component {
  ENGINE_OBJECT_TYPE(Renderer, Component, "Engine.Renderer")

 public:
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Higher orders draw later (on top), before depth is considered.
  int sortingOrder() const { return sorting_order_; }
  void SetSortingOrder(int order) { sorting_order_ = order; }

  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }
  void SetSharedMaterial(std::shared_ptr<Material> material);
  // This renderer's own material: a copy of the shared one, made on first use.
  const std::shared_ptr<Material>& material();
  void SetMaterial(std::shared_ptr<Material> material);

  // What the renderer covers in world space; an empty box at the object's
  // position for a renderer that draws nothing.
  virtual Bounds bounds() const;

 protected:
  Renderer();

 private:
  bool enabled_ = true;
  bool owns_material_ = false;
  int sorting_order_ = 0;
  std::shared_ptr<Material> material_;
};

}  // namespace engine
