/*
 * Feeds a download handler pieces by hand, as a web request would, and then through requests to a
 * local server, and compares what lands on disk. The hand-fed tests pass each piece with a byte
 * count, and those that finish a body call CompleteContent before reading the file back. Failures
 * come from a path that cannot be opened, a disk that fills up and a connection cut midway.
 */
#include "update/OrvFileDownloadHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "update/OrvFileDownloader.h"
#include "update/OrvHashHelper.h"
#include "update_test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

class FileDownloadHandlerTest : public DownloadTest {
 protected:
  std::string Path(std::string_view rel = "out/file.bin") { return (dir / rel).string(); }
};

TEST_F(FileDownloadHandlerTest, ProgressIsWrittenOverAnnouncedAndNeitherClampedNorGuessed) {
  OrvFileDownloadHandler handler(Path());
  // The piece holds 150 bytes, but the count passed with it decides how many are written: 50 and
  // then 100 make 150, which over the announced 100 gives 1.5.
  auto piece = Bytes(std::string(150, 'x'));
  EXPECT_TRUE(handler.ReceiveData(piece, 50));
  EXPECT_EQ(handler.GetProgress(), 0.0f) << "no length announced yet";
  handler.ReceiveContentLengthHeader(100);
  EXPECT_TRUE(handler.ReceiveData(piece, 100));
  EXPECT_FLOAT_EQ(handler.GetProgress(), 1.5f);
  handler.CompleteContent();
  EXPECT_EQ(handler.GetData(), std::nullopt);
  EXPECT_EQ(handler.GetText(), "");
  EXPECT_FALSE(handler.ReceiveData(piece, 10)) << "the file is closed after completion";
  handler.Dispose();
  // A second Dispose on a handler that is already closed must leave the written file as it is.
  handler.Dispose();
  EXPECT_EQ(ReadFile(Path()), std::string(150, 'x'));
}

TEST_F(FileDownloadHandlerTest, OnlyTheCountedBytesOfAPreallocatedBufferAreWrittenFromTheFilesFirstByte) {
  WriteFile(Path(), "0123456789ABCDEFGHIJ");
  OrvFileDownloadHandler handler(Path(), std::vector<std::uint8_t>(64 * 1024));
  std::vector<std::uint8_t> buffer(64 * 1024, 'z');
  // The buffer is 64 KiB long, yet only its first ten bytes count: they replace "0123456789" and
  // leave the rest of the 20-byte file.
  EXPECT_TRUE(handler.ReceiveData(buffer, 10));
  EXPECT_FALSE(handler.ReceiveData({}, 0)) << "an empty piece is refused";
  handler.CompleteContent();
  EXPECT_EQ(ReadFile(Path()), "zzzzzzzzzzABCDEFGHIJ") << "the file is not emptied: its old tail stays";
  EXPECT_EQ(handler.downloadedLength(), 10u);
}

TEST_F(FileDownloadHandlerTest, AFileThatCannotBeOpenedIsLoggedAndRefusesTheFirstPiece) {
  // A regular file stands where the path needs a folder, so opening "blocker/file.bin" has to
  // fail.
  WriteFile(dir / "blocker", "x");
  LogCapture log;
  OrvFileDownloadHandler handler(Path("blocker/file.bin"));
  EXPECT_FALSE(handler.ReceiveData(Bytes("abc"), 3));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_THAT(log.Errors()[0], ::testing::StartsWith("[OrvFileDownloadHandler]:InitOrvFileDownloadHander savePath[" +
                                                     Path("blocker/file.bin") + "] error["));
}

TEST_F(FileDownloadHandlerTest, AFailedWriteRemovesTheFileOnlyWhenAskedTo) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    // Each round starts without the folder, so the file kept by the first round cannot affect the
    // second.
    fs::remove_all(dir / "out");
    LogCapture log;
    // The first five bytes fit and the next piece fails, so there is a partial file to keep or
    // remove.
    FullDiskFileOps full(".bin", 5);
    orv::ScopedFileOps scoped(full);
    OrvFileDownloadHandler handler(Path());
    handler.setRemoveFileOnAbort(remove);
    EXPECT_TRUE(handler.ReceiveData(Bytes("abcde"), 5));
    EXPECT_FALSE(handler.ReceiveData(Bytes("fgh"), 3));
    EXPECT_THAT(log.Errors(),
                ElementsAre("[OrvFileDownloadHandler]:ReceiveData WriteFileStream error[No space left on device]"));
    EXPECT_EQ(fs::exists(Path()), !remove);
  }
}

TEST_F(FileDownloadHandlerTest, ThroughARequestTheBodyEndsUpInTheFileAndAnAbortKeepsIt) {
  const std::string body = Body(200000);
  server.Serve("/a.bin", body);
  OrvFileDownloader downloader;
  auto handler = std::make_shared<OrvFileDownloadHandler>(Path(), std::vector<std::uint8_t>(4096));
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5WithDownloadHandlerAsync(
                server.Url("/a.bin"), Path(), handler, OrvHashHelper::CalcMD5(std::string_view(body)))),
            OrvFileDownloadStatus::Success);
  EXPECT_EQ(ReadFile(Path()), body);
  EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);

  // The connection drops after 1000 body bytes, and exactly those must be in the file.
  server.Set("/cut", {.body = body, .fault = FaultHttpServer::Fault::DropMidBody, .faultAt = 1000});
  auto cut = std::make_shared<OrvFileDownloadHandler>(Path("out/cut.bin"));
  EXPECT_EQ(Await(downloader.DownloadFileWithDownloadHandlerAsync(server.Url("/cut"), cut)),
            OrvFileDownloadStatus::WebRequestFailed);
  EXPECT_EQ(ReadFile(Path("out/cut.bin")), body.substr(0, 1000)) << "an aborted request does not delete the file";
}

}  // namespace
}  // namespace orv::test
