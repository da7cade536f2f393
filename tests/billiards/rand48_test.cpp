// The rand48 stream: the POSIX sequence for every seed, and its own start state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "billiards/BilliardsTool.h"
#include "billiards/Rand.h"
#include "reference_cases.h"

namespace {

using namespace Billiards;

// Seeds our generator and the C library's alike, then draws from both in lockstep. The seeds cover
// zero, both signs, the int32 limits and the border between the seed's two 16-bit halves: 65535
// fills only the low half, 65536 only the high one.
TEST(Rand48Test, MatchesPosixAfterSeedingForAnySeed) {
  for (const std::int32_t seed : {0, 1, -1, 2, 42, 12345, -12345, 65535, 65536, 2147483647, -2147483647 - 1, 305419896,
                                  -305419896, 20240601, -7}) {
    SCOPED_TRACE(seed);
    BilliardsTool::Srand(seed);
    ::srand48(seed);
    for (int i = 0; i < 100; ++i) {
      const std::int32_t value = BilliardsTool::Random();
      // A fatal check, because once one draw differs the two streams are out of step and the
      // remaining draws would only repeat the failure.
      ASSERT_EQ(value, ::lrand48()) << "value " << i;
      ASSERT_GE(value, 0);
    }
  }
}

TEST(Rand48Test, SeedingRestartsTheSequenceAndResetsTheState) {
  BilliardsTool::Srand(0);
  EXPECT_EQ(Rand::x[0], 0x330Eu);
  EXPECT_EQ(Rand::x[1], 0u);
  EXPECT_EQ(Rand::x[2], 0u);
  const auto first = BilliardsTool::Random();
  // The draw above moved the state on, so an equal first value shows that seeding discards all
  // earlier progress.
  BilliardsTool::Srand(0);
  EXPECT_EQ(BilliardsTool::Random(), first);
  // As 32 bits, -1 is 0xFFFFFFFF, so its upper 16 bits, kept in x[2], are 0xFFFF.
  BilliardsTool::Srand(-1);
  EXPECT_EQ(Rand::x[2], 0xFFFFu) << "a negative seed's high half";
}

TEST(Rand48Test, ReferenceSeededStreams) {
  const auto doc = billiards_test::LoadJson(billiards_test::DataPath("reference/unit_rand48.json"));
  for (const auto& c : doc["cases"].GetArray()) {
    const std::string op = c["op"].GetString();
    // This case needs a process that was never seeded, which cannot be had here; the last test
    // covers it in a child process.
    if (op == "Rand.unseeded") continue;
    const std::int32_t seed = c["args"][0].GetInt();
    SCOPED_TRACE(op + " " + std::to_string(seed));
    BilliardsTool::Srand(seed);
    if (op == "Rand.seeded") {
      // Joins the three 16-bit words into one 48-bit number, x[0] lowest. Seed 0 gives 0x330E. The
      // words are widened first because shifting a 32-bit value by 32 is undefined.
      const std::uint64_t state = (std::uint64_t{Rand::x[2]} << 32) | (std::uint64_t{Rand::x[1]} << 16) | Rand::x[0];
      EXPECT_EQ(state, std::strtoull(c["state_after_seed"].GetString(), nullptr, 16));
      for (const auto& expected : c["result"].GetArray()) EXPECT_EQ(BilliardsTool::Random(), expected.GetInt());
    } else {
      // The other cases record only the n-th draw, so the earlier values are overwritten.
      std::int32_t value = 0;
      for (int i = 0; i < c["n"].GetInt(); ++i) value = BilliardsTool::Random();
      EXPECT_EQ(value, c["result"].GetInt());
    }
  }
}

// The start state can only be seen in a process where nothing has drawn or
// seeded yet: the check runs in a freshly started copy of this test program.
TEST(Rand48Test, UnseededStreamStartsAtThePosixDefault) {
  // The style is a process-wide flag, so it is saved here and put back at the end for the tests
  // that follow.
  const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto doc = billiards_test::LoadJson(billiards_test::DataPath("reference/unit_rand48.json"));
        const auto& expected = doc["cases"][0]["result"];
        bool same = expected.Size() == 20;
        for (const auto& value : expected.GetArray()) same = same && BilliardsTool::Random() == value.GetInt();
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Each EXPECT_EXIT starts its own child, so this block sees the untouched start state again. The
  // && chain fixes the order of the three draws, and the literals hold independently of the JSON
  // file.
  EXPECT_EXIT(
      {
        const bool same = BilliardsTool::Random() == 851401618 && BilliardsTool::Random() == 1804928587 &&
                          BilliardsTool::Random() == 758783491;
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, savedStyle);
}

}  // namespace
