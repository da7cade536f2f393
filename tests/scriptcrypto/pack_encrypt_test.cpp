// orv-pack encrypt, run as the game's developers run it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "crypto_vectors.h"
#include "lua_script_runner.h"
#include "run_process.h"
#include "scriptcrypto/LuaFileDecryptor.h"
#include "scriptcrypto/LuaFileEncryptor.h"
#include "scriptcrypto/ScriptSecret.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using orv::test::Bytes;
using orv::test::ProcessResult;
using orv::test::ReadFile;
using orv::test::TempDir;
using orv::test::WriteFile;

// The arguments are taken by value so that the subcommand can be put in front of them without
// changing the caller's list.
ProcessResult Pack(std::vector<std::string> args) {
  args.insert(args.begin(), "encrypt");
  return orv::test::RunProcess(ORV_PACK_EXE, args);
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) { return Bytes(ReadFile(path)); }

// Names of everything in folder (recursively), relative to it.
std::vector<std::string> Listing(const fs::path& folder) {
  // Directories get a trailing slash, so a file and a folder of the same name do not compare
  // equal. Sorting is needed because directory iteration has no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

// Takes the getter rather than the secret, and holds its result in a local so that both iterators
// come from one object.
std::string Secret(orv::SecretBytes (*get)()) {
  const auto secret = get();
  return {secret.bytes().begin(), secret.bytes().end()};
}

class PackEncryptTest : public ::testing::Test {
 protected:
  // The tree holds three scripts and two other files, one of which has .lua in the middle of its
  // name and must not be encrypted. The empty folder shows whether directories without files are
  // kept. Permissions are set last, once the files have been written.
  void SetUp() override {
    WriteFile(src() / "vanto/VantoScene.lua", "return { name = 'vanto' }\n");
    WriteFile(src() / "Lua/LuaPart/util/strings.lua", "return 'upper:' .. string.upper('abc')\n");
    WriteFile(src() / "Lua/LuaPart/empty.lua", "");
    // The explicit length keeps the zero bytes inside the data, where a plain string constructor
    // would stop at the first one. The 17 bytes include the literal's terminating zero.
    WriteFile(src() / "art/ball.png", std::string("\x89PNG\r\n\x1a\n\0\0binary", 17));
    WriteFile(src() / "notes.lua.txt", "not a script");
    fs::create_directories(src() / "empty/folder");
    fs::permissions(src() / "art/ball.png", fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(src() / "vanto", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  fs::path src() const { return dir_ / "src"; }
  fs::path out() const { return dir_ / "out"; }

  TempDir dir_{"orv-pack-encrypt"};
};

TEST_F(PackEncryptTest, EncryptsScriptsCopiesTheRestAndKeepsTheTree) {
  const auto result = Pack({src().string(), out().string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("3 scripts encrypted"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("2 other files copied"), std::string::npos) << result.out;
  // Listings include directories, so this also covers empty/folder, which no copied file would
  // bring into being.
  EXPECT_EQ(Listing(out()), Listing(src()));

  for (const char* script : {"vanto/VantoScene.lua", "Lua/LuaPart/util/strings.lua", "Lua/LuaPart/empty.lua"}) {
    SCOPED_TRACE(script);
    const auto packed = ReadBytes(out() / script);
    EXPECT_TRUE(orv::LuaFileEncryptor::IsEncrypted(packed));
    std::optional<std::vector<std::uint8_t>> decoded = packed;
    LuaFileDecryptor{}.Decode(decoded);
    EXPECT_EQ(decoded, ReadBytes(src() / script));
  }
  EXPECT_EQ(ReadFile(out() / "art/ball.png"), ReadFile(src() / "art/ball.png"));
  EXPECT_EQ(ReadFile(out() / "notes.lua.txt"), "not a script");
  // The empty path stands for the two root folders themselves. The picture is read-only and the
  // vanto folder has its own mode, so default permissions in the output would not match.
  for (const char* path : {"", "vanto", "art/ball.png", "vanto/VantoScene.lua"})
    EXPECT_EQ(fs::status(out() / path).permissions(), fs::status(src() / path).permissions()) << path;
  // Nothing is left beside OUT but OUT itself.
  EXPECT_EQ(Listing(dir_.path()).size(), Listing(src()).size() * 2 + 2);
}

TEST_F(PackEncryptTest, PackedScriptsRunThroughTheLoadersDecoder) {
  ASSERT_EQ(Pack({src().string(), out().string()}).exitCode, 0);
  const FileDataDecoder decoder = LuaFileDecryptor{};
  // The expected text needs both steps: the packed bytes must decode, and the script must then run
  // to turn abc into ABC.
  EXPECT_EQ(orv::test::RunThroughDecoder(decoder, ReadBytes(out() / "Lua/LuaPart/util/strings.lua")), "upper:ABC");
}

// The first run's output becomes the second run's source. Equal bytes show that a script is not
// encrypted a second time, which a single decode by the loader could not undo.
TEST_F(PackEncryptTest, AlreadyEncryptedScriptsAreKeptAsTheyAre) {
  ASSERT_EQ(Pack({src().string(), out().string()}).exitCode, 0);
  const fs::path again = dir_ / "again";
  const auto result = Pack({out().string(), again.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The count of 3 includes the empty script, since its packed form still carries the marker.
  EXPECT_NE(result.out.find("0 scripts encrypted, 3 already encrypted"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFile(again / "vanto/VantoScene.lua"), ReadFile(out() / "vanto/VantoScene.lua"));
}

TEST_F(PackEncryptTest, ForceReplacesAnExistingOut) {
  WriteFile(out() / "stale.lua", "old");
  // The run without --force comes first: it must refuse with exit 2 and leave the old file in
  // place before the forced run replaces the folder.
  const auto refused = Pack({src().string(), out().string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_TRUE(fs::exists(out() / "stale.lua"));

  const auto result = Pack({"--force", src().string(), out().string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(fs::exists(out() / "stale.lua"));
  EXPECT_EQ(Listing(out()), Listing(src()));
  // src holds 12 entries, files and folders together. They appear twice, and src/ and out/
  // themselves add two: 12 * 2 + 2 = 26. A leftover temporary folder or a kept copy of the old
  // output would raise the count.
  EXPECT_EQ(Listing(dir_.path()).size(), Listing(src()).size() * 2 + 2);
}

// prepare and args are functions of the folder because each case runs in its own temporary
// directory, whose path is not known when the table is built.
struct BadInputCase {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;
  std::function<std::vector<std::string>(const fs::path& dir)> args;
};

// Each bad input: exit 2, one line on stderr, no OUT and nothing else left
// behind, the source untouched, and no secret in the text.
TEST_F(PackEncryptTest, BadInputGivesOneLineAndExitTwoAndLeavesNothing) {
  auto none = [](const fs::path&) {};
  const std::vector<BadInputCase> cases{
      {"missing SRC", none,
       [](const fs::path& d) {
         return std::vector<std::string>{(d / "nope").string(), (d / "out").string()};
       }},
      {"SRC is a file", none,
       [](const fs::path& d) {
         return std::vector<std::string>{(d / "src/notes.lua.txt").string(), (d / "out").string()};
       }},
      {"OUT inside SRC", none,
       [](const fs::path& d) {
         return std::vector<std::string>{(d / "src").string(), (d / "src/out").string()};
       }},
      {"SRC inside OUT, even with --force", none,
       [](const fs::path& d) {
         // Replacing OUT here would remove the folder that contains the source, so --force must
         // not override this check.
         return std::vector<std::string>{"--force", (d / "src/vanto").string(), (d / "src").string()};
       }},
      {"OUT same as SRC", none,
       [](const fs::path& d) {
         // The trailing slash spells the same folder differently, so comparing the two arguments
         // as plain text would not find them equal.
         return std::vector<std::string>{"-f", (d / "src").string(), (d / "src/").string()};
       }},
      {"broken link in SRC", [](const fs::path& d) { fs::create_symlink(d / "gone.lua", d / "src/zz/broken.lua"); },
       [](const fs::path& d) {
         return std::vector<std::string>{(d / "src").string(), (d / "out").string()};
       }},
      {"fifo in SRC", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "src/zz/pipe.lua").c_str(), 0600), 0); },
       [](const fs::path& d) {
         return std::vector<std::string>{(d / "src").string(), (d / "out").string()};
       }},
  };
  const std::string marker = Secret(&orv::ScriptSecret::Marker);
  const std::string key = Secret(&orv::ScriptSecret::Key);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("orv-pack-bad");
    // Each case works on a fresh copy of the fixture's files. Entries ending in a slash are
    // skipped, so folders without files are not copied.
    for (const auto& entry : Listing(src()))
      if (entry.back() != '/') WriteFile(dir / "src" / entry, ReadFile(src() / entry));
    // This folder must exist before prepare runs, because neither a symlink nor a fifo creates its
    // parent directory.
    fs::create_directories(dir / "src/zz");
    c.prepare(dir.path());
    // Taken after prepare, so the link or pipe it adds is part of the expected state when the
    // listing is compared at the end.
    const auto before = Listing(dir.path());

    const auto result = Pack(c.args(dir.path()));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // Finding the prefix with rfind at position 0 tests that the message starts with it.
    EXPECT_EQ(result.err.rfind("orv-pack encrypt: ", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find(marker), std::string::npos);
    // Text that held the whole key would also hold its first 16 bytes, so this one search covers
    // both.
    EXPECT_EQ(result.err.find(key.substr(0, 16)), std::string::npos);
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

}  // namespace
