/*
 * Runs the downloader against a local HTTP server that can cut, stall, corrupt or slow its
 * answers, and in the last two tests against nginx. A typical test sets up a route, awaits one
 * operation and then compares three results: the returned status, the files left on disk and the
 * captured error lines. Requests recorded by the server show whether a second attempt resumed or
 * started again. The fixture supplies the server, the temporary folder and one downloader, and the
 * default target path is shared, so a test that runs several downloads has to clear or rename what
 * an earlier one left.
 */
#include "update/OrvFileDownloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/OrvRuntimeSettings.h"
#include "nginx_server.h"
#include "test_zip.h"
#include "update/OrvHashHelper.h"
#include "update/PartialDownload.h"
#include "update_test_support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using Fault = FaultHttpServer::Fault;
using Status = OrvFileDownloadStatus;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The cast through unsigned char is needed because toupper is undefined for negative values, which
// a plain char above 0x7F can hold.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Lists regular files only, as paths relative to root. A missing root gives an empty list, so an
// IsEmpty check passes both when the folder was not made and when it holds nothing but folders.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
  }
  // Directory iteration has no fixed order, and ElementsAre compares position by position.
  std::sort(out.begin(), out.end());
  return out;
}

// GoogleTest builds a new fixture for each test, so the downloader is not carried over from one
// test to the next.
class FileDownloaderTest : public DownloadTest {
 protected:
  OrvFileDownloader downloader;
  // The digest is in lower case by default; tests wrap it in Upper to try the other spelling.
  std::string Md5(const std::string& s) { return OrvHashHelper::CalcMD5(std::string_view(s)); }
  // The default path lies in a subfolder, so a download into a fresh folder also depends on the
  // downloader making the parent.
  std::string Target(std::string_view rel = "files/a.bin") { return (dir / rel).string(); }
};

TEST_F(FileDownloaderTest, DownloadersNumberThemselvesInTheOrderTheyAreMade) {
  // The fixture's own downloader already took a number, and so did those of tests run earlier in
  // the process, so only differences are checked. The static counter holds the next number: if a
  // gets 5, b gets 6 and the counter stands at 7.
  OrvFileDownloader a;
  OrvFileDownloader b;
  EXPECT_EQ(b.InstanceId(), a.InstanceId() + 1);
  EXPECT_EQ(OrvFileDownloader::s_DownloaderInstanceId, b.InstanceId() + 1);
  EXPECT_EQ(OrvFileDownloader::DEFAULT_WEBREQUEST_TIMEOUT_SECONDS, 30);
  EXPECT_EQ(OrvFileDownloader::DEFAULT_DOWNLOAD_TIMEOUT_SECONDS, 600);
}

TEST_F(FileDownloaderTest, TextAndBytesComeBackOrNoneWithOneErrorLineAndACancellationGetsThrough) {
  server.Serve("/m.json", "{\"Version\":\"1\"}");
  EXPECT_EQ(Await(downloader.GetStringAsync(server.Url("/m.json"))), "{\"Version\":\"1\"}");
  auto bytes = Await(downloader.GetBytesAsync(server.Url("/m.json")));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "{\"Version\":\"1\"}");

  // Opened after the two successful requests, so the exact list below holds one line for each
  // failed call and nothing more.
  LogCapture log;
  const std::string missing = server.Url("/missing.json");
  EXPECT_EQ(Await(downloader.GetStringAsync(missing)), std::nullopt);
  EXPECT_EQ(Await(downloader.GetBytesAsync(missing)), std::nullopt);
  EXPECT_THAT(
      log.Errors(),
      ElementsAre("[OrvFileDownloader]:GetStringAsync url[" + missing + "] error[GET " + missing + ": HTTP 404]",
                  "[OrvFileDownloader]:GetBytesAsync url[" + missing + "] error[GET " + missing + ": HTTP 404]"));

  // A failed request comes back as nullopt, so a cancellation needs another way out and is thrown
  // instead. The token is stopped before the call, which makes the result independent of timing.
  std::stop_source source;
  source.request_stop();
  EXPECT_THROW(Await(downloader.GetStringAsync(server.Url("/m.json"), {}, source.get_token())),
               engine::OperationCanceledError);
  EXPECT_THROW(Await(downloader.GetBytesAsync(server.Url("/m.json"), {}, source.get_token())),
               engine::OperationCanceledError);
}

