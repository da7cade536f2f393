#pragma once
// A minimal recycling list: it keeps one scene object per visible cell, takes
// cells from the shared pool, and for every cell it fills tells the cell's
// index to the cell (the "ScrollCellIndex" message, received by each
// ScrollCellIndexCallback on it) and to the script-facing index event.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "lua/ScrollCellIndexLuaEvent.h"

class RecyclingListView : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(RecyclingListView, engine::Behaviour, "RecyclingListView")

 public:
  // Name of the pool the cells come from; cells are made by cellFactory when
  // the pool is empty (a plain named object by default).
  std::string cellTemplateName = "Cell";
  std::shared_ptr<ScrollCellIndexLuaEvent> indexLuaEvent = std::make_shared<ScrollCellIndexLuaEvent>();

  // Shows cells 0 .. count-1, recycling the cells shown before.
  void Fill(std::int32_t count);
  const std::vector<std::shared_ptr<engine::GameObject>>& Cells() const { return cells_; }

 protected:
  void OnDestroy() override;

 private:
  std::shared_ptr<engine::GameObject> MakeCell();
  void SendScrollCellIndex(const std::shared_ptr<engine::GameObject>& cell, std::int32_t idx);

  std::vector<std::shared_ptr<engine::GameObject>> cells_;
};
