/*
 * Owns the Lua environment and the script loader, and connects the two. The constructor creates
 * the environment and runs the app's setup on it; InitModule then builds the loader and registers
 * it with the environment, so a script name asked for by Lua or by DoFile ends in LoadFileBuffer
 * and the loader's search folders. LoadLuaEntry hands the entry script to the bridge on the main
 * camera, and Update ticks the environment.
 */
#include "lua/LuaModule.h"

#include <stdexcept>

#include "base/OrvLogHelper.h"
#include "base/OrvRuntimeSettings.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/main_thread_queue.h"
#include "lua/LuaConst.h"
#include "lua/RuntimeLuaFileLoader.h"
#include "lua/ScriptFileAccess.h"
#include "lua/ScriptSearchReport.h"
#include "lua/UILuaBridge.h"
#include "scriptcrypto/LuaFileDecryptor.h"

namespace {

std::shared_ptr<LuaModule>& singleton() {
  static std::shared_ptr<LuaModule> instance;
  return instance;
}

LuaModule::EnvironmentSetup& environmentSetup() {
  static LuaModule::EnvironmentSetup setup;
  return setup;
}

constexpr std::string_view kEntryScript = "vanto/VantoScene";

}  // namespace

void LuaModule::SetEnvironmentSetup(EnvironmentSetup setup) { environmentSetup() = std::move(setup); }

// The constructor runs the environment setup before the singleton is assigned, so a setup must not
// call Instance(): it would find the singleton still empty and build another module, without end.
std::shared_ptr<LuaModule> LuaModule::Instance() {
  auto& instance = singleton();
  // Not make_shared: the constructor is protected, and a derived helper type
  // would change the run-time class that tags the module's log lines.
  if (!instance) instance = std::shared_ptr<LuaModule>(new LuaModule());
  return instance;
}

void LuaModule::ReleaseInstance() { singleton().reset(); }

bool LuaModule::ReleaseInstanceIf(const LuaModule* module) {
  auto& instance = singleton();
  if (!instance || instance.get() != module) return false;
  instance.reset();
  return true;
}

bool LuaModule::HasInstance() { return singleton() != nullptr; }

void LuaModule::InstallInstance(std::shared_ptr<LuaModule> module) { singleton() = std::move(module); }

binding::LuaEnvOptions LuaModule::EnvironmentOptions() {
  binding::LuaEnvOptions options;
  // The numbers are copied here, so a later change to OrvRuntimeSettings reaches only environments
  // created after it.
  options.memory_limit = OrvRuntimeSettings::luaMemoryLimitBytes;
  options.call_time_limit = OrvRuntimeSettings::luaCallTimeLimitSeconds;
  options.file_policy = ScriptFilePolicy();
  return options;
}

// The loader cannot be registered yet: weak_from_this is empty until a shared_ptr owns the module,
// so InitModule has to follow as a separate step.
LuaModule::LuaModule() : m_LuaEnv(binding::LuaEnv::Create(EnvironmentOptions())) {
  if (environmentSetup()) environmentSetup()(m_LuaEnv);
}

// The queued closure takes over this module's share, so the environment outlives the module until
// the drain. A script lookup in between finds the weak pointer from InitPavexLoader expired and
// gets no file.
LuaModule::~LuaModule() {
  // Shares alone cannot end an environment that scripts hold in a cycle (a C++
  // object they own keeping one of their functions), so each restart would
  // leak one: the module that made the environment closes it once the module
  // itself is gone. At the next drain of the main-thread queue, not at once:
  // objects torn down in the same frame still call their scripts' OnDestroy.
  if (m_LuaEnv && !m_LuaEnv->IsClosed()) engine::MainThreadQueue::Post([env = std::move(m_LuaEnv)] { env->Close(); });
}

// Guarded because a second pass would register the loader functions with the environment again.
// The flag is set last, so it stays false if a step throws.
void LuaModule::InitModule() {
  if (m_Initilized) return;
  InitLuaFileLoader();
  InitPavexLoader();
  m_Initilized = true;
}

void LuaModule::Update() {
  if (m_LuaEnv) m_LuaEnv->Tick();
}

binding::LuaResults LuaModule::DoString(std::string_view chunk, std::string_view chunkName) {
  return m_LuaEnv->DoString(chunk, chunkName);
}

