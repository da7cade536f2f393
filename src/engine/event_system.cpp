/*
 * Turns pointer presses, moves and releases into handler calls on game objects. One process-wide
 * state carries a press from PointerDown, which picks the press, click and drag targets, through
 * PointerMove to PointerUp, which clears them. Each event hit-tests the screen, climbs the parents
 * to find a handler, and runs the matching behaviours through RunHandler. Targets are held weakly
 * and checked again before use, since handlers may destroy objects between or during events.
 */
#include "engine/event_system.h"

#include "engine/camera.h"
#include "engine/detail/runtime.h"
#include "engine/sprite_compositor.h"
#include "engine/ui/ui_compositor.h"

namespace engine {
namespace {

struct PointerState {
  bool pressed = false;
  Vector2 position;
  Vector2 press_position;
  bool dragging = false;
  // A weak reference does not keep the object alive, but one that is destroyed and still in memory
  // can be locked, so users of these fields also test IsNull.
  std::weak_ptr<GameObject> press;  // took the press (its down handler, or what was hit)
  std::weak_ptr<GameObject> drag;   // gets OnDrag
  std::weak_ptr<GameObject> click;  // the click handler the press would click
};

PointerState& State() {
  static PointerState state;
  return state;
}

// The handler interfaces are unrelated to Component, so dynamic_cast has to find them across the
// object's full type.
template <class I>
bool Handles(GameObject& go) {
  for (const auto& c : go.components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (b && b->isActiveAndEnabled() && dynamic_cast<I*>(c.get())) return true;
  }
  return false;
}

// The object itself or its nearest parent with an enabled handler of kind I.
template <class I>
std::shared_ptr<GameObject> FindHandler(const std::shared_ptr<GameObject>& start) {
  // An inactive object or one without a handler is passed over and the climb goes on to its
  // parent.
  for (Transform* t = start ? start->transform().get() : nullptr; t; t = t->parentPtr()) {
    GameObject* go = t->gameObjectPtr();
    if (go && go->activeInHierarchy() && Handles<I>(*go))
      return std::static_pointer_cast<GameObject>(go->shared_from_this());
  }
  return nullptr;
}

template <class I, class Call>
void Execute(const std::shared_ptr<GameObject>& target, std::string_view hook, PointerEventData& event, Call call) {
  if (IsNull(target)) return;
  // Copied first: a handler may add or remove components.
  const std::vector<std::shared_ptr<Component>> components = target->components();
  for (const auto& c : components) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    auto* handler = dynamic_cast<I*>(c.get());
    // Tested just before each call, so a behaviour that an earlier handler disabled is skipped.
    // The event is shared by reference, so later handlers see changes made by earlier ones.
    if (!b || !handler || !b->isActiveAndEnabled()) continue;
    detail::RunHandler(*b, hook, [&] { call(*handler, event); });
  }
}

PointerEventData EventData(const PointerState& s, Vector2 position, Vector2 delta,
                           const std::shared_ptr<GameObject>& hit) {
  PointerEventData e;
  e.position = position;
  e.delta = delta;
  e.pressPosition = s.press_position;
  e.pointerCurrentRaycast = hit;
  e.pointerPress = s.press.lock();
  e.dragging = s.dragging;
  return e;
}

}  // namespace

std::vector<std::shared_ptr<GameObject>> EventSystem::RaycastAll(Vector2 screen) {
  std::vector<std::shared_ptr<GameObject>> hits;
  for (const auto& graphic : UICompositor::Hits(screen))
    if (auto go = graphic->gameObject()) hits.push_back(std::move(go));
  if (auto camera = Camera::main()) {
    const Vector3 world = camera->ScreenToWorldPoint({screen.x, screen.y, 0.0f});
    // The draw order runs back to front, so it is walked in reverse to put the front sprite first.
    // Sprites come after all UI hits, and without a main camera there are only UI hits.
    const auto order = SpriteCompositor::DrawOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if ((*it)->bounds().ContainsXY(world.x, world.y))
        if (auto go = (*it)->gameObject()) hits.push_back(std::move(go));
  }
  return hits;
}

