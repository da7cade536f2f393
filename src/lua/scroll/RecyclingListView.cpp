/*
 * Shows a run of cells by giving the old ones back to the shared pool, then taking or making one
 * per index and announcing that index.
 */
#include "lua/scroll/RecyclingListView.h"

#include "lua/ScrollCellIndexCallback.h"
#include "lua/scroll/RecyclingPoolManager.h"

void RecyclingListView::Fill(std::int32_t count) {
  auto pool = RecyclingPoolManager::GetOrCreateInstance();
  // Giving back first lets the new run reuse the old cells: after five cells, Fill(3) takes three
  // of them again and leaves two idle. The last cell given is taken first, so index 0 gets the
  // former cell 4.
  for (auto& cell : cells_) pool->Give(cellTemplateName, std::move(cell));
  cells_.clear();
  for (std::int32_t idx = 0; idx < count; ++idx) {
    auto cell = pool->Take(cellTemplateName);
    if (!cell) cell = MakeCell();
    cell->SetActive(true);
    cells_.push_back(cell);
    SendScrollCellIndex(cell, idx);
  }
}

std::shared_ptr<engine::GameObject> RecyclingListView::MakeCell() {
  auto cell = engine::GameObject::Create(cellTemplateName);
  cell->transform()->SetParent(transform(), false);
  cell->AddComponent<ScrollCellIndexCallback>();
  return cell;
}

void RecyclingListView::SendScrollCellIndex(const std::shared_ptr<engine::GameObject>& cell, std::int32_t idx) {
  for (const auto& callback : cell->GetComponents<ScrollCellIndexCallback>()) callback->ScrollCellIndex(idx);
  if (indexLuaEvent) indexLuaEvent->Invoke(std::static_pointer_cast<RecyclingListView>(shared_from_this()), cell, idx);
}

void RecyclingListView::OnDestroy() {
  if (indexLuaEvent) indexLuaEvent->RemoveAllListeners();
}
