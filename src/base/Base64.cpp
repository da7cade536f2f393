/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time. Encoding packs
 * each group into a 24-bit number and cuts it into 6-bit indexes. Decoding classifies characters
 * through a table built at compile time, gathers the 6-bit values first, and builds bytes only
 * after the length and padding have passed their checks.
 */
#include "base/Base64.h"

#include <array>

namespace orv {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The three marker codes lie above 63, so they cannot be confused with a decoded 6-bit value.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kPad = 0xFE;
constexpr std::uint8_t kSkip = 0xFD;

constexpr std::array<std::uint8_t, 256> BuildDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  // The fill must come first: a zero left in the table would read as the letter A.
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  table['='] = kPad;
  for (unsigned char c : {' ', '\t', '\r', '\n'}) table[c] = kSkip;
  return table;
}

constexpr auto kDecode = BuildDecodeTable();

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One or two bytes are left over; missing low bits stay zero. "Ma" gives the indexes 19, 22 and
  // 4, hence "TWE=", and a single byte gives two characters and "==".
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
  // Sextets of the text without skipped characters; padding is counted apart.
  std::vector<std::uint8_t> sextets;
  sextets.reserve(text.size());
  std::size_t padding = 0;
  for (const char ch : text) {
    // The cast keeps bytes above 127 from becoming a negative index where char is signed.
    const std::uint8_t code = kDecode[static_cast<unsigned char>(ch)];
    if (code == kSkip) continue;
    if (code == kInvalid) throw FormatError("not Base64 text: a character outside the Base64 alphabet");
    if (code == kPad) {
      ++padding;
      continue;
    }
    // Reached only by an alphabet character, so blanks may still follow the padding.
    if (padding > 0) throw FormatError("not Base64 text: \"=\" before the end");
    sextets.push_back(code);
  }
  // Padding counts towards the group length, so text without its "=" is refused. Together with the
  // limit of two below, this rules out a single leftover sextet.
  const std::size_t total = sextets.size() + padding;
  if (total % 4 != 0) throw FormatError("not Base64 text: its length is not a multiple of 4");
  if (padding > 2) throw FormatError("not Base64 text: more than two \"=\"");

  std::vector<std::uint8_t> out;
  out.reserve(total / 4 * 3);
  std::size_t i = 0;
  for (; i + 4 <= sextets.size(); i += 4) {
    const std::uint32_t v = (std::uint32_t{sextets[i]} << 18) | (std::uint32_t{sextets[i + 1]} << 12) |
                            (std::uint32_t{sextets[i + 2]} << 6) | sextets[i + 3];
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  const std::size_t rest = sextets.size() - i;  // 2 or 3 with padding, else 0
  // Two sextets carry one byte and three carry two: "TWE=" leaves 19, 22 and 4, which give back
  // "Ma".
  if (rest >= 2) {
    std::uint32_t v = (std::uint32_t{sextets[i]} << 18) | (std::uint32_t{sextets[i + 1]} << 12);
    if (rest == 3) v |= std::uint32_t{sextets[i + 2]} << 6;
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (rest == 3) out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

}  // namespace orv
