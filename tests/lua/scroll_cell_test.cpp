/*
 * Checks a scrolling list that fills itself with pooled cells and reports each cell's index
 * through two events, one on the list and one on the cell. The fixture records the list's event in
 * seen_ and the cells' events in cellSeen_, and the tests read those two records. A cell's own
 * event only exists after a frame has run, so the order is Fill, RunFrame, ListenOnCells, then a
 * second Fill to be heard. Later tests follow cells back into the pool and through destruction.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/destroy.h"
#include "engine/game_object.h"
#include "engine/player.h"
#include "game_reset.h"
#include "lua/ScrollCellIndexCallback.h"
#include "lua/scroll/RecyclingListView.h"
#include "lua/scroll/RecyclingPoolManager.h"

namespace {

using engine::GameObject;
using Strings = std::vector<std::string>;

class ScrollCellTest : public orv::test::FreshGameTest {
 protected:
  void SetUp() override {
    FreshGameTest::SetUp();
    list_ = GameObject::Create("List")->AddComponent<RecyclingListView>();
    // The lambda compares the sender with list_, so an event raised with a different list would be
    // recorded as "other Cell 0" and fail the comparison.
    list_->indexLuaEvent->AddListener(
        [this](std::shared_ptr<RecyclingListView> list, std::shared_ptr<GameObject> cell, std::int32_t idx) {
          seen_.push_back((list == list_ ? "list " : "other ") + cell->GetName() + " " + std::to_string(idx));
        });
  }
  void TearDown() override {
    list_.reset();
    FreshGameTest::TearDown();
  }
  // Listens on every cell's own event, noting "cell<n> idx".
  void ListenOnCells() {
    // A failed ASSERT_TRUE returns from this helper only; the calling test goes on with the
    // remaining cells unheard.
    for (std::size_t i = 0; i < list_->Cells().size(); ++i) {
      auto callback = list_->Cells()[i]->GetComponent<ScrollCellIndexCallback>();
      ASSERT_TRUE(callback && callback->OnScrollCellIndexEvent);
      callback->OnScrollCellIndexEvent->AddListener(
          [this, i](std::int32_t idx) { cellSeen_.push_back("cell" + std::to_string(i) + " " + std::to_string(idx)); });
    }
  }

  engine::Player player_;
  std::shared_ptr<RecyclingListView> list_;
  Strings seen_, cellSeen_;
};

TEST_F(ScrollCellTest, EveryFilledCellHandsItsIndexToBothEvents) {
  list_->Fill(3);
  EXPECT_EQ(seen_, (Strings{"list Cell 0", "list Cell 1", "list Cell 2"}));
  // The cells' own events exist once the cells have started.
  player_.RunFrame();
  ListenOnCells();
  seen_.clear();
  list_->Fill(3);
  EXPECT_EQ(seen_, (Strings{"list Cell 0", "list Cell 1", "list Cell 2"}));
  // Only the count is checked, because a refill may hand the pooled cells out in a different
  // order.
  EXPECT_EQ(cellSeen_.size(), 3u);
}

TEST_F(ScrollCellTest, RefilledCellsComeFromThePool) {
  list_->Fill(2);
  const auto first = list_->Cells();
  list_->Fill(1);
  // Two cells were in use and one is needed now, so 2 - 1 = 1 stays idle.
  EXPECT_EQ(RecyclingPoolManager::GetInstance()->IdleCount(), 1u);
  EXPECT_TRUE(list_->Cells()[0] == first[0] || list_->Cells()[0] == first[1]);
  list_->Fill(0);
  EXPECT_EQ(RecyclingPoolManager::GetInstance()->IdleCount(), 2u);
  // A returned cell is switched off, not destroyed, so it can still be queried here.
  EXPECT_FALSE(first[0]->activeSelf());
}

TEST_F(ScrollCellTest, AnEventSetBeforeStartIsKept) {
  auto cell = GameObject::Create("Cell");
  auto callback = cell->AddComponent<ScrollCellIndexCallback>();
  auto event = std::make_shared<ScrollCellIndexEvent>();
  callback->OnScrollCellIndexEvent = event;
  player_.RunFrame();
  EXPECT_EQ(callback->OnScrollCellIndexEvent, event);

  auto plain = GameObject::Create("Plain")->AddComponent<ScrollCellIndexCallback>();
  plain->ScrollCellIndex(4);  // before start: no event, nothing happens
  player_.RunFrame();
  ASSERT_TRUE(plain->OnScrollCellIndexEvent);
  EXPECT_EQ(plain->OnScrollCellIndexEvent->listenerCount(), 0u);
}

TEST_F(ScrollCellTest, DestroyedCellsAndListsDropTheirListeners) {
  list_->Fill(1);
  player_.RunFrame();
  ListenOnCells();
  auto callback = list_->Cells()[0]->GetComponent<ScrollCellIndexCallback>();
  // This extra reference keeps the event alive, so its listeners can be counted after the
  // component has dropped it.
  auto event = callback->OnScrollCellIndexEvent;
  engine::Destroy(list_->Cells()[0]);
  player_.RunFrame();
  EXPECT_EQ(event->listenerCount(), 0u);
  EXPECT_FALSE(callback->OnScrollCellIndexEvent);

  auto luaEvent = list_->indexLuaEvent;
  // The single listener is the one added in SetUp.
  EXPECT_EQ(luaEvent->listenerCount(), 1u);
  engine::Destroy(list_->gameObject());
  player_.RunFrame();
  EXPECT_EQ(luaEvent->listenerCount(), 0u);
}

TEST_F(ScrollCellTest, ReleasedPoolsDestroyTheirIdleCellsAndQuittingPoolsKeepNone) {
  list_->Fill(2);
  const auto cells = list_->Cells();
  list_->Fill(0);
  auto pools = RecyclingPoolManager::GetInstance();
  pools->ReleaseAllPools();
  player_.RunFrame();
  EXPECT_EQ(pools->IdleCount(), 0u);
  // The vector still holds a pointer, so IsNull reports the destroyed state of the object and not
  // an empty pointer.
  EXPECT_TRUE(engine::IsNull(cells[0]));
  EXPECT_TRUE(engine::IsNull(cells[1]));

  list_->Fill(1);
  const auto last = list_->Cells()[0];
  // Has to come before Fill(0): from here on a returned cell is destroyed and not kept idle.
  pools->SetApplicationQuitting();
  list_->Fill(0);
  player_.RunFrame();
  EXPECT_EQ(pools->IdleCount(), 0u);
  EXPECT_TRUE(engine::IsNull(last));
}

}  // namespace
