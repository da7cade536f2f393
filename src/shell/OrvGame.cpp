/*
 * Drives the game's start-up and teardown around two modules, one for assets and one for Lua.
 * Awake publishes the object as the current game, obtains the modules and starts a sequence that
 * waits a frame, then runs the hook before initialisation, the modules' own initialisation and the
 * hook after it, where the entry script is loaded. Derived classes change the start by overriding
 * these steps. Quit and destroy both end in Dispose, which drops the modules, so later code has to
 * expect null module pointers.
 */
#include "shell/OrvGame.h"

#include <fmt/format.h>

#include "assets/OrvAssetModule.h"
#include "base/OrvRuntimeSettings.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/screen.h"
#include "lua/LuaModule.h"
#include "update/OrvHashHelper.h"

namespace {

// The static holds a strong reference, which keeps the last woken game allocated until another
// game wakes or the process ends.
std::shared_ptr<OrvGame>& instance() {
  static std::shared_ptr<OrvGame> game;
  return game;
}

constexpr std::string_view kBanner =
    "==========================================InitGame==========================================";

}  // namespace

std::shared_ptr<OrvGame> OrvGame::Instance() { return instance(); }

void OrvGame::Awake() {
  // shared_from_this needs the object to be owned by a shared_ptr already, so Awake cannot run on
  // a bare instance.
  auto self = std::static_pointer_cast<OrvGame>(shared_from_this());
  instance() = self;
  OrvCurrentGame::Set(self);
  m_AssetModule = std::make_shared<OrvAssetModule>();
  m_LuaModule = ::LuaModule::Instance();
  InitGame();
}

void OrvGame::InitGame() {
  engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
  if (engine::Application::isDevelopmentBuild()) WriteDeviceReport();
  StartSequence(CoroutineInitGame());
}

void OrvGame::WriteDeviceReport() const {
  const auto& device = engine::Application::device();
  // The device's unique identifier is personal data: the log gets a short hash.
  const std::string identifierHash = OrvHashHelper::CalcSHA256(device.unique_identifier).substr(0, 12);
  engine::Log::Info(kBanner);
  engine::Log::Info(fmt::format("platform = {}", engine::RuntimePlatformName(engine::Application::platform())));
  engine::Log::Info(fmt::format("dataPath = {}", engine::Application::dataPath()));
  engine::Log::Info(fmt::format("streamingAssetsPath = {}", engine::Application::streamingAssetsPath()));
  engine::Log::Info(fmt::format("persistentDataPath = {}", engine::Application::persistentDataPath()));
  engine::Log::Info(fmt::format("temporaryCachePath = {}", engine::Application::temporaryCachePath()));
  engine::Log::Info(fmt::format("engineVersion = {}", engine::Application::engineVersion()));
  engine::Log::Info(fmt::format("deviceModel = {}", device.model));
  engine::Log::Info(fmt::format("deviceUniqueIdentifier (SHA-256, first 12 hex digits) = {}", identifierHash));
  engine::Log::Info(fmt::format("graphicsDeviceVersion = {}", device.graphics_device_version));
  engine::Log::Info(kBanner);
}

engine::Sequence OrvGame::CoroutineInitGame() {
  // The wait lets a derived Awake finish its own work after calling the base before any module is
  // initialised.
  co_await engine::NextFrame{};
  co_await OnBeforeInit();
  co_await CoroutineInitModules();
  co_await OnAfterCoroutineInit();
}

engine::Sequence OrvGame::OnBeforeInit() { co_return; }

engine::Sequence OrvGame::CoroutineInitModules() {
  OrvRuntimeSettings::InitSettings();
  if (m_AssetModule) m_AssetModule->InitModule();
  // The Lua module comes from a shared Instance() and may already be initialised, in which case it
  // is not initialised again.
  if (m_LuaModule && !m_LuaModule->IsInitialized()) m_LuaModule->InitModule();
  co_return;
}

engine::Sequence OrvGame::OnAfterCoroutineInit() {
  LoadLuaEntry();
  co_return;
}

void OrvGame::LoadLuaEntry() {
  if (!m_LuaModule) throw std::runtime_error("LoadLuaEntry: the game has no Lua module (it was disposed)");
  m_LuaModule->LoadLuaEntry();
}

void OrvGame::Update() {
  // Frames can run before the Lua environment exists and after Dispose has cleared the module,
  // hence both tests.
  if (m_LuaModule && m_LuaModule->ENV()) m_LuaModule->ENV()->Tick();
}

void OrvGame::LateUpdate() {}

void OrvGame::OnDestroy() { Dispose(); }

void OrvGame::OnApplicationQuit() { Dispose(); }

void OrvGame::Dispose() {
  // The Lua module goes before the asset module. Each pointer is reset after its release, which
  // turns a second Dispose into a no-op here.
  if (m_LuaModule) {
    ::LuaModule::ReleaseInstanceIf(m_LuaModule.get());
    m_LuaModule.reset();
  }
  if (m_AssetModule) {
    m_AssetModule->ReleaseAllPolicies(false);
    m_AssetModule.reset();
  }
}