TEST_F(FileDownloaderTest, AFileReplacesAnOlderOneWholeAndLeavesNoTemporaryFileBehind) {
  const std::string body = Body(700000);
  server.Serve("/a.bin", body);
  // The older file is longer, 900000 bytes against 700000. Writing over it in place without
  // truncation would leave 200000 stale bytes at the end, and the comparison below would fail.
  WriteFile(Target(), Body(900000, 2));
  std::vector<float> progress;
  EXPECT_EQ(
      Await(downloader.DownloadFileAsync(server.Url("/a.bin"), Target(), [&](float p) { progress.push_back(p); })),
      Status::Success);
  EXPECT_EQ(ReadFile(Target()), body);
  // An exact listing, so a leftover part file or resume record beside the target would fail the
  // test.
  EXPECT_THAT(FilesBelow(dir / "files"), ElementsAre("a.bin"));
  ASSERT_FALSE(progress.empty());
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);

  const std::string other = Body(1000, 3);
  server.Serve("/b.bin", other);
  EXPECT_EQ(
      Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/b.bin"), Target("files/b.bin"), Upper(Md5(other)))),
      Status::Success)
      << "an upper-case digest matches";
  EXPECT_EQ(ReadFile(Target("files/b.bin")), other);
}

TEST_F(FileDownloaderTest, AMismatchWritesNothingLogsNothingAndKeepsTheOldFile) {
  const std::string body = Body(300000);
  // The server alters the body at byte 123456 while the expected digest is taken from the intact
  // one. The transfer itself completes, so the status has to come from the digest check and not
  // from the request.
  server.Set("/a.bin", {.body = body, .fault = Fault::CorruptBytes, .faultAt = 123456});
  WriteFile(Target(), "old");
  LogCapture log;
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/a.bin"), Target(), Md5(body))),
            Status::ValidateMD5Failed);
  EXPECT_THAT(log.Errors(), IsEmpty());
  EXPECT_EQ(ReadFile(Target()), "old");
  EXPECT_THAT(FilesBelow(dir / "files"), ElementsAre("a.bin"));

  // The second round has no older file to keep, which shows that a rejected body is not put at the
  // path even when the path is free.
  fs::remove(Target());
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/a.bin"), Target(), Md5(body))),
            Status::ValidateMD5Failed);
  EXPECT_THAT(FilesBelow(dir / "files"), IsEmpty()) << "nothing at the path after a mismatch";
}

TEST_F(FileDownloaderTest, AGivenSha256IsCheckedAsWellAsTheMd5) {
  const std::string body = Body(5000);
  server.Serve("/a.bin", body);
  const std::string sha = OrvHashHelper::CalcSHA256(std::string_view(body));
  // The 600 equals the default download timeout and is spelled out only to reach the SHA-256
  // parameter behind it.
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/a.bin"), Target(), Md5(body), {}, {}, 600,
                                                             Upper(sha))),
            Status::Success);
  fs::remove(Target());
  LogCapture log;
  // The MD5 still matches here, so the SHA-256 alone causes the failure. Both digests share one
  // status; the log line tells them apart, since an MD5 mismatch logs nothing.
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/a.bin"), Target(), Md5(body), {}, {}, 600,
                                                             std::string(64, '0'))),
            Status::ValidateMD5Failed);
  EXPECT_FALSE(fs::exists(Target()));
  EXPECT_THAT(log.Errors(), ElementsAre(HasSubstr("ValidateSHA256 Failed")));
}

