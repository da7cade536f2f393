#pragma once
// The bundle manifest "OrvAssetBundleMainManifest.json": a version for the
// whole bundle set and, per bundle, its content hash and dependencies.
//
// JSON members bind by exact key; unknown members are skipped at any level;
// a missing member keeps its initial value (absent text, empty Details); null
// stores an absent value. Every scalar must be a JSON string, else the parse
// throws orv::ManifestParseError.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/OrvAssetBundleDetails.h"
#include "assets/OrvAssetBundleDetailsMap.h"
#include "engine/hash128.h"

class OrvAssetBundleManifest {
 public:
  // The largest text read: a manifest of 100,000 bundles as orv-pack writes
  // it is about 23 MB, above the bounded parse's default.
  static constexpr std::size_t kMaxJSONBytes = std::size_t{64} << 20;

  static OrvAssetBundleManifest FromJSON(std::string_view jsonStr);
  // UTF-8 bytes; a leading byte-order mark is skipped, as for the text form.
  static OrvAssetBundleManifest FromJSONBytes(std::span<const std::uint8_t> bytes);
  // Members in the order Pipeline, QuendaVersion, Hash, BuildTarget, ABVersion,
  // Details; absent text as null. Pretty: one member per line, four blanks a level.
  std::string ToJSON(bool prettyPrint) const;

  // Names of Details, in map order. Bundle variants are not supported, so
  // both give the same list.
  std::vector<std::string> GetAllAssetBundles() const;
  std::vector<std::string> GetAllAssetBundlesWithVariant() const;
  // A copy of the bundle's stored list; empty for an unknown bundle, an entry
  // without a list, or absent Details.
  std::vector<std::string> GetAllDependencies(std::string_view assetBundleName) const;
  std::vector<std::string> GetDirectDependencies(std::string_view assetBundleName) const;
  // The zero hash for an unknown bundle or a hash text that is not 32 hex digits.
  engine::Hash128 GetAssetBundleHash(std::string_view assetBundleName) const;

  std::string ToString() const;

  const std::optional<std::string>& Pipeline() const { return m_BuildPipeline; }
  void SetPipeline(std::optional<std::string> v) { m_BuildPipeline = std::move(v); }
  const std::optional<std::string>& QuendaVersion() const { return m_QuendaVersion; }
  void SetQuendaVersion(std::optional<std::string> v) { m_QuendaVersion = std::move(v); }
  const std::optional<std::string>& BuildTarget() const { return m_BuildTarget; }
  void SetBuildTarget(std::optional<std::string> v) { m_BuildTarget = std::move(v); }
  const std::optional<std::string>& ABVersion() const { return m_AssetBundleVersion; }
  void SetABVersion(std::optional<std::string> v) { m_AssetBundleVersion = std::move(v); }
  const std::optional<std::string>& Hash() const { return m_Hash; }
  void SetHash(std::optional<std::string> v) { m_Hash = std::move(v); }
  const std::optional<OrvAssetBundleDetailsMap>& Details() const { return m_DetailsMap; }
  std::optional<OrvAssetBundleDetailsMap>& Details() { return m_DetailsMap; }
  void SetDetails(std::optional<OrvAssetBundleDetailsMap> v) { m_DetailsMap = std::move(v); }

 private:
  std::optional<std::string> m_BuildPipeline;
  std::optional<std::string> m_QuendaVersion;
  std::optional<std::string> m_BuildTarget;
  std::optional<std::string> m_AssetBundleVersion;
  std::optional<std::string> m_Hash;
  std::optional<OrvAssetBundleDetailsMap> m_DetailsMap = OrvAssetBundleDetailsMap{};
};
