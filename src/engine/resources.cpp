/*
 * Turns a relative path into an asset in three steps: the path is checked, candidate files are
 * read from the package archive or from disk, and the bytes become a texture or a text asset. Load
 * tries the path as given when it has an extension, then the path with the known extensions
 * appended, and the first file that can be read decides the result. The requested type rules out
 * names before anything is read.
 */
#include "engine/resources.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/package_archive.h"
#include "engine/text_asset.h"
#include "engine/texture2d.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Files larger than this are not shipped resources.
constexpr std::uintmax_t kMaxResourceBytes = 256u << 20;

// Extensions tried, in order, for a path given without one.
constexpr std::string_view kExtensions[] = {".png", ".txt", ".json", ".bytes", ".xml", ".csv", ".lua"};

std::optional<std::string> Refusal(std::string_view path) {
  if (path.empty()) return "an empty path";
  if (path.front() == '/') return "an absolute path";
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return "a backslash or NUL in the path";
  // Compares whole path parts, so "a/../b" is refused while "a..b/c" passes.
  for (const auto& part : fs::path(path))
    if (part == "..") return "a \"..\" in the path";
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ReadShipped(const std::string& relative) {
  const std::string& shipped = Application::streamingAssetsPath();
  if (shipped.empty()) return std::nullopt;
  // When the shipped files lie inside a package archive, the filesystem calls below cannot reach
  // them, so the entry is read through PackageArchive.
  if (const auto inside = PackageArchive::SplitPath(shipped + "/" + relative)) {
    return PackageArchive::ReadEntry(inside->package_path, inside->entry, nullptr);
  }
  const fs::path file = fs::path(shipped) / relative;
  // With an error code the filesystem calls report failure instead of throwing, so a missing file
  // simply gives nullopt.
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxResourceBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

bool IsPng(std::string_view name) { return name.ends_with(".png") || name.ends_with(".PNG"); }

// A PNG becomes a texture where one may be given, anything else text.
std::shared_ptr<Object> Make(const std::string& name, std::vector<std::uint8_t> bytes, bool texture_ok) {
  if (IsPng(name) && texture_ok) {
    auto image = std::make_shared<Texture2D>(1, 1);
    std::string error;
    if (!image->LoadImage(bytes, &error)) {
      Log::Warning(fmt::format("Resources.Load path[{}] error[{}]", name, error));
      return nullptr;
    }
    image->SetName(fs::path(name).stem().string());
    return image;
  }
  return std::make_shared<TextAsset>(fs::path(name).stem().string(), std::move(bytes));
}

}  // namespace

std::shared_ptr<Object> Resources::Load(std::string_view path, const TypeInfo* type) {
  if (auto why = Refusal(path)) {
    Log::Warning(fmt::format("Resources.Load path[{}] error[{}]", path, *why));
    return nullptr;
  }
  // With TextAsset asked for, texture_ok is false and a PNG is still taken, as a text asset
  // holding its undecoded bytes.
  const bool texture_ok = !type || Texture2D::StaticType().IsSameOrSubclassOf(*type);
  const bool text_ok = !type || TextAsset::StaticType().IsSameOrSubclassOf(*type);
  if (!texture_ok && !text_ok) return nullptr;
  // A file that only a text asset could hold, where a texture is asked for, is not taken.
  auto takes = [&](std::string_view name) { return text_ok || IsPng(name); };
  const std::string base = std::string(kFolderName) + "/" + std::string(path);
  if (fs::path(path).has_extension() && takes(path)) {
    if (auto bytes = ReadShipped(base)) return Make(std::string(path), std::move(*bytes), texture_ok);
  }
  // Also reached when a path with an extension found no file: "data.v2" goes on to "data.v2.png",
  // then "data.v2.txt".
  for (std::string_view extension : kExtensions) {
    const std::string name = std::string(path) + std::string(extension);
    if (!takes(name)) continue;
    // A PNG that is read but does not decode ends the search with null; later extensions are not
    // tried.
    if (auto bytes = ReadShipped(base + std::string(extension))) return Make(name, std::move(*bytes), texture_ok);
  }
  return nullptr;
}

}  // namespace engine
