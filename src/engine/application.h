#pragma once
// The running app's folders and identity, as the player lays them out.
// Set once by the player (or a test) before anything reads them; read on the
// main thread and, after start-up, from workers (values no longer change).

#include <string>

#include "engine/system_language.h"

namespace engine {

enum class RuntimePlatform {
  LinuxPlayer,
  Android,
  IPhonePlayer,
};

std::string_view RuntimePlatformName(RuntimePlatform platform);

struct DeviceInfo {
  std::string model = "Generic Linux device";
  std::string unique_identifier;
  std::string graphics_device_version = "Software 2D compositor";
  std::string operating_system;
};

struct AppLayout {
  // Writable folder that survives restarts (the journal, the update folders).
  std::string persistent_data_path;
  // Scratch folder the system may empty at any time.
  std::string temporary_cache_path;
  // Read-only data of the app. On Android: the path of the installed package
  // file itself, so "data path + !assets/..." addresses a file inside it.
  std::string data_path;
  // Files shipped with the package: a folder, or on Android a path into the
  // package archive ("jar:file://<package>!/assets").
  std::string streaming_assets_path;
  std::string product_name = "OrvGame";
  std::string identifier = "com.quarvel.orvgame";
  std::string version = "1.0";
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  // The user's language, from the device's locale.
  SystemLanguage system_language = SystemLanguage::Unknown;
  bool is_development_build = false;
  DeviceInfo device;
};

class Application {
 public:
  static const AppLayout& Layout();
  static void SetLayout(AppLayout layout);

  static const std::string& persistentDataPath() { return Layout().persistent_data_path; }
  static const std::string& temporaryCachePath() { return Layout().temporary_cache_path; }
  static const std::string& dataPath() { return Layout().data_path; }
  static const std::string& streamingAssetsPath() { return Layout().streaming_assets_path; }
  static const std::string& productName() { return Layout().product_name; }
  static const std::string& identifier() { return Layout().identifier; }
  static RuntimePlatform platform() { return Layout().platform; }
  static SystemLanguage systemLanguage() { return Layout().system_language; }
  static bool isDevelopmentBuild() { return Layout().is_development_build; }
  static const DeviceInfo& device() { return Layout().device; }
  static std::string_view engineVersion();

  // Asks the player to stop after the current frame (scripts' quit).
  static void Quit(int exit_code = 0);
  static bool QuitRequested();
  static int QuitExitCode();
  static void ResetQuit();
};

}  // namespace engine