TEST_F(FileDownloaderTest, EveryServerFaultIsAFailedRequestLoggedOnceWithNothingAtThePath) {
  const std::string body = Body(200000);
  // Each row pairs a server fault with a piece of text that its single error line must contain.
  // The short body, the overlong length and the stall count as failed requests, not as digest
  // mismatches, although the digest could not match either.
  const struct {
    const char* path;
    FaultHttpServer::Route route;
    const char* cause;
  } cases[] = {
      {"/404", {.body = body, .fault = Fault::NotFound}, "HTTP 404"},
      {"/500", {.body = body, .fault = Fault::ServerError}, "HTTP 500"},
      {"/drop", {.body = body, .fault = Fault::DropMidBody, .faultAt = 70000, .ranges = false}, "partial file"},
      {"/long", {.body = body, .fault = Fault::LengthTooLong}, "partial file"},
      {"/stall", {.body = body, .fault = Fault::Stall, .faultAt = 10}, "Timeout was reached after 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.Set(c.path, c.route);
    LogCapture log;
    const std::string url = server.Url(c.path);
    // The last argument limits the download to one second. The stalled answer stops after 10 bytes
    // and runs into that limit, which is where "after 1 s" in its row comes from.
    EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(url, Target(), Md5(body), {}, {}, 1)),
              Status::WebRequestFailed);
    // Has to be an ASSERT, because the next lines index the first element and an empty list would
    // be read out of bounds.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_THAT(log.Errors()[0], HasSubstr("[OrvFileDownloader]:GetBytesAsync url[" + url + "] error[GET " + url));
    EXPECT_THAT(log.Errors()[0], HasSubstr(c.cause));
    EXPECT_FALSE(fs::exists(Target()));
    // A cut-off body the server would resume is kept beside the target, with its record.
    auto left = FilesBelow(dir / "files");
    // Either both files are there or neither is: a part without its record could not be resumed,
    // and a record without its part would describe nothing.
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>({"a.bin.orvpart", "a.bin.orvpart.resume"}));
    // The cases share one target and the part's name is derived from it, so a part kept by one
    // case would be picked up by the next.
    fs::remove_all(dir / "files");
  }
  // The loop has just removed the folder, so finding it again after a 404 proves that this call
  // made it before the request failed.
  EXPECT_EQ(Await(downloader.DownloadFileAsync(server.Url("/404"), Target())), Status::WebRequestFailed);
  EXPECT_TRUE(fs::is_directory(dir / "files")) << "the parent folder is made before the request";
}

TEST_F(FileDownloaderTest, AFolderThatCannotBeMadeEndsTheOperationBeforeAnyRequest) {
  // A regular file in the folder's place makes creating the folder fail whatever rights the test
  // runs with, which a read-only parent would not do for root.
  WriteFile(dir / "blocker", "a file where a folder should be");
  server.Serve("/a.bin", "x");
  EXPECT_EQ(Await(downloader.DownloadFileAsync(server.Url("/a.bin"), Target("blocker/a.bin"))),
            Status::EnsureDirectoryFailed);
  EXPECT_EQ(Await(downloader.DownloadPackageValidateMD5AndExtractFilesAsync(server.Url("/a.bin"),
                                                                            (dir / "blocker").string(), Md5("x"))),
            Status::EnsureDirectoryFailed);
  // The server saw no request at all, so both operations gave up before using the network.
  EXPECT_THAT(server.Hits(), IsEmpty());
}

