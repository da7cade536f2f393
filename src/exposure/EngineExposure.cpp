// The engine classes scripts use, in the table "Engine".

#include <cstdint>
#include <memory>
#include <string>

#include "binding/lua_error.h"
#include "binding/namespace.h"
#include "engine/application.h"
#include "engine/behaviour.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/destroy.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/screen.h"
#include "engine/text_asset.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "engine/vector2.h"
#include "engine/vector3.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"
#include "lua/LuaStepSequence.h"

namespace exposure {
namespace {

using engine::Behaviour;
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// Binds the two vector types with writable coordinates. The magnitude is computed from them by the
// engine and has no setter.
void RegisterMath(const binding::Namespace& ns) {
  ns.Class<Vector2>("Vector2")
      .Constructor<>()
      .template Constructor<float, float>()
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y)
      .Property("magnitude", &Vector2::magnitude);
  // Three constructors are told apart by their number of arguments: none, x and y, or x, y and z.
  // The static zero and one call the engine function on each read instead of holding one object
  // that scripts could share and change.
  ns.Class<Vector3>("Vector3")
      .Constructor<>()
      .template Constructor<float, float>()
      .template Constructor<float, float, float>()
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .Property("magnitude", &Vector3::magnitude)
      .StaticProperty("zero", [] { return Vector3::zero(); })
      .StaticProperty("one", [] { return Vector3::one(); });
}

// Binds the scene object classes. Component arguments arrive as a raw Lua reference and are
// resolved by ComponentTypeOf, so a component class has to be tagged or registered before scripts
// can name it here.
void RegisterObjects(const binding::Namespace& ns) {
  ns.Class<Object>("Object")
      .Property(
          "name", [](Object& o) { return o.GetName(); },
          [](Object& o, std::string name) { o.SetName(std::move(name)); })
      .Method("GetInstanceID", [](Object& o) { return static_cast<lua_Integer>(o.GetInstanceID()); })
      .Property(
          "hideFlags", [](Object& o) { return o.hideFlags(); }, [](Object& o, std::uint32_t f) { o.SetHideFlags(f); })
      .StaticFunction("Destroy", [](std::shared_ptr<Object> o) { engine::Destroy(o); })
      .StaticFunction("DestroyImmediate", [](std::shared_ptr<Object> o) { engine::DestroyImmediate(o); })
      .StaticFunction("DontDestroyOnLoad",
                      [](std::shared_ptr<Object> o) {
                        // The engine call takes a reference, so nil has to be filtered out before
                        // the pointer is dereferenced; for nil the function does nothing.
                        if (o) engine::SceneManager::DontDestroyOnLoad(*o);
                      })
      .StaticFunction("IsNull", [](std::shared_ptr<Object> o) { return engine::IsNull(o); });

  // A new object can be made with or without a name; Find looks one up by name, and components are
  // added and fetched by their type argument.
  ns.Class<GameObject>("GameObject")
      .Constructor([] { return GameObject::Create(); })
      .Constructor([](std::string name) { return GameObject::Create(std::move(name)); })
      .Property("transform", [](GameObject& go) { return go.transform(); })
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Method("SetActive", &GameObject::SetActive)
      .Property(
          "tag", [](GameObject& go) { return go.tag(); },
          [](GameObject& go, std::string tag) { go.SetTag(std::move(tag)); })
      .Method("CompareTag", [](GameObject& go, std::string tag) { return go.CompareTag(tag); })
      .Method("AddComponent",
              [](GameObject& go, binding::LuaRef type) -> std::shared_ptr<Component> {
                // An argument that names no registered component throws std::invalid_argument
                // here, before the object is touched.
                const ComponentType& component = ComponentTypeOf(type);
                // A type can be known and still have no add function. LuaCloudMessagingBehaviour,
                // tagged with false, gets past the lookup above and is stopped here with an error
                // that gives its full name; without this check an empty std::function would be
                // called.
                if (!component.add)
                  throw binding::ScriptError(std::string(component.type->full_name) + " cannot be added by scripts");
                // The stored function already knows the concrete class from its registration, so
                // the result comes back as a plain Component pointer.
                return component.add(go);
              })
      .Method("GetComponent",
              [](GameObject& go, binding::LuaRef type) { return go.GetComponent(*ComponentTypeOf(type).type); })
      .StaticFunction("Find", [](std::string name) { return GameObject::Find(name); });

  ns.Class<Component>("Component")
      .Property("gameObject", [](Component& c) { return c.gameObject(); })
      .Property("transform", [](Component& c) { return c.transform(); })
      .Method("GetComponent", [](Component& c, binding::LuaRef type) -> std::shared_ptr<Component> {
        // The game object may be null, in which case the result is nil. The type argument is then
        // not resolved at all, so a wrong type name raises an error only while the component has
        // its object.
        auto go = c.gameObject();
        return go ? go->GetComponent(*ComponentTypeOf(type).type) : nullptr;
      });

  auto behaviour = ns.Class<Behaviour>("Behaviour");
  // StartCoroutine runs a Lua function as a step sequence on this behaviour and returns what
  // StartLuaSequence gives; StopCoroutine takes a handle back and StopAllCoroutines needs none.
  behaviour.Property("enabled", &Behaviour::enabled, [](Behaviour& b, bool on) { b.SetEnabled(on); })
      .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled)
      .Method("StartCoroutine",
              [](Behaviour& b, binding::LuaFunction fn) { return StartLuaSequence(b, std::move(fn)); })
      .Method("StopCoroutine",
              [](Behaviour& b, std::shared_ptr<StepSequenceHandle> h) {
                // Only the handle's id is passed on, to the behaviour the method was called on. A
                // nil handle is ignored, so a script may stop a sequence it never started.
                if (h) b.StopSequence(h->id());
              })
      .Method("StopAllCoroutines", &Behaviour::StopAllSequences);

