// The file downloader and the engine's web request as scripts reach them,
// against the fault-injecting server, with frames run by the engine.

#include <gtest/gtest.h>

#include "base/OrvRuntimeSettings.h"
#include "engine/engine_reset.h"
#include "exposure_test_support.h"
#include "fault_http_server.h"
#include "frame_loop.h"

namespace {

using orv::test::ExposedLuaTest;

// Drives downloads from Lua against a local HTTP server: a script builds and sends a request, the
// test runs engine frames until the script's request reports it is done, and Lua expressions then
// read the outcome. Requests live in Lua globals, so the objects made in Run are still there for
// RunUntil and Eval. Frames must be run between sending and checking. The engine is reset before
// and after each test, while the server, the player and the temporary folder are members made anew
// for each one.
class DownloadExposureTest : public ExposedLuaTest {
 protected:
  void SetUp() override { engine::ResetEngine(); }
  void TearDown() override { engine::ResetEngine(); }

  // Runs frames until the script expression holds.
  void RunUntil(const std::string& condition) {
    // The condition is a Lua expression evaluated again as frames run. It is printed on failure,
    // and a failed assertion here returns from this helper alone, not from the calling test.
    ASSERT_TRUE(orv::test::RunFramesUntil(player, [&] { return Eval<bool>(condition); })) << condition;
  }

  orv::test::FaultHttpServer server;
  engine::Player player;
  orv::test::TempDir dir{"orv-download-lua"};
};

TEST_F(DownloadExposureTest, ScriptsMakeDownloadersAndReadTheirIdsButNotTheirAsyncOperations) {
  Run("a = OrvFileDownloader(); b = OrvFileDownloader.New()");
  // Both ways of construction draw from one counter. Comparing the difference keeps the test
  // independent of downloaders made earlier.
  EXPECT_EQ(Eval<long long>("b.InstanceId - a.InstanceId"), 1);
  EXPECT_EQ(Eval<int>("OrvFileDownloader.DEFAULT_WEBREQUEST_TIMEOUT_SECONDS"), 30);
  EXPECT_EQ(Eval<int>("OrvFileDownloader.DEFAULT_DOWNLOAD_TIMEOUT_SECONDS"), 600);
  for (const char* op :
       {"GetStringAsync", "GetBytesAsync", "DownloadWithDownloadHandlerAsync", "DownloadFileWithDownloadHandlerAsync",
        "DownloadFileAsync", "DownloadFileAndValidateMD5Async", "DownloadPackageValidateMD5AndExtractFilesAsync",
        "DownloadFileAndValidateMD5WithDownloadHandlerAsync"}) {
    // Reading a member that is not bound gives nil rather than an error, so nil is the sign that
    // it is not offered.
    EXPECT_TRUE(Eval<bool>(std::string("a.") + op + " == nil")) << op;
  }
  EXPECT_EQ(Eval<int>("OrvFileDownloadStatus.NotStarted"), -1);
  EXPECT_EQ(Eval<int>("OrvFileDownloadStatus.ValidateMD5Failed"), 5);
}

TEST_F(DownloadExposureTest, AScriptSendsARequestAndReadsItsBodyStatusAndError) {
  server.Set("/m.json", {.body = "{\"Version\":\"2\"}", .headers = {{"X-Served-By", "test"}}});
  SetGlobal("url", server.Url("/m.json"));
  SetGlobal("missing", server.Url("/missing"));
  Run(R"(
    req = Engine.WebRequest.Get(url)
    req.timeout = 5
    req:SendWebRequest()
    bad = Engine.WebRequest.Get(missing)
    bad:SendWebRequest()
  )");
  RunUntil("req.isDone and bad.isDone");
  EXPECT_TRUE(Eval<bool>("req.result == Engine.WebRequestResult.Success"));
  EXPECT_EQ(Eval<std::string>("req.downloadHandler.text"), "{\"Version\":\"2\"}");
  EXPECT_EQ(Eval<int>("req.responseCode"), 200);
  // The server sends X-Served-By and the script asks in lower case, so the lookup must ignore
  // case.
  EXPECT_EQ(Eval<std::string>("req:GetResponseHeader('x-served-by')"), "test");
  EXPECT_EQ(Eval<double>("req.downloadProgress"), 1.0);
  // A 404 still completes the request: isDone becomes true and the failure shows in result and
  // error.
  EXPECT_TRUE(Eval<bool>("bad.result == Engine.WebRequestResult.ProtocolError"));
  EXPECT_EQ(Eval<std::string>("bad.error"), "HTTP 404");
}

TEST_F(DownloadExposureTest, AFileHandlerWritesTheBodyAndTheRuntimeSettingsCarryTheAuthorityFile) {
  server.Serve("/a.bin", "file body");
  SetGlobal("url", server.Url("/a.bin"));
  // The test never makes the folder sub, so the handler has to create it.
  SetGlobal("path", (dir / "sub/a.bin").string());
  Run(R"(
    handler = Engine.DownloadHandlerFile(path)
    handler.removeFileOnAbort = true
    req = Engine.WebRequest(url, "GET", handler)
    req:SendWebRequest()
  )");
  RunUntil("req.isDone");
  EXPECT_EQ(orv::test::ReadFile(dir / "sub/a.bin"), "file body");
  // With a file handler the body goes to disk, and data stays nil.
  EXPECT_TRUE(Eval<bool>("handler.data == nil"));

  Run("OrvRuntimeSettings.caFile = '/nowhere/ca.pem'");
  EXPECT_EQ(OrvRuntimeSettings::caFile, "/nowhere/ca.pem");
  // This request is made but never sent, so nothing connects to port 1.
  Run("req = Engine.WebRequest.Get('https://127.0.0.1:1/x')");
  EXPECT_EQ(Eval<std::string>("req.url"), "https://127.0.0.1:1/x");
  // The setting is static and outlives the fixture, so a path left here could reach later tests.
  OrvRuntimeSettings::caFile.clear();
}

}  // namespace