binding::LuaResults LuaModule::DoString(const std::vector<std::uint8_t>& chunk, std::string_view chunkName) {
  return m_LuaEnv->DoString(chunk, chunkName);
}

// A failed read is logged by LoadFileBuffer and then thrown here with the places searched. Before
// InitModule there is no loader, so the error says that there are no search folders.
binding::LuaResults LuaModule::DoFile(const std::string& fileName) {
  auto bytes = LoadFileBuffer(fileName);
  if (!bytes)
    throw std::runtime_error("DoFile cannot read script file [" + fileName + "]" +
                             DescribeScriptSearch(m_LuaFileLoader.get(), fileName));
  return DoString(*bytes, LuaChunkName(fileName));
}

// Ignored until InitModule has made the loader; the path is not kept for later.
void LuaModule::AddSearchPath(std::string_view fullPath) {
  if (m_LuaFileLoader) m_LuaFileLoader->AddSearchPath(fullPath, false);
}

void LuaModule::RemoveSeachPath(std::string_view fullPath) {
  if (m_LuaFileLoader) m_LuaFileLoader->RemoveSearchPath(fullPath);
}

void LuaModule::LoadLuaEntry() { StartVantoScene(); }

void LuaModule::InitLuaFileLoader() {
  if (m_LuaFileLoader) return;
  m_LuaFileLoader = std::make_unique<RuntimeLuaFileLoader>(*this);
  // The order decides which copy wins: with a.lua in both Pavex and Lua/LuaPart, the Pavex one is
  // read.
  m_LuaFileLoader->AddSearchPath(LuaConst::pavexDir);
  m_LuaFileLoader->AddSearchPath(LuaConst::orvluaDir);
  m_LuaFileLoader->AddSearchPath(LuaConst::luaDir);
  m_LuaFileLoader->SetOnLuaFileLoadedCallback(
      [this](const std::string& luaFileName, const std::string& filePath, LuaFileSourceType type) {
        OnLoadLuaFile(luaFileName, filePath, type);
      });
  m_LuaFileLoader->SetFileDataDecoder(LuaFileDecryptor{});
}

void LuaModule::InitPavexLoader() {
  // The environment must not own the module (the module owns it): hold it weakly.
  std::weak_ptr<LuaModule> weak = weak_from_this();
  // The first function reads a script, the second lists the names tried for a failed lookup: "a.b"
  // gives one line for each search folder, such as Pavex/a/b.lua.
  m_LuaEnv->AddLoader(
      [weak](std::string& filename) -> std::optional<std::vector<std::uint8_t>> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        return self->CustomLuaLoader(filename);
      },
      [weak](const std::string& filename) {
        std::string tried;
        auto self = weak.lock();
        if (self && self->m_LuaFileLoader)
          for (const std::string& name : self->m_LuaFileLoader->ResourceNamesFor(filename))
            tried += "\n\tno file '" + name + "' in the game's script folders";
        return tried.empty() ? "\n\tno script folders to search for '" + filename + "'" : tried;
      });
}

std::optional<std::vector<std::uint8_t>> LuaModule::LoadFileBuffer(const std::string& fileName) {
  std::optional<std::vector<std::uint8_t>> bytes;
  if (m_LuaFileLoader) bytes = m_LuaFileLoader->ReadLuaFile(fileName);
  if (!bytes) OrvLogHelper::LogError(*this, "LoadFileBuffer Cannot Read " + fileName + ": No such file or directory");
  return bytes;
}

std::optional<std::vector<std::uint8_t>> LuaModule::CustomLuaLoader(std::string& filename) {
  return LoadFileBuffer(filename);
}

void LuaModule::OnLoadLuaFile(const std::string&, const std::string&, LuaFileSourceType) {}

// Both checks come before anything is linked, so the scene must already have a main camera
// carrying a UILuaBridge when the entry is loaded.
void LuaModule::StartVantoScene() {
  auto camera = engine::Camera::main();
  if (engine::IsNull(camera)) throw std::runtime_error("StartVantoScene: there is no main camera");
  auto bridge = camera->GetComponent<UILuaBridge>();
  if (engine::IsNull(bridge)) throw std::runtime_error("StartVantoScene: the main camera carries no UILuaBridge");
  bridge->LinkToLua(std::string(kEntryScript));
}
