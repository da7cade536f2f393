// Runs one update to its end in a process of its own, so a test can kill it
// at any moment: update_run_helper URL DATA_DIR [TASKS]. Exit 0 when the run
// finished, 1 otherwise.

#include <cstdlib>
#include <string>

#include "assets/OrvAssetConsts.h"
#include "engine/application.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/web_request.h"
#include "update/OrvAssetDownloader.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  engine::MainThreadQueue::SetMainThreadToCurrent();
  engine::AppLayout layout;
  layout.persistent_data_path = argv[2];
  layout.product_name = "OrvGame";
  engine::Application::SetLayout(layout);
  OrvAssetConsts::RefreshPaths();
  engine::Player player;
  bool ended = false;
  auto downloader = std::make_shared<OrvAssetDownloader>(
      argv[1], 30, 600, "OrvProjectMainManifest.json", argc > 3 ? std::atoi(argv[3]) : 2, 1,
      [&](OrvAssetDownloadStatus s) {
        ended = s == OrvAssetDownloadStatus::DownloadFinished || s == OrvAssetDownloadStatus::LoadManifestFailed ||
                s == OrvAssetDownloadStatus::PrepareBeforeDownloadFailed ||
                s == OrvAssetDownloadStatus::DownloadAssetsFailed;
      });
  downloader->StartDownload();
  while (!ended) {
    player.RunFrame();
    if (engine::WebRequest::ActiveCount() > 0) engine::WebRequest::WaitForNetwork(2);
  }
  return downloader->Status() == OrvAssetDownloadStatus::DownloadFinished ? 0 : 1;
}
