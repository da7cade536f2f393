// Resources.Load from both forms of the installed package: the folder of
// desktop players and the archive of the phone.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/package_writer.h"
#include "engine/resources.h"
#include "engine/shader.h"
#include "engine/text_asset.h"
#include "engine/texture2d.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Resources;
using engine::TextAsset;
using engine::Texture2D;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The parameter picks the package form, so each TEST_P below runs twice over the same five assets:
// false writes them to a folder, true packs them into one zip.
class ResourcesTest : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::PackageWriter writer({"com.example.game", 1, "1.0", "Game"});
    Texture2D logo(3, 2);
    writer.AddAsset("Resources/Images/Logo.png", logo.EncodeToPNG());
    writer.AddAsset("Resources/Texts/Rules.txt", Bytes("break first"));
    // Shares its stem with Rules.txt, so a load without an extension has to choose between the
    // two.
    writer.AddAsset("Resources/Texts/Rules.json", Bytes("{}"));
    writer.AddAsset("Resources/Broken.png", Bytes("not a png"));
    // Sits beside Resources and not inside it, so a load that returns it has left the folder.
    writer.AddAsset("Outside.txt", Bytes("not a resource"));
    engine::AppLayout layout;
    std::string error;
    if (GetParam()) {
      const auto zip = writer.FinishZip(&error);
      // A fatal failure here leaves SetUp before the layout is set, and gtest then skips the test
      // body.
      ASSERT_TRUE(zip) << error;
      const auto file = dir_ / "game.apk";
      // The stream is a temporary: it is flushed and closed when this statement ends, before a
      // load can open the file.
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(zip->data()), zip->size());
      // The part after the "!" is the folder inside the zip, so both forms lead to the same assets
      // root.
      layout.streaming_assets_path = "jar:file://" + file.string() + "!/assets";
    } else {
      ASSERT_TRUE(writer.WriteFolder(dir_.str(), &error)) << error;
      layout.streaming_assets_path = (dir_ / "assets").string();
    }
    engine::Application::SetLayout(layout);
  }
  void TearDown() override {
    // The layout is static and names a path inside dir_, which is destroyed after TearDown, so it
    // is cleared first.
    engine::Application::SetLayout({});
    EngineTest::TearDown();
  }
  TempDir dir_;
};

TEST_P(ResourcesTest, APathFindsItsFileWithOrWithoutTheExtensionAsTheKindItIs) {
  auto logo = std::dynamic_pointer_cast<Texture2D>(Resources::Load("Images/Logo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width(), 3);
  EXPECT_EQ(logo->GetName(), "Logo");
  auto rules = std::dynamic_pointer_cast<TextAsset>(Resources::Load("Texts/Rules"));
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->text(), "break first");  // .txt comes before .json
  auto json = std::dynamic_pointer_cast<TextAsset>(Resources::Load("Texts/Rules.json"));
  ASSERT_NE(json, nullptr);
  EXPECT_EQ(json->text(), "{}");
  // Asked by type: a PNG as its bytes, and no texture made from text.
  EXPECT_NE(std::dynamic_pointer_cast<TextAsset>(Resources::Load("Images/Logo", &TextAsset::StaticType())), nullptr);
  // The stem matches text files only, and a type that doesn't fit the file gives null instead of
  // an object of another kind.
  EXPECT_EQ(Resources::Load("Texts/Rules", &Texture2D::StaticType()), nullptr);
  EXPECT_EQ(Resources::Load("Texts/Rules", &engine::Shader::StaticType()), nullptr);
  EXPECT_NE(Resources::Load("Images/Logo", &engine::Object::StaticType()), nullptr);
}

TEST_P(ResourcesTest, NothingOutsideTheFolderOrUndecodableIsLoaded) {
  LogCapture log;
  EXPECT_EQ(Resources::Load("Missing"), nullptr);
  EXPECT_EQ(Resources::Load("Broken"), nullptr);
  // Outside.txt exists, so the first two paths would reach a real file if ".." were followed. The
  // backslash path would name a real asset if it were taken as a separator.
  for (const char* path : {"../Outside", "Texts/../../Outside.txt", "/etc/passwd", "Texts\\Rules", ""})
    EXPECT_EQ(Resources::Load(path), nullptr) << path;
  EXPECT_TRUE(log.HasSubstring("Resources.Load path[../Outside] error[a \"..\" in the path]"));
  // The test asked for "Broken" and the log names Broken.png, so the file was found and the
  // failure came from decoding it.
  EXPECT_TRUE(log.HasSubstring("Resources.Load path[Broken.png] error["));
}

INSTANTIATE_TEST_SUITE_P(PackageForms, ResourcesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Archive" : "Folder"; });

}  // namespace
}  // namespace orv::test
