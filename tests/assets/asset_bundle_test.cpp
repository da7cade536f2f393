/*
 * Checks asset bundles from writing to unloading, along with the zip reader beneath them and the
 * application packages that can carry them. Most tests build an archive in memory or in a temp
 * folder, open it through AssetBundle and compare the loaded objects with what went in. Bad input
 * is expected to give null and a warning, so LogCapture objects are set up before the calls whose
 * messages matter. The kind stored with an asset picks the loader that makes its object, and that
 * loader runs when the asset is loaded, not when the bundle is opened.
 */
#include "engine/asset_bundle.h"

#include <gtest/gtest.h>

#include "asset_fixtures.h"
#include "engine/asset_bundle_writer.h"
#include "engine/asset_kinds.h"
#include "engine/package_archive.h"
#include "engine/package_identity.h"
#include "engine/package_writer.h"
#include "engine/shader.h"
#include "engine/text_asset.h"
#include "engine/texture2d.h"
#include "engine/zip_reader.h"
#include "engine/zip_writer.h"
#include "hostile_inputs.h"

namespace {

using engine::AssetBundle;
using engine::LogLevel;
using engine::TextAsset;
using orv::test::LogCapture;
using orv::test::TempDir;

// Adds nothing to TextAsset except a type of its own. That makes it a derived type which plain
// text must not be loaded as, and a recognisable result for a kind registered by a test.
class ProbeAsset : public TextAsset {
  ENGINE_OBJECT_TYPE(ProbeAsset, TextAsset, "Tests.ProbeAsset")

 public:
  using TextAsset::TextAsset;
};

class AssetBundleTest : public ::testing::Test {
 protected:
  // Returns the full path, so a test can write and open a bundle in one expression. Writing the
  // same name again reuses the same path.
  std::filesystem::path Write(const std::string& name, const orv::test::TextAssets& assets) {
    const auto path = dir_ / name;
    orv::test::WriteBundle(path, assets);
    return path;
  }
  TempDir dir_{"orv-bundle"};
};

TEST_F(AssetBundleTest, LoadsTextAssetsByNameAndListsThemInIndexOrder) {
  const auto path = Write("b", {{"Assets/Bundles/z.txt", "zed"}, {"Assets/Bundles/Lua/Main.lua.bytes", "return 1"}});
  const auto bundle = AssetBundle::LoadFromFile(path.string());
  ASSERT_TRUE(bundle);
  // The order is that of writing: z.txt stays ahead of Lua/Main.lua.bytes, which sorting would
  // have put first.
  EXPECT_EQ(bundle->GetAllAssetNames(),
            (std::vector<std::string>{"Assets/Bundles/z.txt", "Assets/Bundles/Lua/Main.lua.bytes"}));
  const auto script = bundle->LoadAsset<TextAsset>("Assets/Bundles/Lua/Main.lua.bytes");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->text(), "return 1");
  // The object's name loses the folders and just the last extension, so Main.lua.bytes becomes
  // Main.lua.
  EXPECT_EQ(script->GetName(), "Main.lua");
  // Names match without regard to case, and the same object comes back while it lives.
  EXPECT_EQ(bundle->LoadAsset("assets/bundles/lua/main.lua.bytes"), script);
  EXPECT_TRUE(bundle->Contains("ASSETS/BUNDLES/Z.TXT"));
  EXPECT_EQ(bundle->LoadAsset("Assets/Bundles/missing.txt"), nullptr);
}

TEST_F(AssetBundleTest, TypedLoadsAcceptTheExactTypeOrABaseType) {
  const auto bundle = AssetBundle::LoadFromFile(Write("b", {{"a.txt", "x"}}).string());
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->LoadAsset("a.txt", TextAsset::StaticType()));
  EXPECT_TRUE(bundle->LoadAsset("a.txt", engine::Object::StaticType()));
  // A plain text asset is no ProbeAsset: a request may go up the type's bases, but not down to a
  // derived type.
  EXPECT_FALSE(bundle->LoadAsset("a.txt", ProbeAsset::StaticType()));
  EXPECT_FALSE(bundle->LoadAsset("a.txt", AssetBundle::StaticType()));
}

