#pragma once
// Gathers and releases the objects the engine keeps across scene changes, so
// scripts can restart the game.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game_object.h"

class RebootHelper {
 public:
  using GameObjectList = std::vector<std::shared_ptr<engine::GameObject>>;

  // Persistent root objects (hide flags zero) that are not roots of a loaded
  // scene and whose name is not on the white list, in first-seen order.
  static GameObjectList RetriveDontDestroyOnLoadObjects(const std::optional<std::vector<std::string>>& whiteList);
  // Re-parents every given object under one new "UndoDontDestoryOnLoad"
  // object of the current scene (world positions kept), so they are destroyed
  // with that scene. None does nothing.
  static void UndoDontDestoryOnLoadObjectsMark(const std::optional<GameObjectList>& objects);
};
