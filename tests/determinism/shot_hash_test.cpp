// Fixed shots hashed bit for bit against committed values, so every build
// (release, sanitizers, another machine of the same kind) must reach exactly
// the same final states. A changed constant means changed physics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine_access.h"
#include "reference_cases.h"
#include "shot_setups.h"

namespace {

using billiards_test::HashBall;
using billiards_test::kOwnShots;
using billiards_test::ShotTable;

struct Expected {
  const char* name;
  int calls;
  std::uint64_t hash;
};

constexpr Expected kExpected[] = {
    {"break", 500, 0x1585ea4c58b10911},          {"cushion_heavy", 472, 0x907e3bd9eb12905f},
    {"pocket_capture", 392, 0x299ddd11aed1d864}, {"simultaneous", 477, 0xe8b77ba557f87b79},
    {"overlapping", 491, 0x28211e71a31d1d67},    {"random_break_1", 486, 0x8b8512a2c5583546},
    {"random_break_2", 517, 0xd0d9032423e40850}, {"random_break_3", 534, 0x6cfd1f8100d8e232},
};

std::uint64_t Hash(ShotTable& shot) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < shot.size(); ++i) h = HashBall(h, shot.ball(i));
  return h;
}

void Check(const Expected& expected, ShotTable& shot) {
  const int calls = shot.RunToRest();
  const std::uint64_t hash = Hash(shot);
  EXPECT_EQ(calls, expected.calls) << expected.name;
  EXPECT_EQ(hash, expected.hash) << expected.name << ": {\"" << expected.name << "\", " << calls << ", 0x" << std::hex
                                 << hash << "},";
}

TEST(ShotHashTest, OwnShotsReachTheCommittedStates) {
  for (std::size_t k = 0; k < std::size(kOwnShots); ++k) {
    ShotTable shot(kOwnShots[k].ballCount);
    kOwnShots[k].lay(shot);
    ASSERT_STREQ(kExpected[k].name, kOwnShots[k].name);
    Check(kExpected[k], shot);
  }
}

TEST(ShotHashTest, RandomBreaksReachTheCommittedStates) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    ShotTable shot(16);
    billiards_test::LayRandomBreak(shot, seed);
    Check(kExpected[std::size(kOwnShots) + seed - 1], shot);
  }
}

// 20,000 random set-ups (breaks and open layouts, see LayRandomSetup) in four
// runs of 5,000, each hashed over every set-up's call count,
// firstCollistionBall and final balls. The hashes were taken with the pass
// bound at 10,000, and no call of these set-ups came near it, so they show
// that raising the bound and settling a step that reaches it change no bit of
// a shot that ended before. The two set-ups that reached that bound are left
// out here; the pass bound tests play them to their end.
struct SweepChunk {
  std::uint64_t first;
  std::uint64_t hash;
};

constexpr std::uint64_t kSweepChunkSize = 5000;
constexpr SweepChunk kSweep[] = {
    {0, 0xaba14eaa3fd5f28d}, {5000, 0xa9a78a11037644db}, {10000, 0xea927926414506c5}, {15000, 0xe78d54e5425ed3fb}};

class RandomSweepTest : public ::testing::TestWithParam<SweepChunk> {};

TEST_P(RandomSweepTest, EverySetUpReachesTheCommittedStates) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  int mostPasses = 0;
  for (std::uint64_t k = GetParam().first; k < GetParam().first + kSweepChunkSize; ++k) {
    if (std::find(std::begin(billiards_test::kStuckSweepSetUps), std::end(billiards_test::kStuckSweepSetUps), k) !=
        std::end(billiards_test::kStuckSweepSetUps))
      continue;
    ShotTable shot(16);
    billiards_test::LayRandomSetup(shot, k);
    int calls = 0;
    while (calls < 20000) {
      const bool more = shot.engine.RunBallCollision(0.015);
      ++calls;
      mostPasses = std::max(mostPasses, Billiards::CollisionEngineTestAccess::LastPassCount(shot.engine));
      ASSERT_LT(mostPasses, 10000) << "set-up " << k << " call " << calls;
      if (!more) break;
    }
    ASSERT_LT(calls, 20000) << "set-up " << k << " did not end";
    h ^= static_cast<std::uint64_t>(calls) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(shot.engine.firstCollistionBall) << 32;
    h = Hash(shot) ^ (h * 0x100000001b3ULL);
  }
  RecordProperty("most_passes_per_call", mostPasses);
  EXPECT_EQ(h, GetParam().hash) << "set-ups from " << GetParam().first << ": 0x" << std::hex << h;
}

INSTANTIATE_TEST_SUITE_P(Sweep, RandomSweepTest, ::testing::ValuesIn(kSweep),
                         [](const auto& info) { return "from_" + std::to_string(info.param.first); });

}  // namespace
