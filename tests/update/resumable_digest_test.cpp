/*
 * Checks that a digest can be saved partway and continued in another object with the same result,
 * and that a refused state leaves the running digest as it was.
 */
#include "update/ResumableDigest.h"

#include <gtest/gtest.h>

#include "update/OrvHashHelper.h"

namespace {

TEST(ResumableDigestTest, AStateSavedAtAnyByteGoesOnToTheDigestOfTheWhole) {
  std::string data(1000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  for (auto algorithm : {ResumableDigest::Algorithm::MD5, ResumableDigest::Algorithm::SHA256}) {
    const std::string whole =
        algorithm == ResumableDigest::Algorithm::MD5 ? OrvHashHelper::CalcMD5(data) : OrvHashHelper::CalcSHA256(data);
    // Both algorithms work in blocks of 64 bytes, so the cuts fall just before, on and just after
    // a block's end, and at both ends of the data.
    for (std::size_t cut : {0u, 1u, 63u, 64u, 65u, 500u, 1000u}) {
      ResumableDigest first(algorithm);
      first.Update(data.data(), cut);
      const std::string state = first.SaveState();
      ResumableDigest second(algorithm);
      ASSERT_TRUE(second.RestoreState(state)) << cut;
      second.Update(data.data() + cut, data.size() - cut);
      EXPECT_EQ(second.FinalHex(), whole) << cut;
    }
  }
}

TEST(ResumableDigestTest, ATextThatIsNoStateOfTheAlgorithmIsRefusedAndChangesNothing) {
  ResumableDigest md5(ResumableDigest::Algorithm::MD5);
  md5.Update("ab", 2);
  ResumableDigest sha(ResumableDigest::Algorithm::SHA256);
  std::string md5State = md5.SaveState();
  std::string badNum = md5State;
  badNum.replace(badNum.size() - 8, 8, "00000040");  // a partial block of 64 bytes cannot be
  // Covers an empty text, a short one, the other algorithm's state, an impossible count and a
  // character that is no hex digit.
  for (const std::string& text : {std::string(), std::string("md5:1234"), sha.SaveState(), badNum,
                                  md5State.substr(0, md5State.size() - 1) + "g"}) {
    EXPECT_FALSE(md5.RestoreState(text)) << text;
  }
  md5.Update("c", 1);
  // This is the MD5 of "abc", so the "ab" fed in before the refusals still counts.
  EXPECT_EQ(md5.FinalHex(), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
