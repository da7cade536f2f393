// orv-pack update: the server folder it builds, its reproducibility, its
// signature, and its refusals of bad input.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/zip_reader.h"
#include "run_process.h"
#include "test_support.h"
#include "update/ManifestSignature.h"
#include "update/OrvDownloadFileManifest.h"
#include "update/OrvHashHelper.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ReadFile;
using orv::test::TempDir;
using orv::test::WriteFile;

const std::string kManifest = "OrvProjectMainManifest.json";

// Runs the tool under timeout with a limit of 10 seconds. A hanging tool is then killed and
// timeout exits with 124, which fails the checks for 0 and for 2 alike.
orv::test::ProcessResult Pack(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"10", orv::test::BinaryPath("apps/orv-pack/orv-pack").string(), "update"};
  all.insert(all.end(), args.begin(), args.end());
  return orv::test::RunProcess("timeout", all);
}

// The span only points into text, so the string must live as long as the span is used. A temporary
// works as an argument, since it lasts until the end of the full expression.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns a string. If openssl fails, the test is marked as failed but goes on with the path.
std::string MakeKey(const TempDir& dir) {
  const std::string key = (dir / "key.pem").string();
  EXPECT_EQ(orv::test::RunProcess("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key}).exitCode, 0);
  return key;
}

// A source folder with two files, a hidden one, and a package folder.
void MakeSources(const TempDir& dir) {
  WriteFile(dir / "src/bundles/a.bundle", "bundle a");
  WriteFile(dir / "src/top.txt", std::string(100000, 't'));
  WriteFile(dir / "src/.hidden", "left out");
  WriteFile(dir / "pkg/x/in.txt", "inside");
  WriteFile(dir / "pkg/b.txt", "b");
}

TEST(OrvPackUpdateTest, BuildsEveryFileEachPackageAndAManifestThatDescribesThem) {
  TempDir dir("orv-pack-update");
  MakeSources(dir);
  const auto result = Pack({(dir / "src").string(), (dir / "out").string(), "--version", "1.0.2", "--package",
                            "packs/p.zip=" + (dir / "pkg").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The raw text is kept for the check on the mark, because FromJSON skips a leading byte order
  // mark and would hide it.
  const std::string json = ReadFile(dir / "out" / kManifest);
  ASSERT_FALSE(json.starts_with("\xEF\xBB\xBF")) << "the package copy must not start with a mark";
  const auto m = OrvDownloadFileManifest::FromJSON(json);
  EXPECT_EQ(m.Version, "1.0.2");
  EXPECT_EQ(m.serializedVersion, 1);
  EXPECT_FALSE(m.FindUnsafePath());
  std::vector<std::string> keys;
  std::int64_t total = 0;
  // Each Details entry is checked against the file on disk under its key, so the manifest has to
  // describe what was really written, the package archive included.
  for (const auto& [key, info] : m.Details) {
    keys.push_back(key);
    total += info.Size;
    const std::string bytes = ReadFile(dir / "out" / key);
    EXPECT_EQ(info.File, key);
    EXPECT_EQ(info.Hash, OrvHashHelper::CalcMD5(std::string_view(bytes))) << key;
    EXPECT_EQ(info.SHA256, OrvHashHelper::CalcSHA256(std::string_view(bytes))) << key;
    EXPECT_EQ(info.Size, static_cast<std::int64_t>(bytes.size())) << key;
    EXPECT_EQ(info.Status, 0);
  }
  // Files and packages share one list sorted by path, and the hidden file is not in it.
  EXPECT_EQ(keys, (std::vector<std::string>{"bundles/a.bundle", "packs/p.zip", "top.txt"}));
  // The total covers the offered files, with a package counted once as an archive: 8 bytes for
  // a.bundle, 100000 for top.txt, plus the size of p.zip. The files inside the package are not
  // added again.
  EXPECT_EQ(m.TotalSize, total);
  EXPECT_EQ(ReadFile(dir / "out/top.txt"), std::string(100000, 't'));
  EXPECT_EQ(m.Details.Find("packs/p.zip")->Type, 1);

  std::string error;
  const auto zip = engine::ZipReader::OpenFile((dir / "out/packs/p.zip").string(), &error);
  ASSERT_TRUE(zip) << error;
  // Entry names are relative to the package folder and sorted, so "pkg" itself does not appear in
  // them.
  EXPECT_EQ(zip->EntryNames(), (std::vector<std::string>{"b.txt", "x/in.txt"}));
  const auto& list = *m.Packages.Find("packs/p.zip");
  ASSERT_EQ(list.size(), 2u);
  for (const auto& file : list) {
    // The package list describes the contents, not the archive: hashes and size must match the
    // bytes of the entry as read back from the zip.
    const auto bytes = zip->Read(*file.File, &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(file.Hash, OrvHashHelper::CalcMD5(*bytes));
    EXPECT_EQ(file.SHA256, OrvHashHelper::CalcSHA256(*bytes));
    EXPECT_EQ(file.Size, static_cast<std::int64_t>(bytes->size()));
  }
  EXPECT_FALSE(fs::exists(dir / "out/.hidden"));
}

TEST(OrvPackUpdateTest, SameInputGivesTheSameBytesAndAChangedFileANewHash) {
  TempDir dir("orv-pack-update");
  MakeSources(dir);
  const std::vector<std::string> common = {"--version", "2.0", "--package", "p.zip=" + (dir / "pkg").string()};
  // Packs the same sources into the named folder and returns the parsed manifest, so that runs can
  // be compared by value.
  auto run = [&](const std::string& out) {
    std::vector<std::string> args = {(dir / "src").string(), (dir / out).string()};
    args.insert(args.end(), common.begin(), common.end());
    const auto result = Pack(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return OrvDownloadFileManifest::FromJSON(ReadFile(dir / out / kManifest));
  };
  const auto first = run("one");
  EXPECT_EQ(run("two").ToJSON(), first.ToJSON());
  // Equal bytes for archives from two separate runs mean that nothing tied to the moment of
  // packing or to the output folder may enter the zip.
  EXPECT_EQ(ReadFile(dir / "one/p.zip"), ReadFile(dir / "two/p.zip"));
  // The new content has the same length of one byte, so the change can only be noticed through the
  // content, not through the size.
  WriteFile(dir / "pkg/b.txt", "B");
  const auto changed = run("one");  // replaces its own earlier output
  // The change must reach both the archive's hash and the manifest's own Hash, while the untouched
  // top.txt keeps its hash.
  EXPECT_NE(changed.Hash, first.Hash);
  EXPECT_NE(changed.Details.Find("p.zip")->Hash, first.Details.Find("p.zip")->Hash);
  EXPECT_EQ(changed.Details.Find("top.txt")->Hash, first.Details.Find("top.txt")->Hash);
}

TEST(OrvPackUpdateTest, SignatureCoversTheManifestsExactBytes) {
  TempDir dir("orv-pack-update");
  MakeSources(dir);
  const std::string key = MakeKey(dir);
  const auto result = Pack({(dir / "src").string(), (dir / "out").string(), "--version", "1.0", "--sign", key});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto at = result.out.find("public key ");
  ASSERT_NE(at, std::string::npos) << result.out;
  // Takes the rest of the line after the label, whose length is 11. With the label at 20 and the
  // line's end at 75, the key starts at 31 and has 75 - 20 - 11 = 44 characters, the Base64 length
  // of 32 bytes.
  const std::string publicKey = result.out.substr(at + 11, result.out.find('\n', at) - at - 11);
  std::string manifest = ReadFile(dir / "out" / kManifest);
  const std::string signature = ReadFile(dir / "out" / (kManifest + ".sig"));
  // ManifestSignatureProblem returns no value when the signature fits, and otherwise a text with
  // the reason.
  EXPECT_EQ(orv::ManifestSignatureProblem(publicKey, Bytes(manifest), Bytes(signature)), std::nullopt);

  // The PEM form of the same public key is accepted too.
  const std::string pem = (dir / "pub.pem").string();
  ASSERT_EQ(orv::test::RunProcess("openssl", {"pkey", "-in", key, "-pubout", "-out", pem}).exitCode, 0);
  EXPECT_EQ(orv::ManifestSignatureProblem(ReadFile(pem), Bytes(manifest), Bytes(signature)), std::nullopt);

  // Flips the lowest bit of one byte in the middle. The length stays the same, so only a check
  // over the content can notice it.
  manifest[manifest.size() / 2] ^= 1;
  EXPECT_EQ(orv::ManifestSignatureProblem(publicKey, Bytes(manifest), Bytes(signature)),
            "the signature does not match the manifest");
  // Dropping the first byte leaves 63 of the 64 bytes.
  EXPECT_EQ(orv::ManifestSignatureProblem(publicKey, Bytes(manifest), Bytes(signature.substr(1))),
            "the signature has 63 bytes instead of 64");
  // Four Base64 characters decode to 3 bytes, so the key is refused for its length.
  EXPECT_EQ(orv::ManifestSignatureProblem("AAAA", Bytes(manifest), Bytes(signature)),
            "the public key has 3 bytes instead of 32");
  EXPECT_TRUE(orv::ManifestSignatureProblem("not base64!", Bytes(manifest), Bytes(signature)));
  // Another key's signature does not pass.
  TempDir other("orv-pack-update");
  const std::string otherKey = ReadFile(MakeKey(other));
  // Read again from disk, because the copy in manifest was altered above.
  std::string original = ReadFile(dir / "out" / kManifest);
  // SignManifest takes the text of the key file, not its path. The result is a genuine signature
  // over the same bytes, so the key is the one thing that differs.
  const auto foreign = orv::SignManifest(otherKey, Bytes(original));
  EXPECT_TRUE(orv::ManifestSignatureProblem(publicKey, Bytes(original), foreign));
}

TEST(OrvPackUpdateTest, BadInputGivesOneLineExitTwoAndWritesNothing) {
  TempDir dir("orv-pack-update");
  MakeSources(dir);
  WriteFile(dir / "foreign/keep.txt", "not ours");
  WriteFile(dir / "rsa.pem", "");
  ASSERT_EQ(
      orv::test::RunProcess("openssl", {"genpkey", "-algorithm", "rsa", "-out", (dir / "rsa.pem").string()}).exitCode,
      0);
  // On Linux a backslash is an ordinary character in a file name, so this makes one file and no
  // folder.
  WriteFile(dir / "badname/a\\b.txt", "x");
  // Has the same relative path as a file in pkg, so two packages made from these folders claim one
  // path.
  WriteFile(dir / "clash/x/in.txt", "x");
  fs::create_directories(dir / "empty");
  const std::string src = (dir / "src").string(), out = (dir / "out").string(), pkg = (dir / "pkg").string();
  // The message is a fragment searched for in the error output, which leaves the rest of the
  // wording free.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{src, out, "--version", "1.x"}, "the version 1.x is not two to four numbers"},
      {{(dir / "missing").string(), out, "--version", "1.0"}, "does not exist"},
      {{(dir / "empty").string(), out, "--version", "1.0"}, "there is nothing to offer"},
      {{src, out, "--version", "1.0", "--package", "p.zip"}, "is not KEY=DIR"},
      {{src, out, "--version", "1.0", "--package", "../p.zip=" + pkg}, "the path has a \"..\" part"},
      {{src, out, "--version", "1.0", "--package", "/p.zip=" + pkg}, "the path is absolute"},
      {{src, out, "--version", "1.0", "--package", "p.zip=" + (dir / "empty").string()}, "holds no files"},
      {{src, out, "--version", "1.0", "--package", "p=" + pkg, "--package", "p=" + pkg}, "is given twice"},
      {{src, out, "--version", "1.0", "--package", "top.txt=" + pkg}, "both take the path top.txt"},
      {{src, out, "--version", "1.0", "--package", "p=" + pkg, "--package", "q=" + (dir / "clash").string()},
       "both take the path x/in.txt"},
      {{src, out, "--version", "1.0", "--package", "bundles=" + pkg}, "needs as a folder"},
      {{src, out, "--version", "1.0", "--package", kManifest + "=" + pkg}, "would take the place of the manifest"},
      {{(dir / "badname").string(), out, "--version", "1.0"}, "the path holds a backslash"},
      {{src, out, "--version", "1.0", "--sign", (dir / "rsa.pem").string()}, "not an Ed25519 key"},
      {{src, out, "--version", "1.0", "--sign", (dir / "nokey.pem").string()}, "cannot read"},
      {{src, (dir / "foreign").string(), "--version", "1.0"}, "is not an output of orv-pack update"},
      {{src, out}, "--version is required"},
  };
  // All cases run against the same folders, and those that name out must leave it absent. A
  // refusal that comes after writing has begun would therefore fail here, even with the right
  // message and exit code.
  for (const auto& c : cases) {
    const auto result = Pack(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
  EXPECT_EQ(ReadFile(dir / "foreign/keep.txt"), "not ours");
  // Lists the whole test folder to catch stray files or folders left beside the output. The names
  // are sorted because directory_iterator gives no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"badname", "clash", "empty", "foreign", "pkg", "rsa.pem", "src"}));
}

}  // namespace
