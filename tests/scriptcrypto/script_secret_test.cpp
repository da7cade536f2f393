#include "scriptcrypto/ScriptSecret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support.h"

namespace {

std::string Copy(const orv::SecretBytes& secret) { return {secret.bytes().begin(), secret.bytes().end()}; }

TEST(ScriptSecretTest, MarkerAndKeyAreDistinctPrintableAscii) {
  const std::string marker = Copy(orv::ScriptSecret::Marker());
  const std::string key = Copy(orv::ScriptSecret::Key());
  EXPECT_NE(marker, key);
  for (const std::string& value : {marker, key}) {
    ASSERT_EQ(value.size(), 24u);
    EXPECT_TRUE(std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }));
  }
  // Rebuilt the same on every use.
  EXPECT_EQ(Copy(orv::ScriptSecret::Marker()), marker);
  EXPECT_EQ(Copy(orv::ScriptSecret::Key()), key);
}

// Someone reading the shipped binaries must not find either value as one run
// of bytes, nor the key's effective first 16 bytes.
TEST(ScriptSecretTest, BinariesDoNotHoldTheSecretInOnePiece) {
  const std::string marker = Copy(orv::ScriptSecret::Marker());
  const std::string key = Copy(orv::ScriptSecret::Key());
  for (const std::string& file :
       {std::string(ORV_SCRIPTCRYPTO_LIB), std::string(ORV_PACK_EXE), std::string("/proc/self/exe")}) {
    SCOPED_TRACE(file);
    const std::string bytes = orv::test::ReadFile(file);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.find(marker), std::string::npos);
    EXPECT_EQ(bytes.find(key), std::string::npos);
    EXPECT_EQ(bytes.find(key.substr(0, 16)), std::string::npos);
  }
}

}  // namespace
