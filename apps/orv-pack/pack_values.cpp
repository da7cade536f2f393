/*
 * Tests whether option values have the expected form and wraps each test as a CLI11 validator. The
 * predicates work on plain characters and return a bool; FormCheck pairs one with its wording, and
 * the resulting validator returns an empty string to accept or the error text to refuse. Both
 * version forms go through the same number scanner with different limits on the number of parts.
 */
#include "pack_values.h"

#include <cctype>

namespace orvpack {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Dot-separated whole numbers, between `fewest` and `most` of them.
bool IsNumbers(std::string_view text, int fewest, int most) {
  // Counts dots plus one, so "1.0.12" gives 3. The numbers are never converted, so leading zeros
  // and long digit runs pass.
  int parts = 1;
  bool digit_seen = false;
  for (const char c : text) {
    if (c == '.') {
      // Catches ".1" and "1..2"; a trailing dot and empty text are caught by digit_seen at the
      // end.
      if (!digit_seen) return false;
      ++parts;
      digit_seen = false;
    } else if (IsDigit(c)) {
      digit_seen = true;
    } else {
      return false;
    }
  }
  return digit_seen && parts >= fewest && parts <= most;
}

CLI::Validator FormCheck(bool (*check)(const std::string&), std::string form, std::string help) {
  return CLI::Validator(
      [check, form](std::string& text) -> std::string {
        return check(text) ? std::string() : "must be " + form + ", not '" + text + "'";
      },
      std::move(help));
}

}  // namespace

const std::vector<std::string>& KnownTargets() {
  static const std::vector<std::string> targets = {"Android", "iOS", "StandaloneLinux64", "StandaloneWindows64",
                                                   "StandaloneOSX"};
  return targets;
}

bool IsPackageIdentifier(const std::string& text) {
  int parts = 0;
  std::size_t start = 0;
  // The <= lets a trailing dot be seen: in "a." the second pass starts at 2, the size, finds an
  // empty part and refuses it.
  while (start <= text.size()) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part(text.data() + start, dot - start);
    if (part.empty() || !IsLetter(part.front())) return false;
    for (const char c : part)
      if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
    ++parts;
    start = dot + 1;
  }
  return parts >= 2;
}

bool IsPlainName(const std::string& text) {
  if (text.empty() || text.size() > 100 || text == "." || text == "..") return false;
  if (text.front() == ' ' || text.back() == ' ') return false;
  for (const char c : text)
    if (c == '/' || c == '\\' || std::iscntrl(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsBundleVersion(const std::string& text) { return IsNumbers(text, 2, 4); }

bool IsVersionName(const std::string& text) {
  // For "1.1-beta" the tag starts at 3, leaving "1.1" and "beta". A second "-" or "+" lands in the
  // rest and is refused there.
  const std::size_t tag = text.find_first_of("-+");
  if (!IsNumbers(std::string_view(text).substr(0, tag), 1, 4)) return false;
  if (tag == std::string::npos) return true;
  const std::string_view rest = std::string_view(text).substr(tag + 1);
  if (rest.empty()) return false;
  for (const char c : rest)
    if (!IsLetter(c) && !IsDigit(c) && c != '.') return false;
  return true;
}

CLI::Validator PackageIdentifier() {
  return FormCheck(IsPackageIdentifier, "a package identifier such as com.quarvel.orvgame", "");
}
CLI::Validator PlainName() { return FormCheck(IsPlainName, "a plain name (no folders, such as OrvGame)", ""); }
CLI::Validator BundleVersion() {
  return FormCheck(IsBundleVersion, "two to four numbers separated by dots, such as 1.0.12", "");
}
CLI::Validator VersionName() { return FormCheck(IsVersionName, "a version such as 1.0.12 or 1.1-beta", ""); }

}  // namespace orvpack
