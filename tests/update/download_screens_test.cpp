// The download diagnostic screens on their small scenes, against nginx
// serving a sample ".apk": their buttons pressed through recorded input,
// their log lines and bars read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/application.h"
#include "engine/engine_reset.h"
#include "engine/input_file.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "nginx_server.h"
#include "update/OrvHashHelper.h"
#include "update/TestDownloadScenes.h"
#include "update_test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Counts lines, not occurrences: a line that holds the part twice still adds one.
int Count(const std::vector<std::string>& lines, std::string_view part) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

// Gives each test a 3 MiB sample in the folder nginx serves, its digest, a log capture and a way
// to press buttons. The scenes only move on when frames are run, so every wait goes through Until.
class DownloadScreensTest : public DownloadTest {
 protected:
  static constexpr std::size_t kSampleBytes = 3u << 20;

  // The digest is taken from the same string that is written to disk, so a test that replaces the
  // sample has to replace the file and md5 with it.
  void SetUp() override {
    DownloadTest::SetUp();
    engine::Screen::SetResolution(900, 500);
    sample = Body(kSampleBytes, 7);
    WriteFile(dir / "www" / "OrvSample.apk", sample);
    md5 = OrvHashHelper::CalcMD5(std::string_view(sample), true);
  }
  // Presses and releases the button in the next frame, as a recorded input file would.
  void Press(const TestDownloadButton& button) {
    // The events are stamped with the coming frame, the one that RunFrame runs at the end of this
    // method.
    const int frame = engine::Time::frameCount() + 1;
    std::string text;
    // Down and up share one frame and one position, so a single call makes a whole click and
    // leaves no pointer held for the next press.
    for (auto kind : {engine::InputEventKind::PointerDown, engine::InputEventKind::PointerUp})
      text += engine::FormatInputEvent({frame, engine::InputEvent::Pointer(kind, button.center)}) + "\n";
    std::string error;
    auto events = engine::ParseInputEvents(text, error);
    ASSERT_TRUE(events) << error;
    engine::InputPlayback playback(std::move(*events));
    // The events have to be sent before the frame runs, or the frame would find no input.
    playback.SendUpTo(frame);
    player.RunFrame();
  }
  // Runs frames until the condition holds or 60 seconds pass. Callers assert the result, so a
  // stuck download fails the test instead of hanging it.
  bool Until(const std::function<bool()>& done) { return RunFramesUntil(player, done, std::chrono::seconds(60)); }

  std::string sample, md5;
  LogCapture log;
};

TEST(TestDownloadProgressBarTest, ShowsValuesFromZeroToOneAndIgnoresTheRest) {
  engine::ResetEngine();
  auto bar = engine::GameObject::Create("bar")->AddComponent<TestDownloadProgressBar>();
  bar->Content = engine::GameObject::Create("fill")->AddComponent<engine::Image>();
  bar->Text = engine::GameObject::Create("text")->AddComponent<engine::Text>();
  bar->SetProgress(0.4567f);
  EXPECT_EQ(bar->Text->text(), "45.67%");
  EXPECT_FLOAT_EQ(bar->Content->transform()->localScale().x, 0.4567f);
  EXPECT_EQ(bar->Content->transform()->localScale().y, 1.0f);
  // The values lie above one, below zero and outside any order: a NaN makes every less-than or
  // greater-than test false, so it needs its own attention in a range check.
  for (float ignored : {1.2f, -0.1f, std::nanf("")}) {
    bar->SetProgress(ignored);
    EXPECT_FLOAT_EQ(bar->Progress(), 0.4567f) << ignored;
    EXPECT_EQ(bar->Text->text(), "45.67%") << ignored;
  }
  bar->SetProgress(1.0f);
  EXPECT_EQ(bar->Text->text(), "100.00%");
  bar->Text.reset();
  bar->Content.reset();
  bar->SetProgress(0.0f);  // without its elements the bar only keeps the value
  EXPECT_EQ(bar->Progress(), 0.0f);
  engine::ResetEngine();
}

