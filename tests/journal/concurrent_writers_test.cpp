// Two processes writing one journal at once: each read-modify-write holds the
// journal's lock, so no record of either is lost.

#include <gtest/gtest.h>

#include "child_process.h"
#include "journal/OrvFileHelper.h"
#include "journal_test_support.h"

namespace {

using namespace orv::test::journal;

TEST(ConcurrentWritersTest, TwoProcessesRecordingAtOnceLoseNothing) {
  orv::test::TempDir dir{"orv-writers"};
  constexpr int kEach = 300;
  // Both children are created before the first Wait, so that their runs can overlap.
  orv::test::ChildProcess first(ORV_JOURNAL_WRITER_HELPER, {dir.str(), "first", std::to_string(kEach)});
  orv::test::ChildProcess second(ORV_JOURNAL_WRITER_HELPER, {dir.str(), "second", std::to_string(kEach)});
  ASSERT_EQ(first.Wait(), 0) << first.err();
  ASSERT_EQ(second.Wait(), 0) << second.err();
  EXPECT_EQ(first.out(), "0\n") << "every call answered true";
  EXPECT_EQ(second.out(), "0\n");

  // The read below takes no path, so this process needs the layout of the folder the children
  // wrote to.
  ScopedAppLayout layout(dir.str());
  const auto record = OrvFileHelper::ReadIOOperationRecord();
  ASSERT_TRUE(record);
  // The writers use different folder names, so 300 each must give exactly 600 entries. The count
  // also catches surplus entries, and the loop then finds each expected one by name.
  EXPECT_EQ(record->OpInfoDict.size(), 2u * kEach);
  for (const char* name : {"first", "second"}) {
    for (int i = 0; i < kEach; ++i) {
      const std::string folder = dir.str() + "/" + name + "-" + std::to_string(i);
      ASSERT_TRUE(record->OpInfoDict.Find(folder)) << folder;
    }
  }
}

}  // namespace
