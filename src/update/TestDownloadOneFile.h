#pragma once
// A developer's screen that downloads one large sample file by hand through
// OrvFileDownloader: with the right digest, from a broken URL (the sample's
// URL without its last four characters), or with a wrong digest, and can
// cancel. Its public handlers are bound to the screen's buttons; results go
// to the engine's log ("m_Downloader.DownloadFileAsync status[Success]").

#include <memory>
#include <stop_token>
#include <string>

#include "engine/async.h"
#include "engine/behaviour.h"
#include "update/OrvFileDownloader.h"
#include "update/TestDownloadProgressBar.h"

class TestDownloadOneFile final : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(TestDownloadOneFile, engine::Behaviour, "TestDownloadOneFile")

 public:
  // What a scene sets when it knows no sample of its own.
  static constexpr const char* kDefaultSaveFolder = "OrvTestDownloads/DownloadOneFile/";

  TestDownloadOneFile();

  std::string DownloadURL;
  std::string SavePath;
  std::string RIGHT_MD5;
  std::string WRONG_MD5;
  std::shared_ptr<TestDownloadProgressBar> ProgressBar;
  std::shared_ptr<OrvFileDownloader> m_Downloader;
  bool IsDownloading = false;
  std::shared_ptr<std::stop_source> m_CancellationTokenSource;

  void OnDownloadBtnClick();
  void OnWrongURLDownloadBtnClick();
  void OnWrongMD5DownloadBtnClick();
  void OnCancelBtnClick();

  // RIGHT_MD5 with its last hex digit changed, so it never matches.
  static std::string WrongDigestOf(const std::string& md5);

 protected:
  void OnDestroy() override;

 private:
  void Start(std::string url, std::string md5);
  static engine::Task<void> DownloadAsync(std::shared_ptr<TestDownloadOneFile> self, std::string url, std::string md5,
                                          std::stop_token token);
};