TEST_F(AssetBundleTest, UnloadWithLoadedAssetsDestroysThem) {
  const auto path = Write("b", {{"a.txt", "x"}});
  // The file is opened afresh in each round, because an unloaded bundle gives out no more assets.
  for (const bool unloadAll : {true, false}) {
    const auto bundle = AssetBundle::LoadFromFile(path.string());
    ASSERT_TRUE(bundle);
    const auto asset = bundle->LoadAsset<TextAsset>("a.txt");
    ASSERT_TRUE(asset);
    bundle->Unload(unloadAll);
    EXPECT_TRUE(bundle->isUnloaded());
    // IsNull reports a destroyed object even though the shared pointer still holds an address, so
    // a plain null test would not do here.
    EXPECT_EQ(engine::IsNull(asset), unloadAll);
    if (!unloadAll) {
      EXPECT_EQ(asset->text(), "x");
    }
    // Holds for both values of the flag: the flag decides the fate of loaded assets, not whether
    // the bundle can still be used.
    EXPECT_EQ(bundle->LoadAsset("a.txt"), nullptr);
  }
}

TEST_F(AssetBundleTest, ADestroyedAssetIsMadeAgainOnTheNextLoad) {
  const auto bundle = AssetBundle::LoadFromFile(Write("b", {{"a.txt", "x"}}).string());
  const auto first = bundle->LoadAsset("a.txt");
  first->DestroyImmediate();
  const auto second = bundle->LoadAsset<TextAsset>("a.txt");
  ASSERT_TRUE(second);
  // The first pointer is still held, so its memory cannot be reused and two different addresses
  // really mean two objects.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->text(), "x");
}