TEST_F(FileDownloaderTest, ACancellationDuringTheTransferLeavesNoFileButOneAfterTheBodyArrivedDoesNotStopIt) {
  const std::string body = Body(64 * 1024);
  // The 64 KiB body goes out in 32 pieces of 2048 bytes, which leaves time to cancel while it
  // runs. Ranges are off, so nothing is kept for resuming and the folder must be empty after the
  // cancelled attempts.
  server.Set("/drip", {.body = body, .fault = Fault::SlowDrip, .dripBytes = 2048, .ranges = false});
  std::stop_source before;
  before.request_stop();
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/drip"), Target(), Md5(body), {},
                                                             before.get_token())),
            Status::WebRequestCanceled);

  std::stop_source during;
  // Stopping from inside the progress callback ties the cancellation to the transfer and not to a
  // clock. With pieces of 2048 bytes the limit is passed after the seventh, 7/32 being about 0.22,
  // when most of the body is still to come.
  auto cancelMidway = [&](float p) {
    if (p > 0.2f) during.request_stop();
  };
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/drip"), Target(), Md5(body), cancelMidway,
                                                             during.get_token())),
            Status::WebRequestCanceled);
  EXPECT_THAT(FilesBelow(dir / "files"), IsEmpty());

  std::stop_source after;
  // Progress reaches 1.0 once the whole body has arrived. A stop requested then is too late: the
  // file is still checked and written, and the status is Success.
  auto cancelAtTheEnd = [&](float p) {
    if (p >= 1.0f) after.request_stop();
  };
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/drip"), Target(), Md5(body), cancelAtTheEnd,
                                                             after.get_token())),
            Status::Success);
  // Without this check, a callback that never reached 1.0 would let the test pass without any
  // cancellation.
  EXPECT_TRUE(after.stop_requested());
  EXPECT_EQ(ReadFile(Target()), body);

  const std::string zip = MakeZip({{"p.txt", body}});
  server.Set("/p.zip", {.body = zip, .fault = Fault::SlowDrip, .dripBytes = 2048});
  std::stop_source package;
  EXPECT_EQ(Await(downloader.DownloadPackageValidateMD5AndExtractFilesAsync(
                server.Url("/p.zip"), (dir / "pkg").string(), Md5(zip),
                [&](float p) {
                  if (p > 0.2f) package.request_stop();
                },
                package.get_token())),
            Status::WebRequestCanceled);
  EXPECT_FALSE(fs::exists(dir / "pkg/p.txt"));
}

TEST_F(FileDownloaderTest, ABodyCutOffMidwayResumesByRangeAndIsStillCheckedWhole) {
  // Several chunks, and a body smaller than one, whose writes and digests
  // take another path; both with the SHA-256, whose state is kept as well.
  for (const std::size_t size : {std::size_t{3 * 1024 * 1024}, std::size_t{100 * 1024}}) {
    SCOPED_TRACE(size);
    const std::string name = "/big" + std::to_string(size) + ".bin";
    const std::string target = Target("files/big" + std::to_string(size) + ".bin");
    const std::string body = Body(size);
    const std::string sha = OrvHashHelper::CalcSHA256(std::string_view(body));
    // The fault applies to the first answer only, so the second request meets a healthy server.
    // The cut falls at half the body: 1572864 of 3145728 bytes, or 51200 of 102400.
    server.Set(name, {.body = body, .fault = Fault::DropMidBody, .faultAt = size / 2, .faultTimes = 1});
    EXPECT_EQ(
        Await(downloader.DownloadFileAndValidateMD5Async(server.Url(name), target, Md5(body), nullptr, {}, 600, sha)),
        Status::WebRequestFailed);
    const std::string part = PartialDownload::PartPathOf(target);
    ASSERT_TRUE(fs::exists(part));
    ASSERT_TRUE(fs::exists(PartialDownload::RecordPathOf(part)));
    // The size is read from disk and not assumed to be size / 2, because fewer bytes than the
    // server sent may have been received and written before the connection broke. The Range header
    // below must match what was really kept.
    const auto kept = fs::file_size(part);
    EXPECT_GT(kept, 0u);
    EXPECT_FALSE(fs::exists(target));

    std::vector<float> progress;
    EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(
                  server.Url(name), target, Md5(body), [&](float p) { progress.push_back(p); }, {}, 600, sha)),
              Status::Success);
    EXPECT_EQ(ReadFile(target), body);
    auto hits = server.HitsOf(name);
    ASSERT_EQ(hits.size(), 2u);
    // The second request asks for the part after the kept bytes: with 51200 kept, the header is
    // "bytes=51200-". If-Range carries the ETag of the first answer, so the server sends the rest
    // with 206 only while the file is still the same.
    EXPECT_EQ(hits[1].headers["range"], "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(hits[1].headers["if-range"], FaultHttpServer::EtagOf(body));
    EXPECT_EQ(hits[1].status, 206);
    ASSERT_FALSE(progress.empty());
    EXPECT_GE(progress.front(), 0.0f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  }
  // The names sort as text, and no part or record may remain once both files are complete.
  EXPECT_THAT(FilesBelow(dir / "files"), ElementsAre("big102400.bin", "big3145728.bin"));
}