  // Scripts see the step sequence handle under the name Coroutine. It has no constructor and only
  // tells whether the sequence is running.
  ns.Class<StepSequenceHandle>("Coroutine").Property("isRunning", &StepSequenceHandle::IsRunning);

  // Assigning parent and calling SetParent with one argument both pass true as the engine's second
  // argument. Only the two-argument form lets a script choose, as in t:SetParent(p, false). Keep
  // the first two alike, or the same change of parent would act differently depending on how it is
  // written.
  ns.Class<Transform>("Transform")
      .Property("position", &Transform::position, [](Transform& t, Vector3 p) { t.SetPosition(p); })
      .Property(
          "localPosition", [](Transform& t) { return t.localPosition(); },
          [](Transform& t, Vector3 p) { t.SetLocalPosition(p); })
      .Property(
          "localScale", [](Transform& t) { return t.localScale(); },
          [](Transform& t, Vector3 s) { t.SetLocalScale(s); })
      .Property("parent", &Transform::parent, [](Transform& t, std::shared_ptr<Transform> p) { t.SetParent(p, true); })
      .Method("SetParent", [](Transform& t, std::shared_ptr<Transform> p) { return t.SetParent(p, true); })
      .Method("SetParent", [](Transform& t, std::shared_ptr<Transform> p, bool stays) { return t.SetParent(p, stays); })
      .Property("childCount", &Transform::childCount)
      .Method("GetChild", &Transform::GetChild)
      .Method("Find", [](Transform& t, std::string path) { return t.Find(path); })
      .Property("root", &Transform::root);

  // The main camera is asked for on each read, so a script sees the current one and not the one
  // present at registration.
  auto camera = ns.Class<engine::Camera>("Camera");
  camera.StaticProperty("main", [] { return engine::Camera::main(); })
      .Property("orthographicSize", &engine::Camera::orthographicSize,
                [](engine::Camera& c, float size) { c.SetOrthographicSize(size); });
  // Tagging puts the type name into the class table, which is what lets
  // go:GetComponent(Engine.Camera) and AddComponent resolve it.
  TagComponentClass(camera, true);

  // Text assets are read-only for scripts: there is no constructor and neither property has a
  // setter.
  ns.Class<engine::TextAsset>("TextAsset")
      .Property("text", &engine::TextAsset::text)
      .Property("bytes", [](engine::TextAsset& t) { return t.bytes(); });
}

// These tables have no instances. Their properties are functions run on each read, so values that
// change while the program runs, such as the frame time or the screen size, are never frozen at
// registration.
void RegisterServices(const binding::Namespace& ns) {
  // Quit without an argument ends with exit code 0; the second overload passes on the script's own
  // code.
  ns.StaticClass("Application")
      .Function("Quit", [] { engine::Application::Quit(0); })
      .Function("Quit", [](int code) { engine::Application::Quit(code); })
      .Property("persistentDataPath", [] { return engine::Application::persistentDataPath(); })
      .Property("temporaryCachePath", [] { return engine::Application::temporaryCachePath(); })
      .Property("dataPath", [] { return engine::Application::dataPath(); })
      .Property("streamingAssetsPath", [] { return engine::Application::streamingAssetsPath(); })
      .Property("productName", [] { return engine::Application::productName(); })
      .Property("identifier", [] { return engine::Application::identifier(); })
      .Property("version", [] { return engine::Application::Layout().version; })
      .Property("platform", [] { return engine::Application::platform(); })
      .Property("systemLanguage", [] { return engine::Application::systemLanguage(); })
      .Property("isDevelopmentBuild", [] { return engine::Application::isDevelopmentBuild(); });

  // Only timeScale can be assigned; the other values are the engine's to advance.
  ns.StaticClass("Time")
      .Property("deltaTime", [] { return engine::Time::deltaTime(); })
      .Property("unscaledDeltaTime", [] { return engine::Time::unscaledDeltaTime(); })
      .Property("fixedDeltaTime", [] { return engine::Time::fixedDeltaTime(); })
      .Property("time", [] { return engine::Time::time(); })
      .Property("frameCount", [] { return engine::Time::frameCount(); })
      .Property(
          "timeScale", [] { return engine::Time::timeScale(); }, [](float s) { engine::Time::SetTimeScale(s); });

  // Width and height can only be read, while sleepTimeout also accepts a value, including the two
  // constants of SleepTimeout below.
  ns.StaticClass("Screen")
      .Property(
          "sleepTimeout", [] { return engine::Screen::sleepTimeout(); },
          [](int v) { engine::Screen::SetSleepTimeout(v); })
      .Property("width", [] { return engine::Screen::width(); })
      .Property("height", [] { return engine::Screen::height(); });
  // Bound as constants, unlike the properties around them, because the values are fixed and can be
  // copied once at registration.
  ns.StaticClass("SleepTimeout")
      .Constant("NeverSleep", engine::SleepTimeout::NeverSleep)
      .Constant("SystemSetting", engine::SleepTimeout::SystemSetting);

  // The engine log itself: not gated by the system's log switches.
  ns.StaticClass("Debug")
      .Function("Log", [](std::string line) { engine::Log::Info(line); })
      .Function("LogWarning", [](std::string line) { engine::Log::Warning(line); })
      .Function("LogError", [](std::string line) { engine::Log::Error(line); });
}

}  // namespace

// One namespace object is shared by the three steps, so everything they bind lands in the "Engine"
// table.
void RegisterEngineCore(const Env& env) {
  binding::Namespace ns(env, "Engine");
  RegisterMath(ns);
  RegisterObjects(ns);
  RegisterServices(ns);
}

}  // namespace exposure
