// Player preferences: kinds per key, what reaches the file and when, and a
// file that is not ours.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/PlayerPrefs.h"
#include "engine/application.h"
#include "test_support.h"

namespace {

using orv::PlayerPrefs;
using orv::test::LogCapture;
using orv::test::TempDir;

// Gives each test its own data folder and an empty set of preferences in memory. The preferences
// are static, so they are reset on both sides of a test.
class PlayerPrefsTest : public orv::test::FreshEngineTest {
 protected:
  void SetUp() override {
    FreshEngineTest::SetUp();
    engine::AppLayout layout;
    // A subfolder that does not exist yet, so a save has to create it, and one test can block it
    // with a file.
    layout.persistent_data_path = (data_.path() / "data").string();
    engine::Application::SetLayout(layout);
    // Comes after the layout is set, so that the next access reads from this test's folder.
    PlayerPrefs::Reset();
  }
  void TearDown() override {
    PlayerPrefs::Reset();
    engine::Application::SetLayout({});
    FreshEngineTest::TearDown();
  }
  // What a new run of the app reads.
  static void Restart() { PlayerPrefs::Reset(); }

  TempDir data_;
};

TEST_F(PlayerPrefsTest, AKeyHoldsOneValueOfOneKindAndOtherKindsReadAsTheDefault) {
  PlayerPrefs::SetInt("level", 3);
  EXPECT_EQ(PlayerPrefs::GetInt("level"), 3);
  // A value of another kind is not converted: the caller gets the default, just as for a missing
  // key.
  EXPECT_EQ(PlayerPrefs::GetString("level", "none"), "none");
  PlayerPrefs::SetString("level", "three");
  EXPECT_EQ(PlayerPrefs::GetInt("level", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetString("level"), "three");
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("missing", 0.5f), 0.5f);
  EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
  PlayerPrefs::DeleteKey("level");
  EXPECT_FALSE(PlayerPrefs::HasKey("level"));
}

TEST_F(PlayerPrefsTest, SavedValuesComeBackInTheNextRunAndUnsavedOnesDoNot) {
  PlayerPrefs::SetInt("coins", -42);
  PlayerPrefs::SetFloat("volume", 0.3f);
  // Quotes, a line break and a three-byte UTF-8 character have to survive the trip through the
  // file.
  PlayerPrefs::SetString("name", "Ana \"the\" shark\n\xE5\x8F\xB0");
  // Setting values changes memory only; the file appears with the first save.
  EXPECT_FALSE(std::filesystem::exists(PlayerPrefs::FilePath()));
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetInt("coins", 1000);  // never saved
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), -42);
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.3f);  // exactly the float written
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Ana \"the\" shark\n\xE5\x8F\xB0");

  PlayerPrefs::DeleteAll();
  // Deleting also needs a save, or the next run would read the old values again.
  ASSERT_TRUE(PlayerPrefs::Save());
  Restart();
  EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
}

TEST_F(PlayerPrefsTest, AFileThatIsNotOursIsSetAsideAndNotOverwritten) {
  const std::string path = PlayerPrefs::FilePath();
  // The first text is cut off and the next three are valid JSON of the wrong shape. The last nests
  // 100000 levels deep, which could exhaust the stack of a parser that recurses without a limit.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"a\": "},
      {"not an object", "[1, 2]"},
      {"an untyped value", "{\"a\": 5}"},
      {"a wrong kind", "{\"a\": {\"int\": \"five\"}}"},
      {"deep nesting", std::string(100000, '[')},
  };
  for (const auto& c : cases) {
    // Clears what the previous round set aside, so each case has to produce its own copy.
    std::filesystem::remove(path + ".unreadable");
    orv::test::WriteFile(path, c.text);
    Restart();
    LogCapture log;
    // The first access after a restart loads the file, which is why the log capture starts before
    // it.
    EXPECT_FALSE(PlayerPrefs::HasKey("a")) << c.what;
    EXPECT_EQ(orv::test::ReadFile(path + ".unreadable"), c.text) << c.what;
    EXPECT_TRUE(log.HasSubstring("[PlayerPrefs]:Load path[" + path + "] error[")) << c.what;
    PlayerPrefs::SetInt("b", 1);
    // Saving writes a new file at the normal path and must not touch the one set aside.
    ASSERT_TRUE(PlayerPrefs::Save()) << c.what;
    EXPECT_EQ(orv::test::ReadFile(path + ".unreadable"), c.text) << c.what;
  }
}

TEST_F(PlayerPrefsTest, ASaveThatCannotWriteSaysWhyAndKeepsTheValues) {
  // A file with the folder's name makes creating the folder fail.
  orv::test::WriteFile(data_.path() / "data", "a file where the data folder should be");
  LogCapture log;
  PlayerPrefs::SetInt("coins", 5);
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 5);
  EXPECT_TRUE(log.HasSubstring("[PlayerPrefs]:Save path[" + PlayerPrefs::FilePath() + "] error["));
  // The values wait in memory: once the folder can be made, the next save writes them.
  std::filesystem::remove(data_.path() / "data");
  EXPECT_TRUE(PlayerPrefs::Save());
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 5);
}

}  // namespace
