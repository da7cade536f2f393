// orv-player's frames and input as a user meets them: --shots with
// --shot-every and --force, a recorded --input file, and --window without
// a display.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "player_fixture.h"

namespace {

using namespace orv::test::player;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the player program on the demo package and judges it by its exit code, its stderr and the
// files it leaves. Runs go through Demo, which puts the package arguments ahead of the test's own;
// the window test builds its own command line because it must change the environment. Runs within
// a test share root(), so their order matters: a later run meets the frames or the input file left
// by an earlier step. Names sorts its listing because directory iteration has no fixed order and
// ElementsAre compares position by position.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Counts newline characters, so a last line without one is not counted; 1 stands for a single,
// finished line.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class PlayerFramesTest : public PlayerPackageTest {
 protected:
  ProcessResult Demo(Strings extra) {
    Strings args{"--package", ORV_DEMO_DIR "/package"};
    args.insert(args.end(), extra.begin(), extra.end());
    return PlayDemo(args);
  }
};

TEST_F(PlayerFramesTest, ShotsStartAtTheFirstDrawnFrameKeepEveryNthAndSayHowManyWereWritten) {
  const fs::path shots = root() / "shots";
  // Shots start at frame 3, so a step of 4 gives 3, 7 and 11; the next, 15, lies past the 12
  // frames played.
  const auto run = Demo({"--frames", "12", "--shots", shots.string(), "--shot-every", "4"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Frames 1 and 2 are the boot's, before the scene exists.
  EXPECT_THAT(Names(shots), ElementsAre("frame_00003.png", "frame_00007.png", "frame_00011.png"));
  EXPECT_THAT(run.err, HasSubstr("orv-player: 3 frames written to " + shots.string() + "\n"));

  // The folder now holds a run's frames: refused, then replaced with --force.
  const auto again = Demo({"--frames", "12", "--shots", shots.string(), "--shot-every", "5"});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_EQ(again.err, "orv-player: the shots folder [" + shots.string() +
                           "] holds 3 frames of an earlier run; --force replaces them\n");
  // A step of 5 gives 3 and 8, with 13 past the end. The step differs from the first run's so that
  // a leftover 7 or 11 would break the exact listing below.
  const auto forced = Demo({"--frames", "12", "--shots", shots.string(), "--shot-every", "5", "--force"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_THAT(Names(shots), ElementsAre("frame_00003.png", "frame_00008.png"));
}

TEST_F(PlayerFramesTest, AShotsFolderThatIsNotOursOrHasNoParentIsRefused) {
  const fs::path mine = root() / "mine";
  orv::test::WriteFile(mine / "notes.txt", "keep me");
  // The refusal must be the same with and without --force: the option replaces frames, not a
  // user's other files.
  for (const Strings& extra : {Strings{}, Strings{"--force"}}) {
    Strings args{"--frames", "3", "--shots", mine.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = Demo(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.err, HasSubstr("holds other things than frames (notes.txt)"));
    EXPECT_EQ(Lines(run.err), 1) << run.err;
  }
  EXPECT_EQ(orv::test::ReadFile(mine / "notes.txt"), "keep me");

  const auto orphan = Demo({"--frames", "3", "--shots", (root() / "no" / "such" / "shots").string()});
  EXPECT_EQ(orphan.exitCode, 2);
  EXPECT_THAT(orphan.err, HasSubstr("the shots folder's parent [" + (root() / "no" / "such").string() + "]"));
  // Checks the topmost missing folder, so a run that created part of the path before refusing
  // would be noticed too.
  EXPECT_FALSE(fs::exists(root() / "no"));
}

TEST_F(PlayerFramesTest, RecordedInputPressesAndDragsTheCueAngleView) {
  // The demo's disc is at (855, 45) of the 900 × 500 screen, 35 pixels across a unit of 100.
  const fs::path input = root() / "aim.jsonl";
  // The logged aim is the pointer's offset from the disc's centre divided by 100. The press at
  // (865, 55) is off by (10, 10), giving 0.100 0.100; the move to (870, 40) is off by (15, -5),
  // giving 0.150 -0.050. The move to x 900 is 45 pixels out, past the 35 of the disc, and must log
  // nothing.
  orv::test::WriteFile(input,
                       "{\"frame\": 10, \"kind\": \"press\", \"x\": 865, \"y\": 55}\n"
                       "{\"frame\": 11, \"kind\": \"move\", \"x\": 870, \"y\": 40}\n"
                       "{\"frame\": 12, \"kind\": \"move\", \"x\": 900, \"y\": 40}\n"
                       "{\"frame\": 13, \"kind\": \"release\", \"x\": 900, \"y\": 40}\n");
  const auto run = Demo({"--frames", "20", "--input", input.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("[CueAim]:cue aim 0.100 0.100\n"));
  EXPECT_THAT(run.err, HasSubstr("[CueAim]:cue aim 0.150 -0.050\n"));
  EXPECT_EQ(CountLines(run.err, "INFO: [CueAim]"), 2) << "the drag out of the disc moved nothing";

  orv::test::WriteFile(input, "{\"frame\": 10, \"kind\": \"press\", \"x\": 865}\n");
  const auto bad = Demo({"--frames", "20", "--input", input.string()});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(bad.err, "orv-player: cannot play the input file [" + input.string() +
                         "]: line 1: a pointer event needs \"x\" and \"y\"\n");
}

TEST_F(PlayerFramesTest, AWindowWithoutADisplayIsOneLineAndExitTwo) {
  const std::string program = ORV_PLAYER_EXE;
  // env removes both display variables for the player alone, so the result does not depend on the
  // desktop the tests run on.
  const auto run = orv::test::RunProcess(
      "env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "timeout", kRunLimitSeconds, program, "--package",
              ORV_DEMO_DIR "/package", "--data", (root() / "data").string(), "--frames", "3", "--window"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "orv-player: --window needs a display, and DISPLAY is not set\n");
  EXPECT_FALSE(fs::exists(root() / "data")) << "nothing is played";
}

}  // namespace
