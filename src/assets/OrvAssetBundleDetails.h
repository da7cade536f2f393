#pragma once
// One bundle's entry in the bundle manifest: its content hash and the bundles
// it needs loaded before it.

#include <optional>
#include <string>
#include <vector>

class OrvAssetBundleDetails {
 public:
  OrvAssetBundleDetails() = default;
  OrvAssetBundleDetails(std::optional<std::string> hash, std::optional<std::vector<std::string>> dependencies)
      : m_AssetBundleHash(std::move(hash)), m_Dependencies(std::move(dependencies)) {}

  // 32 hex digits; absent when the file holds null.
  const std::optional<std::string>& ABHash() const { return m_AssetBundleHash; }
  void SetABHash(std::optional<std::string> hash) { m_AssetBundleHash = std::move(hash); }
  // Absent only when a file or a caller sets it so; queries read that as empty.
  const std::optional<std::vector<std::string>>& Dependencies() const { return m_Dependencies; }
  std::optional<std::vector<std::string>>& Dependencies() { return m_Dependencies; }
  void SetDependencies(std::optional<std::vector<std::string>> dependencies) {
    m_Dependencies = std::move(dependencies);
  }

  // False for an absent other, different hashes (two absent ones are equal),
  // an absent list on either side (so such an entry equals nothing, itself
  // included), or lists that differ in length or in any element, in order.
  bool Equals(const OrvAssetBundleDetails* other) const;
  // "{ABHash:<hash>, Dependencies:[a,b]}"; an absent list prints as empty.
  std::string ToString() const;

 private:
  std::optional<std::string> m_AssetBundleHash;
  std::optional<std::vector<std::string>> m_Dependencies = std::vector<std::string>{};
};