TEST_F(FileDownloaderTest, AFileThatChangedSinceTheCutIsDownloadedWholeAgain) {
  const std::string first = Body(2 * 1024 * 1024, 1);
  // Five bytes longer and with other content, so it gets an ETag and digest of its own.
  const std::string second = Body(2 * 1024 * 1024 + 5, 2);
  server.Set("/big.bin", {.body = first, .fault = Fault::DropMidBody, .faultAt = 1024 * 1024, .faultTimes = 1});
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/big.bin"), Target(), Md5(first))),
            Status::WebRequestFailed);
  // The part and record of the first body stay on disk. The next call expects another digest but
  // still offers the old ETag; as that no longer matches, the server answers 200 with the whole
  // new body, and the kept bytes must not be put in front of it.
  server.ChangeBody("/big.bin", second);
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/big.bin"), Target(), Md5(second))),
            Status::Success);
  EXPECT_EQ(ReadFile(Target()), second) << "no bytes of the two versions mixed";
  auto hits = server.HitsOf("/big.bin");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1].headers["if-range"], FaultHttpServer::EtagOf(first));
  EXPECT_EQ(hits[1].status, 200);
}

TEST_F(FileDownloaderTest, WithoutRangesACutBodyIsDroppedAndACancelledOneResumesToo) {
  const std::string body = Body(1024 * 1024);
  server.Set("/plain.bin",
             {.body = body, .fault = Fault::DropMidBody, .faultAt = 500000, .faultTimes = 1, .ranges = false});
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/plain.bin"), Target(), Md5(body))),
            Status::WebRequestFailed);
  // A server that takes no ranges cannot continue a cut body, so neither part nor record is kept
  // and the next request starts from byte 0 without a Range header.
  EXPECT_THAT(FilesBelow(dir / "files"), IsEmpty());
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/plain.bin"), Target(), Md5(body))),
            Status::Success);
  EXPECT_EQ(server.HitsOf("/plain.bin")[1].headers.count("range"), 0u);

  // The first answer stops after 40 % until the client gives up, so the
  // cancellation always meets a transfer that is still running, however
  // slowly frames come.
  server.Set("/stalled.bin", {.body = body, .fault = Fault::Stall, .faultAt = 400000, .faultTimes = 1});
  std::stop_source source;
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(
                server.Url("/stalled.bin"), Target("files/stalled.bin"), Md5(body),
                [&](float p) {
                  // The limit must stay below what the stalled answer can deliver, 400000 of
                  // 1048576 bytes or about 0.38. A higher one would not be reached, and the call
                  // would wait for its timeout instead of being cancelled.
                  if (p > 0.3f) source.request_stop();
                },
                source.get_token())),
            Status::WebRequestCanceled);
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/stalled.bin"), Target("files/stalled.bin"),
                                                             Md5(body))),
            Status::Success);
  EXPECT_EQ(ReadFile(Target("files/stalled.bin")), body);
  // Status 206 shows that the bytes kept from the cancelled attempt were used; a fresh download
  // would give the same file with status 200.
  EXPECT_EQ(server.HitsOf("/stalled.bin")[1].status, 206);
}

