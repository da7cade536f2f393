/*
 * Gathers the visible graphics into one back-to-front list that serves both painting and hit
 * testing, so what is drawn on top is also hit first. The list is rebuilt on each call from the
 * runtime's objects, with no state kept between calls.
 */
#include "engine/ui/ui_compositor.h"

#include <algorithm>

#include "engine/detail/runtime.h"
#include "engine/game_object.h"
#include "engine/screen.h"
#include "engine/ui/canvas.h"

namespace engine {
namespace {

// Starts at the parent, so an object's own canvas does not count. A canvas below another enabled
// one is thus no root: its graphics are collected in the outer canvas's hierarchy and its sorting
// order plays no part.
bool HasCanvasAbove(const Transform& t) {
  for (Transform* p = t.parentPtr(); p; p = p->parentPtr()) {
    GameObject* go = p->gameObjectPtr();
    if (!go) continue;
    for (auto& canvas : go->GetComponents<Canvas>())
      if (canvas->enabled()) return true;
  }
  return false;
}

void Collect(const Transform& t, std::vector<std::shared_ptr<Graphic>>& out) {
  GameObject* go = t.gameObjectPtr();
  // An inactive object cuts off its whole subtree.
  if (!go || !go->activeInHierarchy()) return;
  for (auto& graphic : go->GetComponents<Graphic>())
    if (graphic->enabled()) out.push_back(std::move(graphic));
  for (Transform* child : t.children()) Collect(*child, out);
}

}  // namespace

std::vector<std::shared_ptr<Graphic>> UICompositor::DrawOrder() {
  std::vector<std::shared_ptr<Canvas>> roots;
  for (const auto& [id, go] : detail::runtime().objects) {
    if (!go->activeInHierarchy() || HasCanvasAbove(*go->transform())) continue;
    for (auto& canvas : go->GetComponents<Canvas>())
      if (canvas->enabled()) {
        roots.push_back(std::move(canvas));
        // One root per object is enough; a second would collect the same subtree twice.
        break;
      }
  }
  // A stable sort keeps canvases of equal order in the sequence the object loop found them.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const auto& a, const auto& b) { return a->sortingOrder() < b->sortingOrder(); });
  std::vector<std::shared_ptr<Graphic>> out;
  for (const auto& canvas : roots) Collect(*canvas->transform(), out);
  return out;
}

void UICompositor::Paint(std::vector<Color32>& pixels, int width, int height) {
  // A frame 960 wide for a screen 1920 wide gives scale_x 0.5.
  const UIPaintTarget target{pixels.data(), width, height, static_cast<double>(width) / Screen::width(),
                             static_cast<double>(height) / Screen::height()};
  for (const auto& graphic : DrawOrder()) graphic->Paint(target);
}

std::vector<std::shared_ptr<Graphic>> UICompositor::Hits(Vector2 screen) {
  std::vector<std::shared_ptr<Graphic>> order = DrawOrder();
  std::vector<std::shared_ptr<Graphic>> hits;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (!(*it)->raycastTarget()) continue;
    auto rt = (*it)->rectTransform();
    if (rt && rt->ContainsScreenPoint(screen)) hits.push_back(*it);
  }
  return hits;
}

}  // namespace engine