TEST_F(DownloadScreensTest, OneFileRightWrongUrlAndWrongDigest) {
  NginxServer nginx({.root = dir / "www"});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const fs::path save = dir / "saved" / "OrvDemo.apk";
  auto scene = BuildTestDownloadOneFileScene(nginx.Url("/OrvSample.apk"), md5, save.string());
  EXPECT_EQ(scene.screen->RIGHT_MD5.size(), 32u);
  EXPECT_EQ(scene.screen->RIGHT_MD5, md5);
  // The wrong digest keeps the first 31 characters and differs only in the last, so it has a valid
  // length and form and can fail only in the comparison.
  EXPECT_EQ(scene.screen->WRONG_MD5.substr(0, 31), md5.substr(0, 31));
  EXPECT_NE(scene.screen->WRONG_MD5.back(), md5.back());

  Press(scene.wrongMd5);
  Press(scene.download);  // ignored while the first runs
  ASSERT_TRUE(Until([&] { return !scene.screen->IsDownloading; }));
  // The whole list is compared, so this also shows that the second press started nothing: another
  // download would have logged a second status.
  EXPECT_EQ(log.Infos(), std::vector<std::string>{"m_Downloader.DownloadFileAsync status[ValidateMD5Failed]"});
  EXPECT_FALSE(fs::exists(save)) << "a body with another digest is never written";

  Press(scene.wrongUrl);
  ASSERT_TRUE(Until([&] { return !scene.screen->IsDownloading; }));
  EXPECT_TRUE(log.Has(engine::LogLevel::Info, "m_Downloader.DownloadFileAsync status[WebRequestFailed]"));
  // The closing bracket directly after "OrvSample" proves that the logged URL ends there; without
  // it the full URL would match too.
  EXPECT_TRUE(log.HasSubstring(nginx.Url("/OrvSample") + "]")) << "the URL without its \".apk\"";

  // The same screen has now seen two failures, and a normal download must still succeed after
  // them.
  Press(scene.download);
  ASSERT_TRUE(Until([&] { return !scene.screen->IsDownloading; }));
  EXPECT_TRUE(log.Has(engine::LogLevel::Info, "m_Downloader.DownloadFileAsync status[Success]"));
  EXPECT_EQ(ReadFile(save), sample);
  EXPECT_EQ(scene.bar->Text->text(), "100.00%");
  EXPECT_EQ(scene.bar->Content->transform()->localScale().x, 1.0f);
}

TEST_F(DownloadScreensTest, OneFileCancelledMidTransferTakesANewPress) {
  // 3 MiB at 512 KiB a second: about six seconds, time enough to cancel.
  NginxServer nginx({.root = dir / "www", .limitRate = 512u << 10});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const fs::path save = dir / "saved" / "OrvDemo.apk";
  auto scene = BuildTestDownloadOneFileScene(nginx.Url("/OrvSample.apk"), md5, save.string());
  Press(scene.download);
  // Waits for the first bytes, so that the cancel hits a running transfer and not one that has yet
  // to start.
  ASSERT_TRUE(Until([&] { return scene.bar->Progress() > 0.0f; }));
  // Guards the test itself: a transfer that was already complete would leave nothing to cancel.
  EXPECT_LT(scene.bar->Progress(), 1.0f);
  Press(scene.cancel);
  ASSERT_TRUE(Until([&] { return !scene.screen->IsDownloading; }));
  EXPECT_TRUE(log.Has(engine::LogLevel::Info, "m_Downloader.DownloadFileAsync status[WebRequestCanceled]"));
  EXPECT_FALSE(fs::exists(save));
  EXPECT_FALSE(scene.screen->m_CancellationTokenSource) << "the cancel button lets the source go";

  // The wrong URL is enough here, since the point is that the press is accepted, and it ends
  // sooner than another slow transfer.
  Press(scene.wrongUrl);
  EXPECT_TRUE(scene.screen->IsDownloading) << "a new press is taken";
  ASSERT_TRUE(Until([&] { return !scene.screen->IsDownloading; }));
  EXPECT_TRUE(log.Has(engine::LogLevel::Info, "m_Downloader.DownloadFileAsync status[WebRequestFailed]"));
}