TEST_F(FileDownloaderTest, AFullDiskFailsTheWriteRemovesThePartAndLeavesTheTargetAsItWas) {
  const std::string body = Body(4 * 1024 * 1024);
  server.Serve("/big.bin", body);
  WriteFile(Target(), "old");
  LogCapture log;
  {
    // Writes to the part file run out of space after 1 MiB of the 4 MiB body, so the error comes
    // in the middle of the transfer and not at its start.
    FullDiskFileOps full(".orvpart", 1024 * 1024);
    // Declared after full, so it is destroyed first and the override ends while the object it
    // refers to still exists.
    orv::ScopedFileOps scoped(full);
    EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(server.Url("/big.bin"), Target(), Md5(body))),
              Status::WriteFileFailed);
    // Waits for background file work before the block ends, since a task still running after that
    // could use file operations that have been destroyed.
    engine::WorkerPool::Default().WaitIdle();
  }
  EXPECT_THAT(log.Errors(),
              ElementsAre("[OrvFileDownloader]:DownloadFileAndValidateMD5Async WriteFile Failed url[" +
                          server.Url("/big.bin") + "] path[" + Target() + "] Error[No space left on device]"));
  EXPECT_EQ(ReadFile(Target()), "old");
  // The part is removed after a failed write, unlike after a dropped connection, and only the old
  // target remains.
  EXPECT_THAT(FilesBelow(dir / "files"), ElementsAre("a.bin"));
}

TEST_F(FileDownloaderTest, APackageIsExtractedBelowTheFolderAndItsArchiveDeleted) {
  // The archive has a folder entry of its own, a file inside that folder and a name outside ASCII.
  // "ü" starts with byte 0xC3 in UTF-8 and so sorts after "c.txt" in the listing below, which also
  // shows that the archive itself is gone.
  const std::string zip = MakeZip({{"a/"}, {"a/b.txt", "bee"}, {"c.txt", "sea"}, {"ü.txt", "utf"}});
  server.Serve("/pkg.zip", zip);
  const std::string folder = (dir / "tmp").string();
  EXPECT_EQ(Await(downloader.DownloadPackageValidateMD5AndExtractFilesAsync(server.Url("/pkg.zip"), folder, Md5(zip))),
            Status::Success);
  EXPECT_THAT(FilesBelow(folder), ElementsAre("a/b.txt", "c.txt", "ü.txt"));
  EXPECT_EQ(ReadFile(dir / "tmp/a/b.txt"), "bee");
}

