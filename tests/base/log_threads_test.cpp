// Logging from worker threads while the main thread flips the switches.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/OrvLogHelper.h"
#include "test_support.h"

namespace {

using orv::test::LogCapture;

TEST(OrvLogHelperTest, WorkersCanLogWhileSwitchesChange) {
  LogCapture log;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([] {
      for (int i = 0; i < 500; ++i) OrvLogHelper::LogError("W", "line");
    });
  // Flips the info switch, not the one for errors, so no worker line may be lost.
  for (int i = 0; i < 100; ++i) OrvLogHelper::s_EnableLog = (i % 2) == 0;
  OrvLogHelper::s_EnableLog = false;
  for (auto& w : workers) w.join();
  // 4 workers times 500 lines. The count is read after the joins, when no thread is still writing.
  EXPECT_EQ(log.Errors().size(), 2000u);
}

}  // namespace
