// Fixed shots hashed bit for bit against committed values, so every build
// (release, sanitizers, another machine of the same kind) must reach exactly
// the same final states. A changed constant means changed physics.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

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

}  // namespace
