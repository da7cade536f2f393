// MD5 and SHA-256 of a 256 MiB file through OrvHashHelper, against a raw EVP
// loop over read(2) in the same run.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "crypto_bench.h"
#include "update/OrvHashHelper.h"

namespace orv::bench {
namespace {

// 268,435,456 bytes, a whole number of the 1 MiB blocks that SetUpHashFile writes, so the file
// ends exactly on this size and the throughput figures hold.
constexpr std::size_t kFileSize = std::size_t{256} << 20;

// Empty until SetUpHashFile runs; before that HashFile() is a bare relative name, so set-up has to
// come first.
std::filesystem::path g_folder;

std::filesystem::path HashFile() { return g_folder / "hash-input.bin"; }

// The digest goes through the helper's own hex conversion, so the result can be compared as a
// string with CalcFileMD5.
std::string RawEvp(const EVP_MD* md) {
  const int fd = ::open(HashFile().c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open the benchmark file");
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  std::vector<unsigned char> chunk(1 << 20);
  // A read may return less than the full chunk, so the update takes `got` bytes, not the chunk
  // size; 0 at the end of the file stops the loop.
  for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;)
    EVP_DigestUpdate(ctx, chunk.data(), static_cast<std::size_t>(got));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Final sets `size` to the real digest length, 16 for MD5 and 32 for SHA-256; the buffer is
  // sized for the largest digest.
  EVP_DigestFinal_ex(ctx, digest, &size);
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  return OrvHashHelper::ConvertToHexString(std::span<const std::uint8_t>(digest, size));
}

void BM_HashHelperMD5(benchmark::State& state) {
  for (auto _ : state) {
    // Hashing consumes the stream, so it is opened again for each pass, and the open is part of
    // the measured time.
    std::ifstream in(HashFile(), std::ios::binary);
    benchmark::DoNotOptimize(OrvHashHelper::CalcMD5(in));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_HashHelperFileMD5(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(OrvHashHelper::CalcFileMD5(HashFile()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_RawEvpMD5(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RawEvp(EVP_md5()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_HashHelperSHA256(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(HashFile(), std::ios::binary);
    benchmark::DoNotOptimize(OrvHashHelper::CalcSHA256(in));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_RawEvpSHA256(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RawEvp(EVP_sha256()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

// Two passes a repetition means 512 MiB hashed each time; fixing the count keeps the library from
// choosing its own.
#define ORV_FILE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)
ORV_FILE_BENCH(BM_HashHelperMD5);
ORV_FILE_BENCH(BM_HashHelperFileMD5);
ORV_FILE_BENCH(BM_RawEvpMD5);
ORV_FILE_BENCH(BM_HashHelperSHA256);
ORV_FILE_BENCH(BM_RawEvpSHA256);

}  // namespace

void SetUpHashFile(const std::filesystem::path& folder) {
  g_folder = folder;
  std::ofstream out(HashFile(), std::ios::binary | std::ios::trunc);
  std::vector<std::uint32_t> block(1 << 18);  // 1 MiB
  // The fixed seed gives the same file content on each run, so results stay comparable.
  std::mt19937 rng(2024);
  // One block is 262,144 words of 4 bytes, 1,048,576 bytes, so the loop runs 256 times.
  for (std::size_t written = 0; written < kFileSize; written += block.size() * 4) {
    for (auto& word : block) word = rng();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 4));
  }
  out.close();
  // Closing flushes the buffer, and a failed write or flush leaves the stream in a failed state,
  // so this one check after close covers them all.
  if (!out) throw std::runtime_error("cannot write the benchmark file");
  if (OrvHashHelper::CalcFileMD5(HashFile()) != RawEvp(EVP_md5()))
    throw std::runtime_error("OrvHashHelper and the raw loop disagree");
}

}  // namespace orv::bench
