#pragma once
// The recycling list's shared pool of idle cell objects, one pool per cell
// template. Exists once a list has asked for it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"

class RecyclingPoolManager {
 public:
  // The instance, or null while no list has created it.
  static std::shared_ptr<RecyclingPoolManager> GetInstance();
  static std::shared_ptr<RecyclingPoolManager> GetOrCreateInstance();
  // Drops the instance (engine resets and tests).
  static void ResetInstance();

  // A cell from the pool of `templateName`, or null when the pool is empty.
  std::shared_ptr<engine::GameObject> Take(const std::string& templateName);
  void Give(const std::string& templateName, std::shared_ptr<engine::GameObject> cell);
  std::size_t IdleCount() const;

  // Destroys every idle cell.
  void ReleaseAllPools();
  // Set when the app quits: cells given back from then on are not kept.
  void SetApplicationQuitting() { quitting_ = true; }
  bool IsApplicationQuitting() const { return quitting_; }

 private:
  std::map<std::string, std::vector<std::shared_ptr<engine::GameObject>>> pools_;
  bool quitting_ = false;
};
