/*
 * Runs a batch of downloads as several coroutines that share one queue of indexes into
 * m_TotalInfos. OnEnable plans the files and takes the task count from the sub-bars, so it has to
 * run before a click; a click refills the queue and detaches one StartDownloadMultiFiles per
 * sub-bar. Each task moves an index from the queue to its own slot, awaits the download, then
 * files the index as finished or queues it again. The queue, the slots and the running count carry
 * no lock, so the tasks must not run in parallel.
 */
#include "update/TestDownloadMultiFiles.h"

#include <fmt/format.h>

#include <utility>

#include "engine/log.h"
#include "update/OrvFileDownloader.h"

void TestDownloadMultiFiles::OnEnable() {
  if (m_TotalInfos.empty()) {
    for (int k = 1; k <= kFileCount; ++k)
      m_TotalInfos.push_back({false, SampleURL, SaveFolder + AppName + std::to_string(k) + ".apk", SampleMD5});
  }
  m_ParallelsCount = static_cast<std::int32_t>(SubProgressBars.size());
}

void TestDownloadMultiFiles::OnDownloadBtnClick() {
  // Dropped even after a cancel, until the last task has ended: refilling the queue under running
  // tasks would mix two batches.
  if (IsDownloading) return;
  IsDownloading = true;
  m_CancellationTokenSource = std::make_shared<std::stop_source>();
  m_DownloadingInfos.assign(static_cast<std::size_t>(m_ParallelsCount), -1);
  m_ToDownloadInfos.clear();
  m_DownloadFinishedInfos.clear();
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(m_TotalInfos.size()); ++i) m_ToDownloadInfos.push_back(i);
  auto self = std::static_pointer_cast<TestDownloadMultiFiles>(shared_from_this());
  const std::stop_token token = m_CancellationTokenSource->get_token();
  // Set in full before the first Detach. Counted up one by one, it could fall to zero as soon as a
  // quick task ended, and clear IsDownloading while others are still to start.
  m_RunningTasks = m_ParallelsCount;
  for (int taskId = 0; taskId < m_ParallelsCount; ++taskId)
    engine::Detach(StartDownloadMultiFiles(self, taskId, token));
  // No sub-bar, no task: the batch is over as soon as it began.
  if (m_ParallelsCount == 0) IsDownloading = false;
}

void TestDownloadMultiFiles::OnCancelBtnClick() {
  if (!m_CancellationTokenSource) return;
  m_CancellationTokenSource->request_stop();
  // The tasks' tokens keep the stop state alive without the source; dropping it makes a second
  // cancel do nothing.
  m_CancellationTokenSource.reset();
}

void TestDownloadMultiFiles::OnDestroy() { OnCancelBtnClick(); }

engine::Task<void> TestDownloadMultiFiles::StartDownloadMultiFiles(std::shared_ptr<TestDownloadMultiFiles> self,
                                                                   int taskId, std::stop_token token) {
  const auto slot = static_cast<std::size_t>(taskId);
  if (!self->m_ToDownloadInfos.empty()) {
    OrvFileDownloader downloader;
    std::weak_ptr<TestDownloadMultiFiles> screen = self;
    OrvProgressReceiver receiver = [screen, slot](float progress) {
      auto s = screen.lock();
      if (s && slot < s->SubProgressBars.size() && !engine::IsNull(s->SubProgressBars[slot]))
        s->SubProgressBars[slot]->SetProgress(progress);
    };
    int finishedCount = 0;
    // A task that finds the queue empty ends for good. No file is lost by that: one that fails
    // later is put back by its own task, which then takes it again.
    while (!self->m_ToDownloadInfos.empty()) {
      const std::int32_t index = self->m_ToDownloadInfos.front();
      self->m_ToDownloadInfos.pop_front();
      self->m_DownloadingInfos[slot] = index;
      const DownloadInfo info = self->m_TotalInfos[static_cast<std::size_t>(index)];
      const OrvFileDownloadStatus status =
          co_await downloader.DownloadFileAndValidateMD5Async(info.url, info.path, info.md5, receiver, token, 600);
      engine::Log::Info(fmt::format("StartDownloadMultiFiles taskId[{0}] index[{1}] status[{2}]", taskId, index,
                                    OrvFileDownloadStatusName(status)));
      if (status == OrvFileDownloadStatus::WebRequestCanceled) {
        engine::Log::Info(fmt::format("StartDownloadMultiFiles canceled taskId[{0}]", taskId));
        // The cancelled index is not put back, as the next click refills the queue from
        // m_TotalInfos.
        break;
      }
      if (status == OrvFileDownloadStatus::Success) {
        self->m_DownloadFinishedInfos.push_back(index);
        if (!engine::IsNull(self->MainProgressBar))
          self->MainProgressBar->SetProgress(static_cast<float>(self->m_DownloadFinishedInfos.size()) / kFileCount);
        ++finishedCount;
      } else {
        self->m_ToDownloadInfos.push_back(index);  // tried again, without limit
      }
    }
    self->m_DownloadingInfos[slot] = -1;
    engine::Log::Info(fmt::format("StartDownloadMultiFiles taskId[{0}] finishedCount[{1}] lastInfosCount[{2}]", taskId,
                                  finishedCount, self->m_ToDownloadInfos.size()));
  }
  // The last task to end lets the screen take a new batch.
  if (--self->m_RunningTasks == 0) self->IsDownloading = false;
}