TEST_F(AssetBundleTest, BadFilesGiveNoBundleAndAWarningNamingThePath) {
  const auto good = orv::test::BundleBytes({{"a.txt", "some text that makes the archive longer than a few bytes"}});
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Half an archive has lost its end, where a zip keeps its central directory, so the entries
  // cannot be listed even though the first bytes look right.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not-a-zip", "hello, I am not a bundle"},
      {"truncated", std::string(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the count at one; a shared one would add up the warnings
    // of earlier cases.
    LogCapture log;
    const auto path = dir_ / c.name;
    orv::test::WriteFile(path, c.bytes);
    EXPECT_EQ(AssetBundle::LoadFromFile(path.string()), nullptr) << c.name;
    // Stops the test here when there is no warning, since the next line reads the first one.
    ASSERT_EQ(log.Warnings().size(), 1u) << c.name;
    EXPECT_TRUE(log.Warnings()[0].starts_with("AssetBundle.LoadFromFile path[" + path.string() + "] error[")) << c.name;
  }
  LogCapture log;
  EXPECT_EQ(AssetBundle::LoadFromFile((dir_ / "missing").string()), nullptr);
  EXPECT_TRUE(log.HasSubstring("No such file or directory"));
}

TEST_F(AssetBundleTest, AZipWithoutAGoodIndexIsNotABundle) {
  struct Case {
    std::optional<std::string> index;  // none: no index entry at all
    std::string error;
  };
  // In the nesting case the text before the arrays is 34 characters long and its brace is level 1.
  // The brackets at offsets 34 to 96 are then levels 2 to 64, and the one at 97 is the first too
  // deep. In the last case the names differ in case alone, and the error quotes the second
  // spelling.
  const std::vector<Case> cases = {
      {std::nullopt, "not a bundle: no entry orv-bundle-index.json"},
      {"[1,2", "damaged bundle index: Missing a comma or ']' after an array element. (at offset 4)"},
      {orv::test::NestedJsonArrays(orv::test::kHostileJsonDepth, R"({"format":"orv-bundle/1","assets":)", "}"),
       "damaged bundle index: nesting deeper than 64 levels (at offset 97)"},
      {R"({"format":"other/9","assets":[]})", "damaged bundle index: unknown format"},
      {R"({"format":"orv-bundle/1"})", "damaged bundle index: no asset list"},
      {R"({"format":"orv-bundle/1","assets":[{"name":"gone.txt","kind":"text"}]})",
       "damaged bundle index: asset gone.txt has no data"},
      {R"({"format":"orv-bundle/1","assets":[{"name":"a.txt","kind":"text"},{"name":"A.TXT","kind":"text"}]})",
       "damaged bundle index: asset A.TXT twice"},
  };
  for (const Case& c : cases) {
    engine::ZipWriter zip;
    // Present in every case, so the archive itself is valid and the index is what the error must
    // be about.
    zip.Add("a.txt", orv::test::Bytes("a"));
    if (c.index) zip.Add(std::string(AssetBundle::kIndexEntryName), orv::test::Bytes(*c.index));
    const auto bytes = zip.Finish(nullptr);
    ASSERT_TRUE(bytes);
    LogCapture log;
    // With no path to report, the warning carries the label given here, as name[case].
    EXPECT_EQ(AssetBundle::LoadFromMemory(*bytes, "case"), nullptr) << c.error;
    EXPECT_TRUE(log.Has(LogLevel::Warning, "AssetBundle.LoadFromMemory name[case] error[" + c.error + "]")) << c.error;
  }
}

// A zip's sizes are its own claims: a few hundred bytes once claimed 3.7 GB
// and the reader allocated it all before reading a byte.
TEST_F(AssetBundleTest, AnEntryClaimingMoreThanItHoldsIsRefused) {
  engine::ZipWriter zip;
  zip.Add("a.txt", orv::test::Bytes("ten bytes!"), false);
  const auto made = zip.Finish(nullptr);
  ASSERT_TRUE(made);
  // Sets the uncompressed size in the local header and the central directory.
  const auto claiming = [&](std::uint32_t size) {
    // Works on a copy, so each claim starts from the intact archive.
    std::vector<std::uint8_t> bytes = *made;
    const auto patch = [&](std::size_t at) {
      // Zip numbers are stored lowest byte first: 0xE0000000 is written as 00, 00, 00, E0.
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
    };
    // The only entry's local header starts at offset 0 and holds the uncompressed size at 22. The
    // central directory record, found by its signature PK 1 2, holds the same number at 24, and
    // both must agree for the claim to be consistent.
    patch(22);
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at)
      if (bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 1 && bytes[at + 3] == 2) patch(at + 24);
    return bytes;
  };
  struct Case {
    std::uint32_t claim;
    std::string error;
  };
  // The first claim is above the limit of 512 MiB and is refused by its number alone. The second,
  // 104857600 bytes, is under the limit, so it has to be caught by comparing it with the ten bytes
  // that are there.
  const std::vector<Case> cases = {
      {0xE0000000u, "entry a.txt of 3758096384 bytes is over the limit of 536870912"},
      {100u << 20, "entry a.txt is damaged"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto reader = engine::ZipReader::OpenMemory(claiming(c.claim), &error);
    // Opening succeeds even with the false size; the refusal comes when the entry is read.
    ASSERT_TRUE(reader) << error;
    EXPECT_FALSE(reader->Read("a.txt", &error));
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

TEST_F(AssetBundleTest, WriterRefusesDuplicateAndReservedNames) {
  engine::AssetBundleWriter writer;
  writer.AddText("Assets/A.txt", "1");
  // Differs from the first name in case alone. Lookups ignore case, so a bundle holding both could
  // not tell them apart.
  EXPECT_THROW(writer.AddText("assets/a.TXT", "2"), std::invalid_argument);
  EXPECT_THROW(writer.AddText("", "2"), std::invalid_argument);
  // An asset under this name would collide with the index that the bundle format keeps in the same
  // archive.
  EXPECT_THROW(writer.AddText(std::string(AssetBundle::kIndexEntryName), "2"), std::invalid_argument);
}

TEST_F(AssetBundleTest, PluggableKindsMakeTheirOwnObjects) {
  // Ties the kind's name to a type and a function that makes the object. It has to be done before
  // the loads below, which look the kind up by that name.
  engine::AssetKinds::Register(
      "probe", ProbeAsset::StaticType(),
      [](std::string name, std::vector<std::uint8_t> bytes, std::string* error) -> std::shared_ptr<engine::Object> {
        // A loader reports failure by returning null and setting the error; that text then turns
        // up in the load's warning.
        if (bytes.empty()) {
          *error = "an empty probe";
          return nullptr;
        }
        return std::make_shared<ProbeAsset>(std::move(name), std::move(bytes));
      });
  engine::AssetBundleWriter writer;
  writer.Add("p.probe", "probe", orv::test::Bytes("p"));
  writer.Add("empty.probe", "probe", {});
  // The writer takes a kind nobody has registered. The bundle still opens and its other assets
  // load, so the gap shows when this asset is asked for.
  writer.Add("t.tex", "texture-not-registered", orv::test::Bytes("t"));
  const auto bundle = AssetBundle::LoadFromMemory(*writer.Finish(nullptr), "kinds");
  ASSERT_TRUE(bundle);
  const auto probe = bundle->LoadAsset<ProbeAsset>("p.probe");
  ASSERT_TRUE(probe);
  // Compares the addresses of the type objects, which proves the exact type and not just a base of
  // it.
  EXPECT_EQ(&probe->GetType(), &ProbeAsset::StaticType());
  LogCapture log;
  EXPECT_EQ(bundle->LoadAsset("empty.probe"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("t.tex"), nullptr);
  EXPECT_TRUE(log.HasSubstring("error[an empty probe]"));
  EXPECT_TRUE(log.HasSubstring("error[no loader for the kind texture-not-registered]"));
}

class PackageArchiveTest : public ::testing::Test {
 protected:
  TempDir dir_{"orv-package"};
};

TEST_F(PackageArchiveTest, SplitsPathsIntoThePackageOnlyWhenThePackageIsAFile) {
  // The file name itself contains an exclamation mark, so cutting at the first one would give a
  // path ending in game, which is not the package.
  const auto package = dir_ / "game!1.apk";
  orv::test::WritePackageZip(package, {});
  const auto split = engine::PackageArchive::SplitPath(package.string() + "!assets/OrvBundles/a");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->package_path, package.string());
  EXPECT_EQ(split->entry, "assets/OrvBundles/a");
  // The URL form is accepted as well: the prefix goes, and so does the slash after the mark,
  // leaving assets/x as the entry.
  const auto slashed = engine::PackageArchive::SplitPath("jar:file://" + package.string() + "!/assets/x");
  ASSERT_TRUE(slashed);
  EXPECT_EQ(slashed->entry, "assets/x");
  // Three ways to be no package path: no mark at all, a package file that does not exist, and an
  // entry outside assets/.
  EXPECT_FALSE(engine::PackageArchive::SplitPath((dir_ / "a").string()));
  EXPECT_FALSE(engine::PackageArchive::SplitPath((dir_ / "missing.apk!assets/a").string()));
  EXPECT_FALSE(engine::PackageArchive::SplitPath(package.string() + "!lib/a"));
}

TEST_F(PackageArchiveTest, OpensBundlesInsideThePackageAndSeesTheFileReplaced) {
  const auto package = dir_ / "game.apk";
  orv::test::WritePackageZip(package, {{"OrvBundles/a", orv::test::BundleBytes({{"a.txt", "one"}})}});
  // Entries are given to the package without the assets/ prefix, and PathInAssets builds the path
  // that includes it.
  const std::string inner = engine::PackageArchive::PathInAssets(package.string(), "OrvBundles/a");
  auto bundle = AssetBundle::LoadFromFile(inner);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("a.txt")->text(), "one");

  // Replaces the package under the same path with a bundle of different length, so entry positions
  // or sizes remembered from the old file would no longer fit.
  orv::test::WritePackageZip(package, {{"OrvBundles/a", orv::test::BundleBytes({{"a.txt", "two, longer"}})}});
  bundle = AssetBundle::LoadFromFile(inner);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("a.txt")->text(), "two, longer");

  LogCapture log;
  EXPECT_EQ(AssetBundle::LoadFromFile(package.string() + "!assets/OrvBundles/missing"), nullptr);
  EXPECT_TRUE(log.HasSubstring("no entry assets/OrvBundles/missing"));
  // The package still serves later loads.
  EXPECT_TRUE(AssetBundle::LoadFromFile(inner));
}

TEST_F(PackageArchiveTest, IdentityRoundTripsThroughZipAndFolderForms) {
  // The values are awkward for a text of key=value lines: a leading space, a backslash followed by
  // n that is not a newline, an equals sign and a letter outside ASCII. All must come back
  // unchanged from both forms.
  engine::PackageIdentity identity{"com.example.game", 7, " 1.0 beta\\n", "Gäme = P"};
  const auto zip = dir_ / "p.apk";
  orv::test::WritePackageZip(zip, {}, identity);
  std::string error;
  EXPECT_EQ(engine::ReadPackageIdentity(zip.string(), &error), identity) << error;

  engine::PackageWriter writer(identity);
  ASSERT_TRUE(writer.WriteFolder((dir_ / "folder").string(), &error)) << error;
  EXPECT_EQ(engine::ReadPackageIdentity((dir_ / "folder").string(), &error), identity) << error;

  // Every key is there, but x is no number, and the error has to name the key at fault. The next
  // call fails for missing keys instead.
  EXPECT_FALSE(
      engine::PackageIdentity::FromProperties("identifier=a\nversionCode=x\nversionName=v\nproductName=p", &error));
  EXPECT_NE(error.find("versionCode"), std::string::npos);
  EXPECT_FALSE(engine::PackageIdentity::FromProperties("identifier=a", &error));
  EXPECT_FALSE(engine::ReadPackageIdentity((dir_ / "none.apk").string(), &error));
}

}  // namespace

