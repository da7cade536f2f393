#pragma once
// A developer's screen that downloads a batch of 30 copies of the sample
// file with one task per sub-bar, each task taking the next file from a
// shared queue and putting a failed one back at its end; a main bar shows
// the share of files finished. Results go to the engine's log.
//
// Once every task has ended (the queue ran dry or the batch was cancelled)
// the screen takes a new batch: IsDownloading is cleared then.

#include <cstdint>
#include <deque>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/async.h"
#include "engine/behaviour.h"
#include "update/DownloadInfo.h"
#include "update/TestDownloadProgressBar.h"

class TestDownloadMultiFiles final : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(TestDownloadMultiFiles, engine::Behaviour, "TestDownloadMultiFiles")

 public:
  static constexpr int kFileCount = 30;
  static constexpr const char* kSaveFolder = "OrvTestDownloads/DownloadMultiFiles/";

  TestDownloadMultiFiles() = default;

  std::int32_t m_ParallelsCount = 0;
  bool IsDownloading = false;
  std::shared_ptr<std::stop_source> m_CancellationTokenSource;
  std::shared_ptr<TestDownloadProgressBar> MainProgressBar;
  std::vector<std::shared_ptr<TestDownloadProgressBar>> SubProgressBars;
  std::vector<DownloadInfo> m_TotalInfos;
  std::deque<std::int32_t> m_ToDownloadInfos;
  std::deque<std::int32_t> m_DownloadFinishedInfos;
  std::vector<std::int32_t> m_DownloadingInfos;

  // The sample every planned download fetches, and the name the files are saved under.
  std::string SampleURL;
  std::string SampleMD5;
  std::string AppName = "OrvDemo";
  // Where the files go (the screen's own folder, relative to the working folder, unless set).
  std::string SaveFolder = kSaveFolder;

  // What the engine does when the object becomes enabled: builds the batch
  // once and takes one task per sub-bar.
  void OnEnable();
  void OnDownloadBtnClick();
  void OnCancelBtnClick();

  // Tasks still running.
  int runningTasks() const { return m_RunningTasks; }

 protected:
  void Awake() override { OnEnable(); }
  void OnDestroy() override;

 private:
  static engine::Task<void> StartDownloadMultiFiles(std::shared_ptr<TestDownloadMultiFiles> self, int taskId,
                                                    std::stop_token token);

  int m_RunningTasks = 0;
};
