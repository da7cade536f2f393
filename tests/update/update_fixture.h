#pragma once
// What the update-flow suites share: an app laid out in a temp folder, an
// update server's content (files, zip packages and the manifest describing
// them) served by our fault-injecting server, and runs of OrvAssetDownloader
// driven frame by frame to their final status.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/player.h"
#include "fault_http_server.h"
#include "test_support.h"
#include "update/OrvAssetDownloader.h"
#include "update/OrvDownloadFileManifest.h"

namespace orv::test::update {

// Files offered one by one and zip packages (key -> path inside -> bytes).
struct ServerContent {
  std::map<std::string, std::string> files;
  std::map<std::string, std::map<std::string, std::string>> packages;
  std::string version = "1.0.0";
  std::string hash = "rev-1";
};

// The manifest of content, and the bytes served under each key.
struct BuiltContent {
  OrvDownloadFileManifest manifest;
  std::map<std::string, std::string> bodies;
};
BuiltContent Build(const ServerContent& content);
// A zip archive of the entries (path -> bytes), in path order.
std::string Zip(const std::map<std::string, std::string>& entries);
std::string Md5(std::string_view bytes);
// Bytes that differ from one size to the next and from one seed to the next.
std::string Pattern(std::size_t size, int seed = 0);

// Every file below root by its path, with its bytes ("D" for a folder).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

bool IsFinal(OrvAssetDownloadStatus status);

class UpdateFlowTest : public FreshEngineTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // The app's product name, which names its folder below the data folder.
  virtual std::string ProductName() const { return "OrvGame"; }

  // Serves content below /up/ on the server, the manifest included.
  BuiltContent Publish(const ServerContent& content);
  std::string BaseUrl() const { return server.Url("/up"); }

  // A downloader of BaseUrl() whose statuses go to statuses.
  std::shared_ptr<OrvAssetDownloader> Make(int tasks = OrvAssetDownloader::DefaultDownloadTaskCount,
                                           int retries = OrvAssetDownloader::DefaultRetryTimes,
                                           int downloadTimeout = 600, int manifestTimeout = 30);
  // Starts a run and plays frames until it reports a final status; returns it.
  OrvAssetDownloadStatus RunToEnd(const std::shared_ptr<OrvAssetDownloader>& downloader);
  // Plays frames until the last final status of statuses is reached.
  bool PlayUntilFinal(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Plays frames until condition holds.
  bool PlayUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

  std::filesystem::path temp() const { return product / "UpdatesTemporary"; }
  std::filesystem::path updates() const { return product / "Updates"; }
  OrvDownloadFileManifest WorkingCopy() const;
  // Every file of the data folder outside UpdatesTemporary.
  std::map<std::string, std::string> OutsideTemp() const;

  TempDir dir{"orv-update"};
  std::filesystem::path data;
  std::filesystem::path product;
  FaultHttpServer server;
  std::unique_ptr<engine::Player> player;
  std::vector<OrvAssetDownloadStatus> statuses;
  std::function<void(OrvAssetDownloadStatus)> onStatus;
};

}  // namespace orv::test::update
