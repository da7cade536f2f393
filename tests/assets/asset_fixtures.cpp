/*
 * Builds what the asset tests run against: bundle files and package zips made with the engine's
 * own writers, plus scoped objects that change process-wide state and undo the change when they
 * go. Bundle bytes go either straight to disk or into a package zip. AppScope has to exist before
 * a module is initialised, because it sets the layout and refreshes the paths taken from it.
 * GameScope then hands that module to the current-game slot, where static callers find it.
 */
#include "asset_fixtures.h"

#include <stdexcept>

#include "assets/OrvAssetConsts.h"
#include "assets/OrvBundleNaming.h"
#include "base/OrvLogHelper.h"
#include "engine/asset_bundle_writer.h"
#include "engine/package_archive.h"
#include "engine/package_writer.h"

namespace orv::test {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> BundleBytes(const TextAssets& assets) {
  engine::AssetBundleWriter writer;
  for (const auto& [name, text] : assets) writer.AddText(name, text);
  std::string error;
  auto bytes = writer.Finish(&error);
  if (!bytes) throw std::runtime_error("cannot build a bundle: " + error);
  return *bytes;
}

void WriteBundle(const std::filesystem::path& path, const TextAssets& assets) {
  const auto bytes = BundleBytes(assets);
  // The size is passed along because bundle bytes may contain zeros, which would end a plain C
  // string early.
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The suffix goes on before both names are derived, so file and asset agree: "Lua/a.lua" lands in
// the file "lua/a-orvdot-lua-orvdot-bytes" and holds "Assets/Bundles/Lua/a.lua.bytes".
void WriteScriptBundle(const std::filesystem::path& folder, const std::string& resourcePath, const std::string& text) {
  const std::string stored = resourcePath + std::string(kScriptAssetSuffix);
  WriteBundle(folder / BundleNameOfResource(stored), {{AssetNameOfResource(stored), text}});
}

engine::PackageIdentity TestIdentity() { return {"com.quarvel.orvtest", 42, "4.2.0", "OrvTest"}; }

void WritePackageZip(const std::filesystem::path& path, const std::map<std::string, std::vector<std::uint8_t>>& files,
                     const engine::PackageIdentity& identity) {
  engine::PackageWriter writer(identity);
  for (const auto& [name, bytes] : files) writer.AddAsset(name, bytes);
  std::string error;
  const auto zip = writer.FinishZip(&error);
  if (!zip) throw std::runtime_error("cannot build a package: " + error);
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(zip->data()), zip->size()));
}

// The initialisers save the switches before the body turns them on; saving them afterwards would
// record true three times.
LogSwitchesOn::LogSwitchesOn()
    : info_(OrvLogHelper::s_EnableLog),
      warning_(OrvLogHelper::s_EnableLogWarning),
      error_(OrvLogHelper::s_EnableLogError) {
  OrvLogHelper::s_EnableLog = true;
  OrvLogHelper::s_EnableLogWarning = true;
  OrvLogHelper::s_EnableLogError = true;
}

LogSwitchesOn::~LogSwitchesOn() {
  OrvLogHelper::s_EnableLog = info_;
  OrvLogHelper::s_EnableLogWarning = warning_;
  OrvLogHelper::s_EnableLogError = error_;
}

AppScope::AppScope(engine::RuntimePlatform platform) : root_("orv-assets"), previous_(engine::Application::Layout()) {
  engine::AppLayout layout;
  layout.persistent_data_path = (root_ / "persistent").string();
  layout.temporary_cache_path = (root_ / "cache").string();
  layout.platform = platform;
  layout.product_name = TestIdentity().product_name;
  layout.identifier = TestIdentity().identifier;
  if (platform == engine::RuntimePlatform::Android) {
    layout.data_path = PackageZipPath().string();
    layout.streaming_assets_path = "jar:file://" + layout.data_path + "!/assets";
  } else {
    layout.data_path = (root_ / "package").string();
    layout.streaming_assets_path = (root_ / "package" / "assets").string();
  }
  // Only the persistent folder is created here, so a test that needs a package writes it itself.
  std::filesystem::create_directories(PersistentPath());
  engine::Application::SetLayout(layout);
  // Has to follow SetLayout: the constants come from the current layout and would otherwise still
  // point into the previous app.
  OrvAssetConsts::RefreshPaths();
}

// Members are destroyed after this body, so the archives are closed while root_ still exists.
AppScope::~AppScope() {
  engine::Application::SetLayout(previous_);
  OrvAssetConsts::RefreshPaths();
  engine::PackageArchive::CloseAll();
}

std::filesystem::path AppScope::UpdatePath() const {
  return PersistentPath() / TestIdentity().product_name / "Updates";
}

std::filesystem::path AppScope::PackageBundlesPath() const { return root_ / "package" / "assets" / "OrvBundles"; }

class GameScope::Game : public IOrvGameContext {
 public:
  explicit Game(std::shared_ptr<OrvAssetModule> module) : module_(std::move(module)) {}
  bool IsGameDestroyed() const override { return destroyed_; }
  std::shared_ptr<OrvAssetModule> GetAssetModule() const override { return module_; }
  std::shared_ptr<LuaModule> GetLuaModule() const override { return nullptr; }
  bool destroyed_ = false;

 private:
  std::shared_ptr<OrvAssetModule> module_;
};

GameScope::GameScope(std::shared_ptr<OrvAssetModule> module) : game_(std::make_shared<Game>(std::move(module))) {
  OrvCurrentGame::Set(game_);
}

GameScope::~GameScope() { OrvCurrentGame::Set(nullptr); }

void GameScope::SetDestroyed(bool destroyed) { game_->destroyed_ = destroyed; }

}  // namespace orv::test
