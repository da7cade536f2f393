#pragma once
// Fixtures of the asset tests: real bundle files and packages in temp folders,
// an app laid out there, a current game holding a module, and the log
// switches on for the lines a test reads back (restored afterwards).

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/OrvAssetModule.h"
#include "base/OrvGameContext.h"
#include "engine/application.h"
#include "engine/package_identity.h"
#include "test_support.h"

namespace orv::test {

using TextAssets = std::vector<std::pair<std::string, std::string>>;

std::vector<std::uint8_t> BundleBytes(const TextAssets& assets);
// Writes a bundle of text assets; parent folders are created.
void WriteBundle(const std::filesystem::path& path, const TextAssets& assets);
// A bundle holding the one script asset a resource path maps to, e.g.
// "Lua/Game/Main.lua" -> asset "Assets/Bundles/Lua/Game/Main.lua.bytes".
void WriteScriptBundle(const std::filesystem::path& folder, const std::string& resourcePath, const std::string& text);

engine::PackageIdentity TestIdentity();
// A package zip with the given files under assets/ (path in assets -> bytes).
void WritePackageZip(const std::filesystem::path& path, const std::map<std::string, std::vector<std::uint8_t>>& files,
                     const engine::PackageIdentity& identity = TestIdentity());
std::vector<std::uint8_t> Bytes(std::string_view text);

// Info and warning lines on; restores the three switches.
class LogSwitchesOn {
 public:
  LogSwitchesOn();
  ~LogSwitchesOn();

 private:
  bool info_, warning_, error_;
};

// Lays out an app (persistent data and package) in a temp folder and
// restores the previous layout afterwards. Linux: the package is the folder
// <root>/package and its assets folder is the streaming-assets path.
// Android: the package is the file <root>/package.apk.
class AppScope {
 public:
  explicit AppScope(engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer);
  ~AppScope();

  const TempDir& root() const { return root_; }
  std::filesystem::path PersistentPath() const { return root_ / "persistent"; }
  std::filesystem::path UpdatePath() const;
  // Linux: <root>/package/assets/OrvBundles. Android: where the test keeps
  // the files it zips into the package.
  std::filesystem::path PackageBundlesPath() const;
  std::filesystem::path PackageZipPath() const { return root_ / "package.apk"; }

 private:
  TempDir root_;
  engine::AppLayout previous_;
};

// Makes a module the current game's for the lifetime; no game afterwards.
class GameScope {
 public:
  explicit GameScope(std::shared_ptr<OrvAssetModule> module);
  ~GameScope();
  void SetDestroyed(bool destroyed);

 private:
  class Game;
  std::shared_ptr<Game> game_;
};

}  // namespace orv::test
