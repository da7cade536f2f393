/*
 * Passes each index it receives to the event, which Start creates unless one was already set and
 * OnDestroy clears of listeners and releases.
 */
#include "lua/ScrollCellIndexCallback.h"

void ScrollCellIndexCallback::ScrollCellIndex(std::int32_t idx) {
  if (OnScrollCellIndexEvent) OnScrollCellIndexEvent->Invoke(idx);
}

void ScrollCellIndexCallback::Start() {
  if (!OnScrollCellIndexEvent) OnScrollCellIndexEvent = std::make_shared<ScrollCellIndexEvent>();
}

void ScrollCellIndexCallback::OnDestroy() {
  if (OnScrollCellIndexEvent) OnScrollCellIndexEvent->RemoveAllListeners();
  OnScrollCellIndexEvent.reset();
}