namespace {

TEST(AssetKindsTest, TexturesDecodeFromPngAndShadersTakeTheRegisteredProgram) {
  // Two pixels are enough to show that colours keep their places, and the alpha of 128 that
  // partial transparency survives the PNG.
  engine::Texture2D source(2, 1);
  source.SetPixel32(0, 0, engine::Color32(255, 0, 0, 255));
  source.SetPixel32(1, 0, engine::Color32(0, 0, 255, 128));
  const auto png = source.EncodeToPNG();
  auto registered = engine::Shader::Create("Tests/Tint");
  bool program_ran = false;
  registered->SetSpriteProgram([&](const auto&, const auto&, auto&, int, int) { program_ran = true; });

  engine::AssetBundleWriter writer;
  writer.Add("t.png", "texture", png);
  writer.Add("bad.png", "texture", orv::test::Bytes("not a png"));
  // A shader asset is just a name: the byte order mark, the spaces around it and everything after
  // the first line are dropped, leaving Tests/Tint to be matched with a registered shader.
  writer.Add("tint.shader", "shader", orv::test::Bytes("\xEF\xBB\xBF Tests/Tint \r\nignored"));
  writer.Add("empty.shader", "shader", {});
  writer.Add("table.prefab", "scene-object", orv::test::Bytes(R"({"name": "Table"})"));
  const auto bundle = AssetBundle::LoadFromMemory(*writer.Finish(nullptr), "kinds");
  ASSERT_TRUE(bundle);

  const auto texture = bundle->LoadAsset<engine::Texture2D>("t.png");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetName(), "t");
  EXPECT_EQ(texture->width(), 2);
  EXPECT_EQ(texture->GetPixel32(1, 0), engine::Color32(0, 0, 255, 128));
  // Set up after the good texture load, so it holds the messages of the two failing loads that
  // follow.
  LogCapture log;
  EXPECT_EQ(bundle->LoadAsset("bad.png"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("empty.shader"), nullptr);
  EXPECT_TRUE(log.HasSubstring("AssetBundle.LoadAsset assetName[bad.png] error[not a PNG file]"));
  EXPECT_TRUE(log.HasSubstring("error[the shader asset names no shader]"));

  const auto shader = bundle->LoadAsset<engine::Shader>("tint.shader");
  ASSERT_TRUE(shader);
  EXPECT_EQ(shader->GetName(), "Tests/Tint");
  // The bundle makes a shader object of its own that takes over the registered one's sprite
  // program. Sharing the object would let Unload(true) destroy a shader that others still use.
  EXPECT_NE(shader, registered);
  ASSERT_TRUE(shader->spriteProgram());
  // A scene-object asset is handed out as text, with its JSON unchanged.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("table.prefab")->text(), R"({"name": "Table"})");

  bundle->Unload(true);
  EXPECT_TRUE(shader->IsDestroyed());
  EXPECT_FALSE(registered->IsDestroyed()) << "the registered shader is not the bundle's";
  // Finding it by name must still work after the unload, or later bundles naming this shader would
  // get no program.
  EXPECT_EQ(engine::Shader::Find("Tests/Tint"), registered);
  static_cast<void>(program_ran);
}

}  // namespace
