// The engine's services about the device, the app's saved settings and its
// shipped files, in the table "Engine": system information, the user's
// language, the platform kinds, player preferences and resources.

#include <string>

#include "base/PlayerPrefs.h"
#include "binding/namespace.h"
#include "engine/application.h"
#include "engine/resources.h"
#include "engine/system_info.h"
#include "engine/system_language.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"

namespace exposure {

// Most entries are thin lambdas over static engine functions. They hold no state, so what a script
// reads is whatever the engine answers when the lambda runs.
void RegisterEngineServices(const Env& env) {
  binding::Namespace ns(env, "Engine");
  using engine::SystemInfo;
  ns.StaticClass("SystemInfo")
      .Property("deviceModel", [] { return SystemInfo::deviceModel(); })
      .Property("deviceUniqueIdentifier", [] { return SystemInfo::deviceUniqueIdentifier(); })
      .Property("graphicsDeviceVersion", [] { return SystemInfo::graphicsDeviceVersion(); })
      .Property("operatingSystem", [] { return SystemInfo::operatingSystem(); })
      .Property("processorCount", [] { return SystemInfo::processorCount(); })
      .Property("systemMemorySize", [] { return SystemInfo::systemMemorySize(); });

  // The values are added in a loop from the engine's own table and not spelled out here, so a
  // language added to that table reaches scripts without a change in this function.
  auto languages = ns.Enum<engine::SystemLanguage>("SystemLanguage");
  std::size_t count = 0;
  // Returns the table and writes its length to count. The loop relies on that length alone; a
  // count of zero leaves the enum without values.
  const engine::SystemLanguageName* names = engine::SystemLanguageNames(&count);
  for (std::size_t i = 0; i < count; ++i) languages.Value(names[i].name, names[i].language);

  using engine::RuntimePlatform;
  // Written out by hand, unlike the languages: a new platform kind needs its own line here.
  ns.Enum<RuntimePlatform>("RuntimePlatform")
      .Value("LinuxPlayer", RuntimePlatform::LinuxPlayer)
      .Value("Android", RuntimePlatform::Android)
      .Value("IPhonePlayer", RuntimePlatform::IPhonePlayer);

  using orv::PlayerPrefs;
  // Each getter has two forms. Without a default the fallback for an absent key is the one
  // PlayerPrefs declares; with one, the script's value is passed on. The setters and deletions
  // return nothing to the script, while Save hands back its result.
  ns.StaticClass("PlayerPrefs")
      .Function("SetInt", [](std::string key, int value) { PlayerPrefs::SetInt(key, value); })
      .Function("GetInt", [](std::string key) { return PlayerPrefs::GetInt(key); })
      .Function("GetInt", [](std::string key, int defaultValue) { return PlayerPrefs::GetInt(key, defaultValue); })
      .Function("SetFloat", [](std::string key, float value) { PlayerPrefs::SetFloat(key, value); })
      .Function("GetFloat", [](std::string key) { return PlayerPrefs::GetFloat(key); })
      .Function("GetFloat",
                [](std::string key, float defaultValue) { return PlayerPrefs::GetFloat(key, defaultValue); })
      .Function("SetString", [](std::string key, std::string value) { PlayerPrefs::SetString(key, std::move(value)); })
      .Function("GetString", [](std::string key) { return PlayerPrefs::GetString(key); })
      .Function("GetString",
                [](std::string key, std::string defaultValue) { return PlayerPrefs::GetString(key, defaultValue); })
      .Function("HasKey", [](std::string key) { return PlayerPrefs::HasKey(key); })
      .Function("DeleteKey", [](std::string key) { PlayerPrefs::DeleteKey(key); })
      .Function("DeleteAll", [] { PlayerPrefs::DeleteAll(); })
      .Function("Save", [] { return PlayerPrefs::Save(); });

  // Load by path alone, or narrowed to a type.
  ns.StaticClass("Resources")
      .Function("Load", [](std::string path) { return engine::Resources::Load(path); })
      .Function("Load", [](std::string path, binding::LuaRef type) {
        // The script names the type by a Lua value, which ObjectTypeOf turns into the engine's
        // type before the lookup.
        return engine::Resources::Load(path, ObjectTypeOf(type));
      });
}

}  // namespace exposure
