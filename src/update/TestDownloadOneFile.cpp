/*
 * Turns each of three download buttons into a call of Start that differs only in the URL and
 * digest passed. Start makes a fresh stop source and detaches DownloadAsync, which creates the
 * downloader at first use and feeds its progress to the bar. IsDownloading, set when the coroutine
 * begins and cleared when it ends, lets one download run at a time.
 */
#include "update/TestDownloadOneFile.h"

#include <utility>

#include "engine/application.h"
#include "engine/log.h"

TestDownloadOneFile::TestDownloadOneFile()
    : SavePath(std::string(kDefaultSaveFolder) + engine::Application::productName() + ".apk") {}

std::string TestDownloadOneFile::WrongDigestOf(const std::string& md5) {
  if (md5.empty()) return md5;
  std::string wrong = md5;
  // Differs from the right digest at the same length: "a7" gives "a0", and "a0" gives "a1". The
  // empty check above is needed because back() on an empty string is undefined.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  return wrong;
}

void TestDownloadOneFile::OnDownloadBtnClick() { Start(DownloadURL, RIGHT_MD5); }

void TestDownloadOneFile::OnWrongURLDownloadBtnClick() {
  // The length check keeps the unsigned subtraction from wrapping: for three characters, 3 - 4
  // would become a huge count and substr would return the whole URL.
  Start(DownloadURL.size() > 4 ? DownloadURL.substr(0, DownloadURL.size() - 4) : std::string(), RIGHT_MD5);
}

void TestDownloadOneFile::OnWrongMD5DownloadBtnClick() { Start(DownloadURL, WRONG_MD5); }

void TestDownloadOneFile::OnCancelBtnClick() {
  if (!m_CancellationTokenSource) return;
  m_CancellationTokenSource->request_stop();
  m_CancellationTokenSource.reset();
}

void TestDownloadOneFile::OnDestroy() { OnCancelBtnClick(); }

void TestDownloadOneFile::Start(std::string url, std::string md5) {
  if (IsDownloading) return;
  // The old source is let go without cancelling: a download it started has ended.
  m_CancellationTokenSource = std::make_shared<std::stop_source>();
  auto self = std::static_pointer_cast<TestDownloadOneFile>(shared_from_this());
  engine::Detach(
      DownloadAsync(std::move(self), std::move(url), std::move(md5), m_CancellationTokenSource->get_token()));
}

engine::Task<void> TestDownloadOneFile::DownloadAsync(std::shared_ptr<TestDownloadOneFile> self, std::string url,
                                                      std::string md5, std::stop_token token) {
  self->IsDownloading = true;
  if (!self->m_Downloader) self->m_Downloader = std::make_shared<OrvFileDownloader>();
  // A local owner, so the downloader outlives the await even if m_Downloader is replaced
  // meanwhile.
  auto downloader = self->m_Downloader;
  std::weak_ptr<TestDownloadOneFile> screen = self;
  OrvProgressReceiver receiver = [screen](float progress) {
    if (auto s = screen.lock(); s && !engine::IsNull(s->ProgressBar)) s->ProgressBar->SetProgress(progress);
  };
  const OrvFileDownloadStatus status =
      co_await downloader->DownloadFileAndValidateMD5Async(url, self->SavePath, md5, std::move(receiver), token, 600);
  engine::Log::Info("m_Downloader.DownloadFileAsync status[" + std::string(OrvFileDownloadStatusName(status)) + "]");
  self->IsDownloading = false;
}
