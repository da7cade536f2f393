#pragma once
// Sits on a recycling list cell and hands the cell's index, each time the list
// fills the cell, to the listeners of its event.

#include <cstdint>
#include <memory>

#include "engine/behaviour.h"
#include "lua/ScrollCellIndexEvent.h"

class ScrollCellIndexCallback : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(ScrollCellIndexCallback, engine::Behaviour, "ScrollCellIndexCallback")

 public:
  // Scripts may set their own event before the cell starts; it is kept.
  std::shared_ptr<ScrollCellIndexEvent> OnScrollCellIndexEvent;

  // Receives the list's "ScrollCellIndex" message.
  virtual void ScrollCellIndex(std::int32_t idx);

 protected:
  void Start() override;
  void OnDestroy() override;
};
