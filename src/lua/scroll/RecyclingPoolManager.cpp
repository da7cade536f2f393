/*
 * Keeps inactive cells in one stack per template name behind a single shared instance. Give puts a
 * cell in, Take pulls the latest one out, and both pass over cells the engine has destroyed.
 */
#include "lua/scroll/RecyclingPoolManager.h"

#include "engine/destroy.h"

namespace {
std::shared_ptr<RecyclingPoolManager>& instance() {
  static std::shared_ptr<RecyclingPoolManager> manager;
  return manager;
}
}  // namespace

std::shared_ptr<RecyclingPoolManager> RecyclingPoolManager::GetInstance() { return instance(); }

std::shared_ptr<RecyclingPoolManager> RecyclingPoolManager::GetOrCreateInstance() {
  if (!instance()) instance() = std::make_shared<RecyclingPoolManager>();
  return instance();
}

// Callers that hold a copy of the pointer keep the old instance alive; the next
// GetOrCreateInstance makes a new one with empty pools and quitting_ false.
void RecyclingPoolManager::ResetInstance() { instance().reset(); }

std::shared_ptr<engine::GameObject> RecyclingPoolManager::Take(const std::string& templateName) {
  auto& pool = pools_[templateName];
  while (!pool.empty()) {
    auto cell = std::move(pool.back());
    pool.pop_back();
    // A cell can be destroyed while it lies idle; such entries are dropped until a usable one
    // turns up.
    if (!engine::IsNull(cell)) return cell;
  }
  return nullptr;
}

void RecyclingPoolManager::Give(const std::string& templateName, std::shared_ptr<engine::GameObject> cell) {
  if (engine::IsNull(cell)) return;
  if (quitting_) {
    engine::Destroy(cell);
    return;
  }
  cell->SetActive(false);
  pools_[templateName].push_back(std::move(cell));
}

std::size_t RecyclingPoolManager::IdleCount() const {
  std::size_t count = 0;
  for (const auto& [name, pool] : pools_) count += pool.size();
  return count;
}

void RecyclingPoolManager::ReleaseAllPools() {
  for (auto& [name, pool] : pools_)
    for (auto& cell : pool)
      if (!engine::IsNull(cell)) engine::Destroy(cell);
  pools_.clear();
}
