#pragma once
// Idle bundle wrappers kept for reuse, at most 256. Wrappers come back
// released (and so emptied) and are handed out as they are.

#include <memory>
#include <vector>

#include "assets/OrvAssetBundleWrapper.h"

class OrvAssetBundleWrapperPool {
 public:
  static constexpr std::size_t kMaxIdle = 256;

  // An idle wrapper, or a new one made with the parameterless constructor.
  std::unique_ptr<OrvAssetBundleWrapper> Get();
  // Keeps the wrapper unless 256 are idle already.
  void Return(std::unique_ptr<OrvAssetBundleWrapper> wrapper);
  std::size_t IdleCount() const { return idle_.size(); }

 private:
  std::vector<std::unique_ptr<OrvAssetBundleWrapper>> idle_;
};
