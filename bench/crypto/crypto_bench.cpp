// Runs the hash and XXTEA benchmarks and prints each one against its baseline.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "crypto_bench.h"
#include "ratio_reporter.h"

namespace {

// The 256 MiB input lives in a temp folder for the length of the run.
class BenchFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer, and path_ is
  // taken from the pattern only afterwards. If it fails, the constructor throws and the destructor
  // does not run, so nothing gets removed.
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-crypto-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temp folder");
    path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing from a destructor; a
    // folder that can't be removed is left behind.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void PrintRatio(const orv::bench::RatioReporter& reporter, const char* what, const char* ours, const char* base,
                double bytes, const char* target) {
  const double a = reporter.Seconds(ours), b = reporter.Seconds(base);
  // Seconds is negative for a run that did not take place, for instance one filtered out on the
  // command line, and then no row is printed.
  if (a <= 0 || b <= 0) return;
  // MB here means 10^6 bytes: 268,435,456 bytes in 0.5 s print as 536.9 MB/s. The RATIO line below
  // divides times instead, so there a lower figure is better.
  std::printf("%-34s %9.1f MB/s vs %9.1f MB/s baseline\n", what, bytes / a / 1e6, bytes / b / 1e6);
  reporter.PrintRatio(std::string(what) + " (time)", ours, base, target);
}

}  // namespace

int main(int argc, char** argv) {
  // Empty until setUp fills it. It lives in main so that the folder outlasts every run and is
  // deleted when main returns.
  std::optional<BenchFolder> folder;
  return orv::bench::RunBenchmarks(argc, argv,
                                   {.interleave = true,
                                    .setUp =
                                        [&] {
                                          // The folder has to exist before its path is handed to
                                          // SetUpHashFile.
                                          folder.emplace();
                                          orv::bench::SetUpHashFile(folder->path());
                                          orv::bench::SetUpXxteaScript();
                                        }},
                                   [](const orv::bench::RatioReporter& reporter) {
                                     // Has to match the size of the input that the hash runs read,
                                     // or the MB/s figures are off; the ratios do not depend on
                                     // it.
                                     const double fileBytes = 256.0 * 1024 * 1024;
                                     std::printf("\n");
                                     PrintRatio(reporter, "MD5 256 MiB, OrvHashHelper stream", "BM_HashHelperMD5",
                                                "BM_RawEvpMD5", fileBytes, "<= 1.1x");
                                     PrintRatio(reporter, "MD5 256 MiB, OrvHashHelper file", "BM_HashHelperFileMD5",
                                                "BM_RawEvpMD5", fileBytes, "<= 1.1x");
                                     PrintRatio(reporter, "SHA-256 256 MiB, OrvHashHelper", "BM_HashHelperSHA256",
                                                "BM_RawEvpSHA256", fileBytes, "<= 1.1x");
                                     PrintRatio(reporter, "XXTEA decrypt 1 MiB, XxteaCipher", "BM_XxteaCipherDecrypt",
                                                "BM_ReferenceXxteaDecrypt", orv::bench::XxteaScriptBytes(), "none set");
                                   });
}