TEST_F(FileDownloaderTest, ABadPackageWritesNothingAndSaysWhy) {
  const std::string folder = (dir / "tmp").string();
  // The harmless entry comes first in this archive and in the linked one, so the empty folder
  // checked below shows that one bad entry leaves none of the others behind either.
  const std::string escaping = MakeZip({{"ok.txt", "fine"}, {"../../evil.txt", "evil"}});
  const std::string linked = MakeZip({{"ok.txt", "fine"}, {"link", "", "/etc"}});
  // Starts with the signature of a zip entry, so a look at the first four bytes would accept it;
  // only opening the archive shows the damage.
  const std::string damaged = "PK\x03\x04 this is not really a zip archive";
  const std::string good = MakeZip({{"ok.txt", "fine"}});
  // The first three rows carry the right MD5 for their archive, so they get past the digest check
  // and fail in extraction, as WriteFileFailed. The last row fails at the digest, and its null
  // error means that no line may be logged.
  const struct {
    const char* path;
    std::string body;
    std::string md5;
    Status status;
    const char* error;
  } cases[] = {
      {"/escaping.zip", escaping, Md5(escaping), Status::WriteFileFailed, "the path has a \"..\" part"},
      {"/linked.zip", linked, Md5(linked), Status::WriteFileFailed, "it is a link"},
      {"/damaged.zip", damaged, Md5(damaged), Status::WriteFileFailed, "cannot open the archive"},
      {"/mismatch.zip", good, Md5("something else"), Status::ValidateMD5Failed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.Serve(c.path, c.body);
    LogCapture log;
    EXPECT_EQ(Await(downloader.DownloadPackageValidateMD5AndExtractFilesAsync(server.Url(c.path), folder, c.md5)),
              c.status);
    EXPECT_THAT(FilesBelow(folder), IsEmpty());
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    if (c.error) {
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_THAT(log.Errors()[0], HasSubstr("DownloadPackageValidateMD5AndExtractFilesAsync WriteFile Failed url[" +
                                             server.Url(c.path) + "] Error["));
      EXPECT_THAT(log.Errors()[0], HasSubstr(c.error));
    } else {
      EXPECT_THAT(log.Errors(), IsEmpty());
    }
  }
}

TEST_F(FileDownloaderTest, TheCallersHandlerOperationsReportTheRequestAndTheWrittenFilesDigest) {
  const std::string body = Body(100000);
  server.Serve("/a.bin", body);
  // Here the caller's handler writes the file, and the downloader reports the outcome of the
  // request.
  auto handler = std::make_shared<engine::DownloadHandlerFile>(Target());
  EXPECT_EQ(Await(downloader.DownloadFileWithDownloadHandlerAsync(server.Url("/a.bin"), handler)), Status::Success);
  EXPECT_EQ(ReadFile(Target()), body);

  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5WithDownloadHandlerAsync(
                server.Url("/a.bin"), Target("files/b.bin"),
                std::make_shared<engine::DownloadHandlerFile>(Target("files/b.bin")), Upper(Md5(body)))),
            Status::Success);
  // The digest is taken from the file the handler has already written, so a mismatch changes only
  // the status and the file stays where it is.
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5WithDownloadHandlerAsync(
                server.Url("/a.bin"), Target("files/c.bin"),
                std::make_shared<engine::DownloadHandlerFile>(Target("files/c.bin")), Md5("other"))),
            Status::ValidateMD5Failed);
  EXPECT_TRUE(fs::exists(Target("files/c.bin"))) << "the handler's file stays";

  LogCapture log;
  const std::string missing = server.Url("/missing");
  EXPECT_EQ(
      Await(downloader.DownloadFileWithDownloadHandlerAsync(missing, std::make_shared<engine::DownloadHandler>())),
      Status::WebRequestFailed);
  EXPECT_FALSE(
      Await(downloader.DownloadWithDownloadHandlerAsync(missing, std::make_shared<engine::DownloadHandler>())));
  EXPECT_TRUE(Await(downloader.DownloadWithDownloadHandlerAsync(server.Url("/a.bin"),
                                                                std::make_shared<engine::DownloadHandlerBuffer>())));
  // This handler leaves no file at the path, so there is nothing to hash. The request succeeds,
  // yet the result is ValidateMD5Failed, with a log line that an ordinary mismatch does not
  // produce.
  EXPECT_EQ(
      Await(downloader.DownloadFileAndValidateMD5WithDownloadHandlerAsync(
          server.Url("/a.bin"), Target("files/none/d.bin"), std::make_shared<engine::DownloadHandler>(), Md5(body))),
      Status::ValidateMD5Failed);
  ASSERT_EQ(log.Errors().size(), 3u);
  EXPECT_EQ(log.Errors()[0], "[OrvFileDownloader]:DownloadFileWithDownloadHandlerAsync url[" + missing +
                                 "] error[GET " + missing + ": HTTP 404]");
  EXPECT_EQ(log.Errors()[1], "[OrvFileDownloader]:DownloadWithDownloadHandlerAsync url[" + missing + "] error[GET " +
                                 missing + ": HTTP 404]");
  EXPECT_THAT(log.Errors()[2], HasSubstr("DownloadFileAndValidateMD5WithDownloadHandlerAsync vaildateMD5 Failed path[" +
                                         Target("files/none/d.bin") + "] Error["));

  // The two operations that return a status report the cancellation through it. The one that
  // returns a bool already uses false for a failed request, so it throws.
  std::stop_source source;
  source.request_stop();
  EXPECT_EQ(Await(downloader.DownloadFileWithDownloadHandlerAsync(
                server.Url("/a.bin"), std::make_shared<engine::DownloadHandler>(), {}, source.get_token())),
            Status::WebRequestCanceled);
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5WithDownloadHandlerAsync(
                server.Url("/a.bin"), Target(), std::make_shared<engine::DownloadHandler>(), Md5(body), {},
                source.get_token())),
            Status::WebRequestCanceled);
  EXPECT_THROW(Await(downloader.DownloadWithDownloadHandlerAsync(
                   server.Url("/a.bin"), std::make_shared<engine::DownloadHandler>(), {}, source.get_token())),
               engine::OperationCanceledError);
}

