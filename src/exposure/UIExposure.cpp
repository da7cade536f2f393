// Pointer and key input, the camera's screen conversions, renderer bounds
// and the UI elements, for scripts (table "Engine").

#include <memory>
#include <string>

#include "binding/engine_event.h"
#include "binding/lua_error.h"
#include "binding/namespace.h"
#include "engine/bounds.h"
#include "engine/camera.h"
#include "engine/color.h"
#include "engine/event_system.h"
#include "engine/input.h"
#include "engine/sprite.h"
#include "engine/sprite_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"

namespace exposure {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Input;
using engine::InputEvent;
using engine::InputEventKind;
using engine::Vector2;
using engine::Vector3;

// Looks the name up among the input event kinds, then holds it to the family the caller can build
// an event from: a pointer event needs a position, a key event a key name. An unknown name and a
// name from the other family both end in a ScriptError. For example, SendPointer given key_down
// has pointer true but is_pointer false, so the script gets the message that lists press, move and
// release.
InputEventKind KindNamed(const std::string& name, bool pointer) {
  InputEventKind kind;
  const bool known = engine::InputEventKindFromName(name, kind);
  const bool is_pointer =
      kind == InputEventKind::PointerDown || kind == InputEventKind::PointerMove || kind == InputEventKind::PointerUp;
  // Comparing the two flags catches a mix-up in both directions, so one test serves SendPointer
  // and SendKey. The message names the events the caller would have accepted.
  if (!known || is_pointer != pointer)
    throw binding::ScriptError(
        "'" + name + "' is not a " +
        (pointer ? std::string("pointer event (press, move, release)") : std::string("key event (key_down, key_up)")));
  return kind;
}

// Nothing is cached on this side: the lambdas capture nothing and ask the engine each time a
// script reads a property or calls a function. The two Send functions differ from the plain
// queries in that they turn a refusal into a ScriptError.
void RegisterInputClasses(const binding::Namespace& ns) {
  ns.StaticClass("Input")
      .Property("mousePosition", [] { return Input::mousePosition(); })
      .Property("anyKey", [] { return Input::anyKey(); })
      .Function("GetMouseButton", [](int button) { return Input::GetMouseButton(button); })
      .Function("GetMouseButtonDown", [](int button) { return Input::GetMouseButtonDown(button); })
      .Function("GetMouseButtonUp", [](int button) { return Input::GetMouseButtonUp(button); })
      .Function("GetKey", [](std::string key) { return Input::GetKey(key); })
      .Function("GetKeyDown", [](std::string key) { return Input::GetKeyDown(key); })
      .Function("GetKeyUp", [](std::string key) { return Input::GetKeyUp(key); })
      .Function("SendPointer",
                [](std::string kind, float x, float y) {
                  // KindNamed runs while the argument is being built, so a wrong event name throws
                  // before anything is sent. A false result from Send is therefore put down to the
                  // position.
                  if (!Input::Send(InputEvent::Pointer(KindNamed(kind, true), {x, y})))
                    throw binding::ScriptError("a pointer position must be finite");
                })
      .Function("SendKey", [](std::string kind, std::string key) {
        // The kind is settled first here too, which is why a refusal by Send is reported as a bad
        // key name and not as a bad event name.
        if (!Input::Send(InputEvent::Key(KindNamed(kind, false), key)))
          throw binding::ScriptError("'" + key + "' is not a key name");
      });

  ns.StaticClass("EventSystem")
      .Function("Raycast", [](Vector2 screen) { return engine::EventSystem::Raycast(screen); })
      .Property("isPointerOverGameObject", [] { return engine::EventSystem::IsPointerOverGameObject(); });

  // The pixel sizes are bound without a setter, as are the renderer's bounds below, so scripts get
  // them as results to read.
  ns.Class<engine::Camera>("Camera")
      .Property("pixelWidth", &engine::Camera::pixelWidth)
      .Property("pixelHeight", &engine::Camera::pixelHeight)
      .Method("ScreenToWorldPoint", &engine::Camera::ScreenToWorldPoint)
      .Method("WorldToScreenPoint", &engine::Camera::WorldToScreenPoint);
  ns.Class<engine::SpriteRenderer>("SpriteRenderer").Property("bounds", &engine::SpriteRenderer::bounds);
}

// Each component class is declared, given its members and then passed to TagComponentClass;
// Graphic is the exception and does that last step by hand. The event classes are set up just
// before the component whose property hands them out.
void RegisterUIClasses(const binding::Namespace& ns) {
  auto canvas = ns.Class<engine::Canvas>("Canvas");
  canvas
      .Property("sortingOrder", &engine::Canvas::sortingOrder,
                [](engine::Canvas& c, int order) { c.SetSortingOrder(order); })
      .Property("scaleFactor", &engine::Canvas::scaleFactor,
                [](engine::Canvas& c, float factor) { c.SetScaleFactor(factor); });
  TagComponentClass(canvas, true);

  auto rect = ns.Class<engine::RectTransform>("RectTransform");
  // The getter lambdas for sizeDelta and pivot return by value, so a script holds its own vector.
  // To change the element it has to assign a whole vector back, which is what reaches SetSizeDelta
  // or SetPivot.
  rect.Property(
          "sizeDelta", [](engine::RectTransform& r) { return r.sizeDelta(); },
          [](engine::RectTransform& r, Vector2 size) { r.SetSizeDelta(size); })
      .Property(
          "pivot", [](engine::RectTransform& r) { return r.pivot(); },
          [](engine::RectTransform& r, Vector2 pivot) { r.SetPivot(pivot); })
      .Property("rect", &engine::RectTransform::rect)
      .Method("ContainsScreenPoint", &engine::RectTransform::ContainsScreenPoint)
      .StaticFunction("Of", [](std::shared_ptr<GameObject> go) { return engine::RectTransform::Of(go.get()); });
  TagComponentClass(rect, true);

  auto graphic = ns.Class<engine::Graphic>("Graphic");
  graphic
      .Property(
          "color", [](engine::Graphic& g) { return g.color(); }, [](engine::Graphic& g, Color c) { g.SetColor(c); })
      .Property("raycastTarget", &engine::Graphic::raycastTarget,
                [](engine::Graphic& g, bool on) { g.SetRaycastTarget(on); })
      .Property("rectTransform", [](engine::Graphic& g) { return g.rectTransform(); });
  // Abstract: scripts look a graphic up but add an Image or a Text.
  graphic.Constant(std::string(kTypeNameField), std::string(engine::Graphic::StaticType().full_name));
  // The type is registered directly, with null as the second argument, because a Graphic cannot be
  // created on its own. A new concrete graphic should follow Image and Text and go through
  // TagComponentClass.
  RegisterComponentType(engine::Graphic::StaticType(), nullptr);

  auto image = ns.Class<engine::Image>("Image");
  // The setter takes its own shared pointer and moves it on, so handing the sprite over costs no
  // extra reference count. A null pointer is forwarded unchanged.
  image.Property(
      "sprite", [](engine::Image& i) { return i.sprite(); },
      [](engine::Image& i, std::shared_ptr<engine::Sprite> s) { i.SetSprite(std::move(s)); });
  TagComponentClass(image, true);

  // The names give the row first and the column second, three of each, so all nine combinations
  // are listed. Text's alignment property below reads and writes these values.
  ns.Enum<engine::TextAnchor>("TextAnchor")
      .Value("UpperLeft", engine::TextAnchor::UpperLeft)
      .Value("UpperCenter", engine::TextAnchor::UpperCenter)
      .Value("UpperRight", engine::TextAnchor::UpperRight)
      .Value("MiddleLeft", engine::TextAnchor::MiddleLeft)
      .Value("MiddleCenter", engine::TextAnchor::MiddleCenter)
      .Value("MiddleRight", engine::TextAnchor::MiddleRight)
      .Value("LowerLeft", engine::TextAnchor::LowerLeft)
      .Value("LowerCenter", engine::TextAnchor::LowerCenter)
      .Value("LowerRight", engine::TextAnchor::LowerRight);
  auto text = ns.Class<engine::Text>("Text");
  text.Property(
          "text", [](engine::Text& t) { return t.text(); }, [](engine::Text& t, std::string s) { t.SetText(s); })
      .Property("fontSize", &engine::Text::fontSize, [](engine::Text& t, int size) { t.SetFontSize(size); })
      .Property("alignment", &engine::Text::alignment, [](engine::Text& t, engine::TextAnchor a) { t.SetAlignment(a); })
      .Property("preferredWidth", &engine::Text::preferredWidth)
      .Property("preferredHeight", &engine::Text::preferredHeight);
  TagComponentClass(text, true);

  auto clicked = ns.Class<engine::ButtonClickedEvent>("ButtonClickedEvent");
  // The empty type list means that a click carries no value, unlike the slider's event, which is
  // set up with a float.
  binding::AddEventMembers<>(clicked);
  auto button = ns.Class<engine::Button>("Button");
  // onClick has no setter: scripts work on the event object the button already has and cannot swap
  // in another.
  button.Property("onClick", &engine::Button::onClick)
      .Property("interactable", &engine::Button::interactable,
                [](engine::Button& b, bool on) { b.SetInteractable(on); })
      .Method("Press", &engine::Button::Press);
  TagComponentClass(button, true);

  auto changed = ns.Class<engine::SliderEvent>("SliderEvent");
  binding::AddEventMembers<float>(changed);
  auto slider = ns.Class<engine::Slider>("Slider");
  // The two rect properties accept a GameObject, not a RectTransform. No limits are checked here:
  // value and normalizedValue go straight to their own setters, so any clamping or rounding is up
  // to the slider.
  slider.Property("minValue", &engine::Slider::minValue, [](engine::Slider& s, float v) { s.SetMinValue(v); })
      .Property("maxValue", &engine::Slider::maxValue, [](engine::Slider& s, float v) { s.SetMaxValue(v); })
      .Property("wholeNumbers", &engine::Slider::wholeNumbers,
                [](engine::Slider& s, bool on) { s.SetWholeNumbers(on); })
      .Property("value", &engine::Slider::value, [](engine::Slider& s, float v) { s.SetValue(v); })
      .Property("normalizedValue", &engine::Slider::normalizedValue,
                [](engine::Slider& s, float t) { s.SetNormalizedValue(t); })
      .Property("interactable", &engine::Slider::interactable,
                [](engine::Slider& s, bool on) { s.SetInteractable(on); })
      .Property("fillRect", &engine::Slider::fillRect,
                [](engine::Slider& s, std::shared_ptr<GameObject> go) { s.SetFillRect(go); })
      .Property("handleRect", &engine::Slider::handleRect,
                [](engine::Slider& s, std::shared_ptr<GameObject> go) { s.SetHandleRect(go); })
      .Property("onValueChanged", &engine::Slider::onValueChanged);
  TagComponentClass(slider, true);
}

}  // namespace

// Both functions open the same Engine table, so input and UI classes end up side by side. The
// Namespace is a temporary, which is enough because no registered lambda refers to it.
void RegisterEngineInput(const Env& env) { RegisterInputClasses(binding::Namespace(env, "Engine")); }
void RegisterEngineUI(const Env& env) { RegisterUIClasses(binding::Namespace(env, "Engine")); }

}  // namespace exposure