TEST_F(DownloadScreensTest, MultiFilesShareThirtyDownloadsAmongTheSubBarsTasks) {
  // Thirty downloads of the 3 MiB sample would take needlessly long, so a 64 KiB one replaces it,
  // along with the served file and the digest.
  sample = Body(64u << 10, 9);
  WriteFile(dir / "www" / "OrvSample.apk", sample);
  md5 = OrvHashHelper::CalcMD5(std::string_view(sample), true);
  NginxServer nginx({.root = dir / "www"});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string folder = (dir / "multi").string() + "/";
  auto scene = BuildTestDownloadMultiFilesScene(nginx.Url("/OrvSample.apk"), md5, 3, folder);
  ASSERT_EQ(scene.screen->m_TotalInfos.size(), 30u);
  EXPECT_EQ(scene.screen->m_ParallelsCount, 3);
  const std::string app = engine::Application::productName();
  // File names count from one while the list counts from zero, so index 29 holds "30.apk".
  EXPECT_EQ(scene.screen->m_TotalInfos[29].path, folder + app + "30.apk");

  Press(scene.download);
  EXPECT_TRUE(scene.screen->IsDownloading);
  // The three sub bars give three tasks, which take their files from one shared list of thirty.
  EXPECT_EQ(scene.screen->runningTasks(), 3);
  ASSERT_TRUE(Until([&] { return scene.screen->runningTasks() == 0; }));
  const auto lines = log.Infos();
  EXPECT_EQ(Count(lines, "status[Success]"), 30);
  int finished = 0;
  for (int task = 0; task < 3; ++task) {
    const std::string prefix = "StartDownloadMultiFiles taskId[" + std::to_string(task) + "] finishedCount[";
    const auto end =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(end, lines.end()) << task;
    EXPECT_THAT(*end, HasSubstr("] lastInfosCount[0]"));
    // The prefix ends right before the number, and atoi stops at the bracket behind it:
    // "finishedCount[11]" adds 11.
    finished += std::atoi(end->c_str() + prefix.size());
  }
  // How the files are split depends on timing, so only the sum over the tasks is fixed.
  EXPECT_EQ(finished, 30);
  EXPECT_EQ(scene.screen->m_DownloadFinishedInfos.size(), 30u);
  EXPECT_EQ(scene.mainBar->Text->text(), "100.00%");
  for (int k = 1; k <= 30; ++k) EXPECT_EQ(ReadFile(folder + app + std::to_string(k) + ".apk"), sample) << k;
  // A slot of -1 means that its task has no file in hand.
  EXPECT_THAT(scene.screen->m_DownloadingInfos, ::testing::Each(-1));

  // Every task has ended, so the screen takes another batch.
  EXPECT_FALSE(scene.screen->IsDownloading);
  Press(scene.download);
  EXPECT_TRUE(scene.screen->IsDownloading);
  ASSERT_TRUE(Until([&] { return scene.screen->runningTasks() == 0; }));
  // The log still holds the first batch, so the second one brings the count from 30 to 60.
  EXPECT_EQ(Count(log.Infos(), "status[Success]"), 60);
}

TEST_F(DownloadScreensTest, MultiFilesRetryAFailingFileUntilTheBatchIsCancelled) {
  NginxServer nginx({.root = dir / "www"});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  // The expected digest never matches: every file goes back to the queue.
  auto scene = BuildTestDownloadMultiFilesScene(nginx.Url("/OrvSample.apk"), TestDownloadOneFile::WrongDigestOf(md5), 3,
                                                (dir / "multi").string() + "/");
  Press(scene.download);
  // With 30 files, 40 failures mean that at least one file was tried more than once, which shows
  // the retry.
  ASSERT_TRUE(Until([&] { return Count(log.Infos(), "status[ValidateMD5Failed]") >= 40; }));
  // Each of the three tasks holds one file, so 27 are left in the queue, and none has been lost by
  // failing.
  EXPECT_EQ(scene.screen->m_ToDownloadInfos.size() + 3, 30u) << "three files out, the rest queued";
  Press(scene.cancel);
  ASSERT_TRUE(Until([&] { return scene.screen->runningTasks() == 0; }));
  const auto lines = log.Infos();
  EXPECT_EQ(Count(lines, "status[Success]"), 0);
  // Each task reports its own cancellation exactly once.
  for (int task = 0; task < 3; ++task)
    EXPECT_EQ(Count(lines, "StartDownloadMultiFiles canceled taskId[" + std::to_string(task) + "]"), 1) << task;
  EXPECT_FALSE(scene.screen->IsDownloading);
  // Failed attempts add nothing to the main bar, however many there were.
  EXPECT_EQ(scene.mainBar->Progress(), 0.0f);
  EXPECT_FALSE(fs::exists(dir / "multi" / (engine::Application::productName() + "1.apk")));
}

}  // namespace
}  // namespace orv::test