std::shared_ptr<GameObject> EventSystem::Raycast(Vector2 screen) {
  auto hits = RaycastAll(screen);
  return hits.empty() ? nullptr : hits.front();
}

bool EventSystem::IsPointerOverGameObject() {
  const PointerState& s = State();
  // Asks about the object that took the press, not what lies under the pointer now; a press over
  // nothing gives false.
  return s.pressed && !IsNull(s.press.lock());
}

void EventSystem::PointerDown(Vector2 screen) {
  PointerState& s = State();
  if (s.pressed) PointerUp(s.position);  // a second press without a release ends the first
  s = PointerState{};
  s.pressed = true;
  s.position = s.press_position = screen;
  const auto hit = Raycast(screen);
  auto down = FindHandler<IPointerDownHandler>(hit);
  auto click = FindHandler<IPointerClickHandler>(hit);
  // If a label is hit and only its parent handles clicks, the parent takes the press and so is the
  // one offered OnPointerUp later. With neither handler found, the hit object itself takes it.
  s.press = down ? down : click ? click : hit;
  s.click = click;
  s.drag = FindHandler<IDragHandler>(hit);
  PointerEventData event = EventData(s, screen, {}, hit);
  Execute<IPointerDownHandler>(down, "OnPointerDown", event,
                               [](IPointerDownHandler& h, PointerEventData& e) { h.OnPointerDown(e); });
}

void EventSystem::PointerMove(Vector2 screen) {
  PointerState& s = State();
  const Vector2 delta = screen - s.position;
  // Updated even while nothing is pressed, so that the next delta starts from the latest position.
  s.position = screen;
  if (!s.pressed || delta == Vector2::zero()) return;
  // Set even when there is no drag target, because the release event reports it too.
  s.dragging = true;
  auto drag = s.drag.lock();
  if (IsNull(drag)) return;
  PointerEventData event = EventData(s, screen, delta, Raycast(screen));
  Execute<IDragHandler>(drag, "OnDrag", event, [](IDragHandler& h, PointerEventData& e) { h.OnDrag(e); });
}

void EventSystem::PointerUp(Vector2 screen) {
  PointerState& s = State();
  if (!s.pressed) {
    s.position = screen;
    return;
  }
  const Vector2 delta = screen - s.position;
  s.position = screen;
  // A release at a new place counts as movement but sends no OnDrag.
  if (delta != Vector2::zero()) s.dragging = true;
  const auto hit = Raycast(screen);
  PointerEventData event = EventData(s, screen, delta, hit);
  // Locked before any handler runs, which keeps both objects in memory through the calls below.
  const auto press = s.press.lock();
  const auto click = s.click.lock();
  // Cleared before the handlers run, so IsPointerOverGameObject is already false inside them.
  s.pressed = false;
  Execute<IPointerUpHandler>(press, "OnPointerUp", event,
                             [](IPointerUpHandler& h, PointerEventData& e) { h.OnPointerUp(e); });
  // Checked after OnPointerUp, which may have destroyed or disabled the target. Releasing over
  // another child of the same click handler still clicks, and so does a release after dragging.
  if (!IsNull(click) && FindHandler<IPointerClickHandler>(hit) == click)
    Execute<IPointerClickHandler>(click, "OnPointerClick", event,
                                  [](IPointerClickHandler& h, PointerEventData& e) { h.OnPointerClick(e); });
  s.press.reset();
  s.drag.reset();
  s.click.reset();
  s.dragging = false;
}

namespace detail {
// Forgets a held press without sending OnPointerUp or OnPointerClick.
void ResetEventSystem() { State() = PointerState{}; }
}  // namespace detail

}  // namespace engine
