/*
 * Turns a package's identity into properties text and back. Writing escapes the string values.
 * Reading takes the text from a folder's file or a zip entry, joins continued lines into logical
 * ones, splits each into key and value, and only then undoes the escapes, so an escaped separator
 * is not taken for a real one. All four keys must be there and the version code must parse whole,
 * or no identity is returned.
 */
#include "engine/package_identity.h"

#include <charconv>
#include <filesystem>
#include <map>

#include "engine/package_archive.h"
#include "engine/whole_file.h"

namespace engine {
namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Only the first blank needs an escape: the reader stops skipping at the backslash, so the blanks
// after it survive. Bytes outside ASCII pass through as they are.
std::string EscapeValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\f': out += "\\f"; break;
      case ' ':
        // Leading blanks of a value would be dropped by the reader.
        out += i == 0 ? "\\ " : " ";
        break;
      default: out += c;
    }
  }
  return out;
}

// Handles code points up to 0xFFFF, the most that four hex digits can give. 0xE9 takes the middle
// branch and becomes C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Undoes the escapes of a properties key or value.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        std::uint32_t cp = 0;
        // i stands on the u, so the digits are i + 1 to i + 4 and all four must parse; otherwise
        // the u is kept and what follows is read as ordinary text.
        if (i + 4 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 5, cp, 16).ptr == text.data() + i + 5) {
          AppendUtf8(out, cp);
          i += 4;
        } else {
          out += 'u';
        }
        break;
      }
      default: out += c;
    }
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// Logical lines of a properties text, with continuation lines joined.
std::map<std::string, std::string> ParseProperties(std::string_view text) {
  std::map<std::string, std::string> values;
  std::string logical;
  // Stores one logical line; blank and comment lines add nothing, and a repeated key keeps its
  // last value.
  auto flush = [&](std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#' || line[i] == '!') return;
    std::size_t key_end = i;
    while (key_end < line.size() && line[key_end] != '=' && line[key_end] != ':' && !IsBlank(line[key_end])) {
      // Steps over the escaped character too, so a\:b=1 has the key a:b.
      if (line[key_end] == '\\') ++key_end;
      ++key_end;
    }
    key_end = std::min(key_end, line.size());
    std::size_t v = key_end;
    while (v < line.size() && IsBlank(line[v])) ++v;
    // At most one separator is taken, so "k = =x" gives "=x", while "k x" works with the blank
    // alone.
    if (v < line.size() && (line[v] == '=' || line[v] == ':')) ++v;
    while (v < line.size() && IsBlank(line[v])) ++v;
    values[Unescape(line.substr(i, key_end - i))] = Unescape(line.substr(v));
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    std::size_t backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
    // Backslashes pair up as escapes: two at the end are one literal backslash, three are a
    // literal one and a continuation.
    const bool continued = backslashes % 2 == 1;
    if (!logical.empty()) {
      while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    }
    if (continued) {
      logical.append(line.substr(0, line.size() - 1));
    } else {
      logical.append(line);
      flush(logical);
      logical.clear();
    }
    if (end == text.size()) break;
    start = end + 1;
    // Without this, CRLF would yield an empty line in between, which would end a continued line
    // too early.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  if (!logical.empty()) flush(logical);
  return values;
}

}  // namespace

std::string PackageIdentity::ToProperties() const {
  std::string text = "# The installed package's identity\n";
  text += "identifier=" + EscapeValue(identifier) + "\n";
  text += "versionCode=" + std::to_string(version_code) + "\n";
  text += "versionName=" + EscapeValue(version_name) + "\n";
  text += "productName=" + EscapeValue(product_name) + "\n";
  return text;
}

std::optional<PackageIdentity> PackageIdentity::FromProperties(std::string_view text, std::string* error) {
  // A byte order mark left in place would become part of the first key.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto values = ParseProperties(text);
  PackageIdentity identity;
  for (const char* key : {"identifier", "versionCode", "versionName", "productName"}) {
    if (!values.contains(key)) {
      SetError(error, std::string("no ") + key + " in " + std::string(kFileName));
      return std::nullopt;
    }
  }
  identity.identifier = values.at("identifier");
  identity.version_name = values.at("versionName");
  identity.product_name = values.at("productName");
  const std::string& code = values.at("versionCode");
  const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), identity.version_code);
  // The end check refuses trailing characters, as in 12a; a value out of range sets ec.
  if (ec != std::errc() || end != code.data() + code.size()) {
    SetError(error, "versionCode [" + code + "] is not a 32-bit number");
    return std::nullopt;
  }
  return identity;
}

std::optional<PackageIdentity> ReadPackageIdentity(const std::string& package_path, std::string* error) {
  std::error_code ec;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (std::filesystem::is_directory(package_path, ec)) {
    const std::string path = (std::filesystem::path(package_path) / PackageIdentity::kFileName).string();
    if (FileStatus status = ReadWholeFile(path, bytes.emplace()); status.failed()) {
      // emplace made the optional hold a vector, so it must be emptied for the failure to show
      // below.
      bytes.reset();
      if (error) *error = status.reason();
    }
  } else {
    bytes = PackageArchive::ReadEntry(package_path, PackageIdentity::kFileName, error);
  }
  if (!bytes) return std::nullopt;
  return PackageIdentity::FromProperties(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                         error);
}

}  // namespace engine
