// What orv-player loads: neither the Java VM nor SDL and the X libraries are
// linked into the program (each is loaded when a run first needs it), and a
// Java VM library that cannot be loaded is an error of the run, not a crash.

#include <gtest/gtest.h>

#include <string>

#include "player_fixture.h"

namespace {

using namespace orv::test::player;

std::string Ldd(const std::string& path) {
  const auto run = RunProcess("ldd", {path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

TEST(PlayerLibrariesTest, NeitherTheJavaVmNorSdlNorXIsLinkedIntoTheProgram) {
  const std::string player = Ldd(ORV_PLAYER_EXE);
  for (const char* library : {"libjvm", "libSDL2", "libX11", "libxcb"})
    EXPECT_EQ(player.find(library), std::string::npos) << library << " is linked:\n" << player;
  // The window's libraries are the module's.
  const std::string module = Ldd((fs::path(ORV_PLAYER_EXE).parent_path() / "orv-player-window.so").string());
  EXPECT_NE(module.find("libSDL2"), std::string::npos) << module;
}

TEST_F(PlayerPackageTest, AJavaVmLibraryThatCannotBeLoadedIsAnErrorOfTheRunNotACrash) {
  const TempDir libraries("orv-jvm-library-test");
  const fs::path not_a_library = libraries / "libjvm.so";
  orv::test::WriteFile(not_a_library, std::string(4096, 'x'));
  const std::string window_module = (fs::path(ORV_PLAYER_EXE).parent_path() / "orv-player-window.so").string();
  struct Case {
    std::string path;
    std::string why;
  };
  for (const Case& c : {Case{(libraries / "missing" / "libjvm.so").string(), "No such file"},
                        Case{not_a_library.string(), "invalid ELF header"},
                        Case{window_module, "it has no JNI_CreateJavaVM and JNI_GetCreatedJavaVMs"}}) {
    SCOPED_TRACE(c.path);
    NewRoot();
    // The package file is read through the Java side, so the boot reaches the VM at once.
    const auto run = RunProcess("env", {"ORV_JVM_LIBRARY=" + c.path, "timeout", kRunLimitSeconds, ORV_PLAYER_EXE,
                                        "--package", ORV_DEMO_DIR "/package.apk", "--data", (root() / "data").string(),
                                        "--cache", (root() / "cache").string(), "--frames", "30"});
    EXPECT_GE(run.exitCode, 0) << run.err;
    EXPECT_NE(run.exitCode, kHung) << run.err;
    EXPECT_NE(run.err.find("ERROR: Jvm.LoadLibrary path[" + c.path + "] error["), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    // One attempt a process: the library is not tried again by every later call.
    EXPECT_EQ(CountLines(run.err, "ERROR: Jvm.LoadLibrary"), 1) << run.err;
  }
  // The linux form never reaches the VM, so a bad library changes nothing there.
  const auto linux_run = RunProcess(
      "env", {"ORV_JVM_LIBRARY=/no/such/libjvm.so", "timeout", kRunLimitSeconds, ORV_PLAYER_EXE, "--package",
              ORV_DEMO_DIR "/package", "--data", (root() / "data").string(), "--cache", (root() / "cache").string()});
  EXPECT_EQ(linux_run.exitCode, 0) << linux_run.err;
  EXPECT_EQ(linux_run.err.find("Jvm.LoadLibrary"), std::string::npos) << linux_run.err;
}

}  // namespace