TEST_F(FileDownloaderTest, OverHttpsTheRuntimeSettingsNameTheAuthorityToTrust) {
  const auto certs = TestCertificates::Make(dir / "certs");
  ASSERT_TRUE(certs.ok()) << certs.error;
  const std::string body = Body(200000);
  WriteFile(dir / "www/a.bin", body);
  NginxServer nginx({.root = dir / "www", .tls = true, .certFile = certs.certFile, .keyFile = certs.keyFile});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  {
    // In a scope of its own, so the capture ends before the second attempt. No authority is set
    // yet, so the server's certificate is refused and the request fails with one SSL error.
    LogCapture log;
    EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(nginx.Url("/a.bin"), Target(), Md5(body))),
              Status::WebRequestFailed);
    EXPECT_THAT(log.Errors(), ElementsAre(HasSubstr("SSL")));
  }
  // A process-wide setting that has to be cleared again, or later tests would inherit it. The
  // check in between is an EXPECT because a failing ASSERT would return before the clear.
  OrvRuntimeSettings::caFile = certs.caFile.string();
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(nginx.Url("/a.bin"), Target(), Md5(body))),
            Status::Success);
  OrvRuntimeSettings::caFile.clear();
  EXPECT_EQ(ReadFile(Target()), body);
}

TEST_F(FileDownloaderTest, NginxServesResumptionAndBothPackageForms) {
  const std::string body = Body(2 * 1024 * 1024);
  WriteFile(dir / "www/big.bin", body);
  const std::string zip = MakeZip({{"bundles/"}, {"bundles/x.ab", body.substr(0, 1000)}});
  WriteFile(dir / "www/pkg.zip", zip);
  // At 4 MiB per second the 2 MiB body takes about half a second, so the cancellation below meets
  // a transfer that is still running.
  NginxServer nginx({.root = dir / "www", .limitRate = 4 * 1024 * 1024});
  ASSERT_TRUE(nginx.ok()) << nginx.error();

  std::stop_source source;
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(
                nginx.Url("/big.bin"), Target(), Md5(body),
                [&](float p) {
                  // Waits for the first bytes to arrive, because a cancellation before them would
                  // leave nothing to resume.
                  if (p > 0.0f) source.request_stop();
                },
                source.get_token())),
            Status::WebRequestCanceled);
  EXPECT_TRUE(fs::exists(PartialDownload::RecordPathOf(PartialDownload::PartPathOf(Target()))))
      << "nginx sends a strong ETag and takes ranges";
  EXPECT_EQ(Await(downloader.DownloadFileAndValidateMD5Async(nginx.Url("/big.bin"), Target(), Md5(body))),
            Status::Success);
  EXPECT_EQ(ReadFile(Target()), body);
  EXPECT_EQ(Await(downloader.DownloadPackageValidateMD5AndExtractFilesAsync(nginx.Url("/pkg.zip"),
                                                                            (dir / "tmp").string(), Md5(zip))),
            Status::Success);
  EXPECT_EQ(ReadFile(dir / "tmp/bundles/x.ab"), body.substr(0, 1000));
}

}  // namespace
}  // namespace orv::test
