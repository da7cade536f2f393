/*
 * Collects assets in memory and emits them after the identity file, either as zip bytes or as
 * files in a folder. Both outputs leave the stored list unchanged, so one writer can produce
 * either or both.
 */
#include "engine/package_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/zip_writer.h"

namespace engine {
namespace {

// Tests the first four bytes for a zip or PNG signature; shorter data, empty included, counts as
// uncompressed and is not compared.
bool LooksCompressed(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kZip[] = {'P', 'K', 3, 4};
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  return bytes.size() >= 4 && (std::memcmp(bytes.data(), kZip, 4) == 0 || std::memcmp(bytes.data(), kPng, 4) == 0);
}

bool WriteOne(const std::filesystem::path& path, const void* data, std::size_t size, std::string* error) {
  std::error_code ec;
  // Assets may sit in nested folders, which must exist before the file can be opened; folders
  // already there are no error.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out || ec) {
    if (error) *error = "cannot write " + path.string() + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  return true;
}

}  // namespace

// Repeated paths are kept as separate entries, so in a folder the later one overwrites the
// earlier.
void PackageWriter::AddAsset(std::string path_in_assets, std::vector<std::uint8_t> bytes) {
  assets_.emplace_back(std::move(path_in_assets), std::move(bytes));
}

std::optional<std::vector<std::uint8_t>> PackageWriter::FinishZip(std::string* error) const {
  ZipWriter zip;
  const std::string identity = identity_.ToProperties();
  zip.Add(std::string(PackageIdentity::kFileName), std::vector<std::uint8_t>(identity.begin(), identity.end()));
  for (const auto& [path, bytes] : assets_) zip.Add("assets/" + path, bytes, !LooksCompressed(bytes));
  return zip.Finish(error);
}

bool PackageWriter::WriteFolder(const std::string& folder, std::string* error) const {
  const std::filesystem::path root(folder);
  const std::string identity = identity_.ToProperties();
  if (!WriteOne(root / PackageIdentity::kFileName, identity.data(), identity.size(), error)) return false;
  // Stops at the first failure and leaves the files written so far in place.
  for (const auto& [path, bytes] : assets_)
    if (!WriteOne(root / "assets" / path, bytes.data(), bytes.size(), error)) return false;
  return true;
}

}  // namespace engine
