/*
 * Returns process-wide game state to its start in a fixed order: queued tasks are drained while
 * the Lua environment still stands, and the engine is reset only once that environment is closed.
 */
#include "game_reset.h"

#include "base/OrvGameContext.h"
#include "binding/lua_env.h"
#include "engine/engine_reset.h"
#include "engine/main_thread_queue.h"
#include "lua/scroll/RecyclingPoolManager.h"

namespace orv::test {

void ResetGame(LuaModule::EnvironmentSetup setup) {
  engine::MainThreadQueue::Drain();
  if (LuaModule::HasInstance()) LuaModule::Instance()->ENV()->Close();
  LuaModule::ReleaseInstance();
  LuaModule::SetEnvironmentSetup(std::move(setup));
  OrvCurrentGame::Set(nullptr);
  engine::ResetEngine();
  RecyclingPoolManager::ResetInstance();
}

}  // namespace orv::test
