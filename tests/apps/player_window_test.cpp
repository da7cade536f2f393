// orv-player --window under Xvfb: the window shows the composited frame of
// the number in its title, a click through the X server moves the demo's
// cue angle marker, and closing the window quits the app. The window module
// is found in an installed tree too, and its absence is one line.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "engine/texture2d.h"
#include "run_process.h"
#include "test_support.h"
#include "x_server.h"

namespace orv::test {

// x_close.cpp: a WM_DELETE_WINDOW message to the window.
bool AskWindowToClose(const std::string& display, unsigned long window);

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.ok()) GTEST_SKIP() << "Xvfb cannot start: " << x_.error();
  }
  // The demo's package played in a window, with its own data folders.
  std::unique_ptr<ChildProcess> StartDemo(Strings extra, const std::string& player = ORV_PLAYER_EXE) {
    Strings args{"60",        player,
                 "--package", ORV_DEMO_DIR "/package",
                 "--data",    dir_.str() + "/data",
                 "--cache",   dir_.str() + "/cache",
                 "--window"};
    args.insert(args.end(), extra.begin(), extra.end());
    // SDL's system libraries (D-Bus, and the X libraries it loads and unloads
    // again) leave blocks behind at exit, out of our reach: the player's own
    // leaks are checked by every headless run, so the windowed one skips it.
    return std::make_unique<ChildProcess>(
        "timeout", args,
        std::map<std::string, std::string>{{"DISPLAY", x_.display()},
                                           {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
  }
  // The player's window once it shows frame `frame` or a later one; empty if it never does.
  std::string WaitForWindow(ChildProcess& player, int frame) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline && player.Running()) {
      if (auto id = RunOnDisplay(x_.display(), "xdotool", {"search", "--name", "^orv-player "})) {
        const std::string window = id->substr(0, id->find('\n'));
        if (FrameOf(window) >= frame) return window;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }
  // The frame number the window's title names, or -1.
  int FrameOf(const std::string& window) {
    const auto title = RunOnDisplay(x_.display(), "xdotool", {"getwindowname", window});
    if (!title) return -1;
    const auto at = title->rfind(" - frame ");
    return at == std::string::npos ? -1 : std::atoi(title->c_str() + at + 9);
  }

  XvfbServer x_;
  TempDir dir_{"orv-window-test"};
};

// orv-player and its window module as `cmake --install` lays them out (bin/, lib/orv/); the program's path.
fs::path InstallPlayer(const fs::path& prefix) {
  const auto run =
      RunProcess("cmake", {"--install", ORV_BUILD_TREE, "--component", "player", "--prefix", prefix.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_regular_file(prefix / "lib" / "orv" / "orv-player-window.so")) << run.out;
  return prefix / "bin" / "orv-player";
}

std::vector<engine::Color32> ReadPngTopFirst(const fs::path& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::Texture2D texture(1, 1);
  if (!texture.LoadImage(bytes)) return {};
  width = texture.width(), height = texture.height();
  std::vector<engine::Color32> top_first;
  const auto pixels = texture.GetPixels32();
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      engine::Color32 p = pixels[static_cast<std::size_t>(y) * width + x];
      p.a = 255;
      top_first.push_back(p);
    }
  return top_first;
}

TEST_F(PlayerWindowTest, TheWindowShowsTheCompositedFrameOfTheSameNumber) {
  const fs::path shots = dir_ / "shots";
  auto player = StartDemo({"--frames", "150", "--fps", "30", "--shots", shots.string()});
  const std::string window = WaitForWindow(*player, 40);
  ASSERT_FALSE(window.empty()) << player->err();
  // Held still between reading the title and taking the picture; the title
  // changes just before each frame is shown, so the picture is that frame or
  // the one before it.
  ASSERT_EQ(::kill(player->pid(), SIGSTOP), 0);
  // kill() returns before every thread has stopped: on a busy machine the
  // player could show a frame or two more. The stop is complete when waitpid says so.
  int stopped = 0;
  ASSERT_EQ(::waitpid(player->pid(), &stopped, WUNTRACED), player->pid());
  ASSERT_TRUE(WIFSTOPPED(stopped));
  const int titled = FrameOf(window);
  const auto shot = RunOnDisplay(x_.display(), "xwd", {"-id", window, "-silent", "-out", (dir_ / "w.xwd").string()});
  ::kill(player->pid(), SIGCONT);
  ASSERT_TRUE(shot);
  const auto code = player->Wait(std::chrono::seconds(60));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << player->err();

  std::string error;
  const auto picture = ReadXwd(dir_ / "w.xwd", error);
  ASSERT_TRUE(picture) << error;
  ASSERT_EQ(picture->width, 900);
  ASSERT_EQ(picture->height, 500);
  bool matched = false;
  for (int frame : {titled, titled - 1}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    int width = 0, height = 0;
    const auto saved = ReadPngTopFirst(shots / name, width, height);
    ASSERT_EQ(width, 900) << name;
    if (saved == picture->pixels) matched = true;
  }
  EXPECT_TRUE(matched) << "the window's picture is neither frame " << titled << " nor the one before";
}

TEST_F(PlayerWindowTest, AClickOnTheCueAngleViewMovesItsMarker) {
  const fs::path log = dir_ / "game.log";
  auto player = StartDemo({"--frames", "100000", "--log", log.string()});
  const std::string window = WaitForWindow(*player, 10);
  ASSERT_FALSE(window.empty()) << player->err();
  // The disc's centre is at (855, 45) of the 900 × 500 screen, y up: row 455 from the window's top.
  ASSERT_TRUE(RunOnDisplay(x_.display(), "xdotool", {"mousemove", "--window", window, "865", "445", "click", "1"}));
  ASSERT_TRUE(RunOnDisplay(x_.display(), "xdotool",
                           {"mousemove", "--window", window, "845", "460", "mousedown", "1", "mousemove", "--window",
                            window, "840", "465", "mouseup", "1"}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && ReadFile(log).find("cue aim -0.145") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(player->pid(), SIGTERM);
  player->Wait(std::chrono::seconds(30));
  const std::string lines = ReadFile(log);
  EXPECT_NE(lines.find("[CueAim]:cue aim 0.105 0.095"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[CueAim]:cue aim -0.145 -0.105"), std::string::npos) << lines;
}

TEST_F(PlayerWindowTest, ClosingTheWindowQuitsTheApp) {
  auto player = StartDemo({"--frames", "100000", "-v"});
  const std::string window = WaitForWindow(*player, 5);
  ASSERT_FALSE(window.empty()) << player->err();
  ASSERT_TRUE(AskWindowToClose(x_.display(), std::stoul(window)));
  const auto code = player->Wait(std::chrono::seconds(30));
  ASSERT_TRUE(code) << "the player did not quit";
  EXPECT_EQ(*code, 0) << player->err();
  EXPECT_NE(player->out().find("frames played, the window was closed, exit code 0"), std::string::npos)
      << player->out();
  EXPECT_NE(player->err().find("[VantoScene]:OnApplicationQuit"), std::string::npos) << player->err();
}

TEST_F(PlayerWindowTest, AnInstalledPlayerOpensItsWindowFromTheModuleInLibOrv) {
  const fs::path player = InstallPlayer(dir_ / "installed");
  auto run = StartDemo({"--frames", "20"}, player.string());
  const auto code = run->Wait(std::chrono::seconds(60));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << run->err();
  EXPECT_NE(run->out().find("orv-player: 20 frames played, frame limit reached"), std::string::npos) << run->out();
}

TEST(PlayerWindowModuleTest, AMissingOrForeignModuleIsOneLineExitOneAndNothingIsLaidOut) {
  TempDir dir("orv-window-module-test");
  const fs::path player = InstallPlayer(dir / "installed");
  const fs::path module = dir / "installed" / "lib" / "orv" / "orv-player-window.so";
  const std::string bin = (dir / "installed" / "bin").string();
  struct Case {
    std::function<void()> damage;
    std::string error;
  };
  const Case cases[] = {
      {[&] { fs::remove(module); }, "--window needs the window module orv-player-window.so, found in none of [" + bin +
                                        "/orv-player-window.so, " + module.string() + "]"},
      {[&] { orv::test::WriteFile(module, std::string(4096, 'x')); },
       "--window cannot load the window module [" + module.string() + "]: " + module.string() + ": invalid ELF header"},
      // A shared library, but not the window module: zlib, which the player links anyway.
      {[&] {
         const auto zlib =
             RunProcess("sh", {"-c", "ldd " + player.string() + " | awk '/libz.so/ {printf \"%s\", $3}'"});
         fs::copy_file(zlib.out, module, fs::copy_options::overwrite_existing);
       },
       "--window cannot use the window module [" + module.string() + "]: it is not the one built with this orv-player"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    c.damage();
    // No display is reached: the module is looked for first.
    const auto run = RunProcess("env", {"DISPLAY=:77", "timeout", "60", player.string(), "--package",
                                        ORV_DEMO_DIR "/package", "--data", (dir / "data").string(), "--window"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "orv-player: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(dir / "data"));
  }
}

}  // namespace
}  // namespace orv::test
