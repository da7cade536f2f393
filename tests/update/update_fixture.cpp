/*
 * Provides the parts that update tests share: made-up server content, a test server that offers
 * it, and a player that runs a downloader frame by frame. Publish turns a ServerContent into a
 * manifest and file bodies through Build and serves them. Make creates a downloader for that
 * address whose status changes are collected in statuses, and RunToEnd plays frames until the last
 * of these is final. Snapshot and OutsideTemp then show what is on disk.
 */
#include "update_fixture.h"

#include "assets/OrvAssetConsts.h"
#include "engine/application.h"
#include "engine/zip_writer.h"
#include "frame_loop.h"
#include "update/OrvHashHelper.h"

namespace orv::test::update {

namespace fs = std::filesystem;

std::string Md5(std::string_view bytes) { return OrvHashHelper::CalcMD5(bytes); }

// Gives repeatable lowercase text that varies with the seed. The i / 13 term keeps it from
// repeating every 26 characters: with seed 0, index 0 gives 'a', but index 26 gives (182 + 2) % 26
// = 2, which is 'c'. Seeds that differ by 26 give the same text.
std::string Pattern(std::size_t size, int seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>('a' + (i * 7 + i / 13 + static_cast<std::size_t>(seed) * 5) % 26);
  return s;
}

// The map hands over the entries sorted by name, so their order in the archive is fixed. On
// failure the test is marked as failed and an empty string comes back.
std::string Zip(const std::map<std::string, std::string>& entries) {
  engine::ZipWriter writer;
  for (const auto& [name, bytes] : entries) writer.Add(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  std::string error;
  const auto archive = writer.Finish(&error);
  EXPECT_TRUE(archive) << error;
  return archive ? std::string(archive->begin(), archive->end()) : std::string();
}

BuiltContent Build(const ServerContent& content) {
  BuiltContent built;
  built.manifest.Version = content.version;
  built.manifest.Hash = content.hash;
  // Keeps the manifest entry, the total and the served body in step. A key should occur once
  // across files and packages, since TotalSize grows with each call.
  auto add = [&](const std::string& key, const std::string& bytes, OrvDownloadFileType type) {
    OrvDownloadFileInfo info;
    info.File = key;
    info.Hash = Md5(bytes);
    info.Size = static_cast<std::int64_t>(bytes.size());
    info.Type = static_cast<std::int32_t>(type);
    built.manifest.Details.Set(key, info);
    built.manifest.TotalSize += info.Size;
    built.bodies[key] = bytes;
  };
  for (const auto& [key, bytes] : content.files) add(key, bytes, OrvDownloadFileType::ORIGINAL);
  for (const auto& [key, entries] : content.packages) {
    // The list describes the files inside the package, while add below hashes and counts the
    // finished archive. SHA256 stays unset, so these manifests carry MD5 alone.
    std::vector<OrvInPackageFileInfo> list;
    for (const auto& [path, bytes] : entries)
      list.push_back({path, Md5(bytes), static_cast<std::int64_t>(bytes.size()), std::nullopt});
    built.manifest.Packages.Set(key, std::move(list));
    add(key, Zip(entries), OrvDownloadFileType::PACKAGE);
  }
  return built;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // A root that does not exist counts as empty, which lets a test take a snapshot before anything
  // is written.
  if (!fs::exists(root, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    // Folders are recorded too, as "D", so an empty folder left behind shows up in a comparison.
    files[rel] = entry.is_directory() ? std::string("D") : ReadFile(entry.path());
  }
  return files;
}

bool IsFinal(OrvAssetDownloadStatus status) {
  switch (status) {
    case OrvAssetDownloadStatus::DownloadFinished:
    case OrvAssetDownloadStatus::LoadManifestFailed:
    case OrvAssetDownloadStatus::PrepareBeforeDownloadFailed:
    case OrvAssetDownloadStatus::DownloadAssetsFailed: return true;
    default: return false;
  }
}

void UpdateFlowTest::SetUp() {
  FreshEngineTest::SetUp();
  data = dir / "data";
  product = data / ProductName();
  fs::create_directories(dir / "package/assets");
  engine::AppLayout layout;
  layout.persistent_data_path = data.string();
  layout.temporary_cache_path = (dir / "cache").string();
  layout.streaming_assets_path = (dir / "package/assets").string();
  layout.data_path = (dir / "package").string();
  layout.product_name = ProductName();
  layout.platform = engine::RuntimePlatform::LinuxPlayer;
  // The layout is set before RefreshPaths, so that the refresh runs with this test's folders in
  // place.
  engine::Application::SetLayout(layout);
  OrvAssetConsts::RefreshPaths();
  player = std::make_unique<engine::Player>();
}

void UpdateFlowTest::TearDown() {
  // Every run ends before the engine goes, so no task outlives its test.
  player.reset();
  FreshEngineTest::TearDown();
}

BuiltContent UpdateFlowTest::Publish(const ServerContent& content) {
  BuiltContent built = Build(content);
  // Bodies and manifest are served under the same /up/ prefix, and the manifest under the file
  // name that Make passes to the downloader.
  for (const auto& [key, bytes] : built.bodies) server.Serve("/up/" + key, bytes);
  server.Serve("/up/OrvProjectMainManifest.json", built.manifest.ToJSON());
  return built;
}

std::shared_ptr<OrvAssetDownloader> UpdateFlowTest::Make(int tasks, int retries, int downloadTimeout,
                                                         int manifestTimeout) {
  return std::make_shared<OrvAssetDownloader>(BaseUrl(), manifestTimeout, downloadTimeout,
                                              "OrvProjectMainManifest.json", tasks, retries,
                                              [this](OrvAssetDownloadStatus s) {
                                                // Recorded before the hook runs, so onStatus already
                                                // finds the new status at the end of statuses. The
                                                // callback holds this, so the downloader must not
                                                // report after the fixture is gone.
                                                statuses.push_back(s);
                                                if (onStatus) onStatus(s);
                                              });
}

bool UpdateFlowTest::PlayUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return RunFramesUntil(*player, condition, limit);
}

bool UpdateFlowTest::PlayUntilFinal(std::chrono::milliseconds limit) {
  return PlayUntil([this] { return !statuses.empty() && IsFinal(statuses.back()); }, limit);
}

OrvAssetDownloadStatus UpdateFlowTest::RunToEnd(const std::shared_ptr<OrvAssetDownloader>& downloader) {
  // Without this, the final status of an earlier run would end the wait at once.
  statuses.clear();
  downloader->StartDownload();
  EXPECT_TRUE(PlayUntilFinal()) << "the run hangs in " << OrvAssetDownloadStatusName(downloader->Status());
  // Let the run's coroutine finish what follows its last status.
  EXPECT_TRUE(PlayUntil([&] { return !downloader->IsRunInProgress(); }));
  return downloader->Status();
}

OrvDownloadFileManifest UpdateFlowTest::WorkingCopy() const {
  // Throws ManifestParseError if the file's text is empty or malformed.
  return OrvDownloadFileManifest::FromJSON(ReadFile(temp() / "OrvProjectMainManifest.json"));
}

std::map<std::string, std::string> UpdateFlowTest::OutsideTemp() const {
  auto files = Snapshot(data);
  const std::string temporary = ProductName() + "/UpdatesTemporary";
  // The prefix has no trailing slash, so the temporary folder's own entry goes along with its
  // contents. For a product "P" this drops "P/UpdatesTemporary" and "P/UpdatesTemporary/x" but
  // keeps "P".
  std::erase_if(files, [&](const auto& entry) { return entry.first.starts_with(temporary); });
  return files;
}

}  // namespace orv::test::update
