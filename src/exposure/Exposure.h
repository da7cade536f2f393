/*
 * Declares the entry points through which native types reach Lua, all with one signature so that
 * GameGenConfig can keep their addresses in its lists. Each receives the shared environment and
 * adds its types there. The order of the declarations means nothing; the order of GameGenConfig's
 * lists decides which runs first.
 */
#pragma once
// Registration functions of each area, collected by GameGenConfig.

#include <memory>

#include "binding/lua_env.h"

namespace exposure {

using Env = std::shared_ptr<binding::LuaEnv>;

// A new area needs a declaration here, a definition, and an entry in one of GameGenConfig's lists;
// without the entry it is never run from there.
void RegisterSystemCollections(const Env& env);
void RegisterEngineCore(const Env& env);
void RegisterShell(const Env& env);
void RegisterEngineRendering(const Env& env);
void RegisterEngineInput(const Env& env);
void RegisterEngineUI(const Env& env);
void RegisterLuaHost(const Env& env);
void RegisterCrypto(const Env& env);
void RegisterJournal(const Env& env);
void RegisterPlatform(const Env& env);
void RegisterCloudMessaging(const Env& env);
void RegisterAssets(const Env& env);
void RegisterBilliards(const Env& env);
void RegisterBilliardsRendering(const Env& env);
void RegisterCueAngleView(const Env& env);
void RegisterDisplay(const Env& env);
void RegisterEngineWeb(const Env& env);
void RegisterDownloader(const Env& env);
void RegisterAssetDownload(const Env& env);
void RegisterEngineMath(const Env& env);
void RegisterEngineServices(const Env& env);
void RegisterEngineScenes(const Env& env);
void RegisterEngineAnimation(const Env& env);
void RegisterAnimaEvents(const Env& env);
void RegisterSystemIO(const Env& env);
void RegisterSystemDateTime(const Env& env);
void RegisterEngineMaterials(const Env& env);
void RegisterRenderProxy(const Env& env);

}  // namespace exposure
