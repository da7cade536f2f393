// XXTEA decryption of a 1 MiB script through XxteaCipher, against a plain
// word-by-word loop written straight from the published algorithm.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "crypto_bench.h"
#include "scriptcrypto/XxteaCipher.h"

namespace orv::bench {
namespace {

constexpr std::size_t kScriptSize = std::size_t{1} << 20;
const std::string kKey = "orv-bench-script-key-24b";

std::vector<std::uint8_t> g_plain;
// SetUpXxteaScript fills both buffers; the benchmarks need it to have run.
std::vector<std::uint8_t> g_cipher;

// Corrected Block TEA decoding, then the length word check, as a textbook loop.
std::vector<std::uint8_t> ReferenceDecrypt(const std::vector<std::uint8_t>& data, const std::string& keyText) {
  constexpr std::uint32_t kDelta = 0x9e3779b9;
  std::uint32_t key[4] = {0, 0, 0, 0};
  // Packs the key little-endian into four words. Bytes past the sixteenth are ignored, so 16 of
  // the 24 characters of kKey count, and a shorter key is padded with zeros.
  for (std::size_t i = 0; i < 16 && i < keyText.size(); ++i)
    key[i / 4] |= std::uint32_t{static_cast<std::uint8_t>(keyText[i])} << (8 * (i % 4));
  // Rounds up to whole words: 5 bytes make 2 words, the last padded with zeros.
  const std::size_t n = (data.size() + 3) / 4;
  std::vector<std::uint32_t> v(n, 0);
  for (std::size_t i = 0; i < data.size(); ++i) v[i / 4] |= std::uint32_t{data[i]} << (8 * (i % 4));

  // Short inputs get more rounds: 2 words give 6 + 26 = 32, while the script's 262,145 words give
  // 6 + 0 = 6.
  std::uint32_t rounds = static_cast<std::uint32_t>(6 + 52 / n);
  // Decoding starts from the sum at which encoding ended and steps down to 0. The product wraps
  // modulo 2^32: six rounds start at 0xb54cda56.
  std::uint32_t sum = rounds * kDelta;
  std::uint32_t y = v[0], z;
  do {
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p;
    // Walks from the last word down, the reverse of encoding: z is the lower neighbour, not yet
    // decoded in this round, and y the upper one, already decoded.
    for (p = n - 1; p > 0; p--) {
      z = v[p - 1];
      y = v[p] -= (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)));
    }
    // Word 0 has no lower neighbour, so z wraps round to the last word. The loop left p at 0,
    // which the key index below relies on.
    z = v[n - 1];
    y = v[0] -= (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)));
    sum -= kDelta;
  } while (--rounds);

  const std::uint32_t length = v[n - 1];
  // The last word holds the byte length, which must fit the other words with at most 3 bytes of
  // padding: 3 words accept 5 to 8. Anything else, as a wrong key would most likely give, returns
  // an empty result.
  if (length > (n - 1) * 4 || length + 3 < (n - 1) * 4) return {};
  std::vector<std::uint8_t> out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(v[i / 4] >> (8 * (i % 4)));
  return out;
}

void BM_XxteaCipherDecrypt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(XxteaCipher::Decrypt(g_cipher, kKey));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_cipher.size()));
}

void BM_ReferenceXxteaDecrypt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReferenceDecrypt(g_cipher, kKey));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_cipher.size()));
}

BENCHMARK(BM_XxteaCipherDecrypt)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ReferenceXxteaDecrypt)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

void SetUpXxteaScript() {
  const std::string line = "local ball = Billiards.LogicalBall(11) ball:SetPosition(1, 2) -- rack\n";
  while (g_plain.size() < kScriptSize) g_plain.insert(g_plain.end(), line.begin(), line.end());
  // The last copy of the line runs past the target, so the text is cut to exactly 1 MiB.
  g_plain.resize(kScriptSize);
  g_cipher = XxteaCipher::Encrypt(g_plain, kKey);
  // Both decoders must give back the plain text before anything is timed; otherwise the two
  // timings would not describe the same work.
  if (XxteaCipher::Decrypt(g_cipher, kKey) != g_plain || ReferenceDecrypt(g_cipher, kKey) != g_plain)
    throw std::runtime_error("XxteaCipher and the reference loop disagree");
}

double XxteaScriptBytes() { return static_cast<double>(g_cipher.size()); }

}  // namespace orv::bench
