/*
 * Keeps one process-wide shared pointer to the current game, which therefore stays alive until Set
 * replaces it or clears it with null; the module getters read through that pointer.
 */
#include "base/OrvGameContext.h"

namespace {
std::shared_ptr<IOrvGameContext>& current() {
  static std::shared_ptr<IOrvGameContext> game;
  return game;
}
}  // namespace

std::shared_ptr<IOrvGameContext> OrvCurrentGame::Get() { return current(); }
void OrvCurrentGame::Set(std::shared_ptr<IOrvGameContext> game) { current() = std::move(game); }

std::shared_ptr<OrvAssetModule> OrvCurrentGame::AssetModule() {
  const auto& game = current();
  return game ? game->GetAssetModule() : nullptr;
}

std::shared_ptr<LuaModule> OrvCurrentGame::Lua() {
  const auto& game = current();
  return game ? game->GetLuaModule() : nullptr;
}
