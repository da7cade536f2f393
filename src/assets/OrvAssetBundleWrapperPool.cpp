/*
 * Hands out the wrapper returned last, or a new one when none is idle, and destroys returned
 * wrappers beyond kMaxIdle.
 */
#include "assets/OrvAssetBundleWrapperPool.h"

std::unique_ptr<OrvAssetBundleWrapper> OrvAssetBundleWrapperPool::Get() {
  if (idle_.empty()) return std::make_unique<OrvAssetBundleWrapper>();
  auto wrapper = std::move(idle_.back());
  idle_.pop_back();
  return wrapper;
}

void OrvAssetBundleWrapperPool::Return(std::unique_ptr<OrvAssetBundleWrapper> wrapper) {
  if (wrapper && idle_.size() < kMaxIdle) idle_.push_back(std::move(wrapper));
}
