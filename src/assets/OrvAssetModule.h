#pragma once
// The one object through which the system and the scripts get assets: the
// bundle manifests loaded so far, the outer (file system) and inner (installed
// package) folders bundles are looked for in, the wrappers' cache switch, and
// the ordered load policies every request is handed to. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvLoadAssetPolicy.h"
#include "assets/StringMap.h"
#include "base/IOrvLogger.h"
#include "base/OrvLog.h"
#include "engine/object.h"

class OrvAssetModule : public IOrvLogger {
 public:
  static constexpr OrvLog kOrvLog{};

  OrvAssetModule();
  ~OrvAssetModule() override;
  OrvAssetModule(const OrvAssetModule&) = delete;
  OrvAssetModule& operator=(const OrvAssetModule&) = delete;

  // Cache on, outer folder UpdateDataPath, one bundle policy, then the bundle
  // manifest. A manifest that fails to load here (a downloaded copy cut short
  // by a crash, say) is logged and the package's copy is used instead, so the
  // start-up goes on. Called once.
  void InitModule();

  // Forgets the bundle manifest and loads it again the way InitModule does: a
  // copy that fails to load is logged, not thrown. For the start-up repair,
  // once it has changed the update folder.
  void ReloadOrvAssetBundleManifestAtStart();

  // False for an absent path or one already listed; "\" becomes "/".
  bool AddOuterSearchPath(std::optional<std::string_view> outerPath, bool front);
  bool AddInnerSearchPath(std::optional<std::string_view> innerPath, bool front);
  bool RemoveOuterSearchPath(std::optional<std::string_view> outerPath);
  bool RemoveInnerSearchPath(std::optional<std::string_view> innerPath);

  // The first outer folder holding the file decides; a leading byte-order
  // mark is skipped. Parse errors are thrown. The manifest is not stored.
  bool TryLoadOrvAssetBundleManifestAtOuterPath(std::optional<std::string_view> manifestName,
                                                std::shared_ptr<OrvAssetBundleManifest>& manifest);
  // The first inner folder giving non-empty bytes decides. Parse and platform
  // errors are thrown. The manifest is not stored.
  bool TryLoadOrvAssetBundleManifestAtInnerPath(std::optional<std::string_view> manifestName,
                                                std::shared_ptr<OrvAssetBundleManifest>& manifest);
  // Outer, then inner; stores the result under the name. Parse errors are thrown.
  void LoadOrvAssetBundleManifest(std::string_view manifestName, bool forceReload);
  bool TryGetAssetBundleManifest(std::string_view manifestName,
                                 std::shared_ptr<OrvAssetBundleManifest>& manifest) const;
  bool TryGetAssetBundleVersion(std::string_view manifestName, std::optional<std::string>& abVersion) const;
  bool UnloadAssetBundleManifest(std::string_view manifestName);

  // assetName absent: none given; assetType null: any type.
  std::shared_ptr<engine::Object> GetAsset(std::string_view resourceName, std::optional<std::string_view> assetName,
                                           const engine::TypeInfo* assetType);
  std::shared_ptr<engine::Object> GetAssetTyped(std::string_view resourceName,
                                                std::optional<std::string_view> assetName,
                                                const engine::TypeInfo& assetType);
  template <class T>
  std::shared_ptr<T> GetAsset(std::string_view resourceName, std::optional<std::string_view> assetName) {
    return engine::ObjectCast<T>(GetAssetTyped(resourceName, assetName, T::StaticType()));
  }

  void LoadBundle(std::string_view assetBundleName);
  void UnloadBundle(std::string_view assetBundleName, bool forceUnload, bool unloadAllLoadedObjects);
  void LoadBundleByPath(std::optional<std::string_view> resourceName);
  void UnloadBundleByPath(std::optional<std::string_view> resourceName, bool forceUnload, bool unloadAllLoadedObjects);
  void UnloadAllBundles(bool unloadAllLoadedObjects);
  // Releases every policy's bundles; policies, folders and manifests stay and work on.
  void ReleaseAllPolicies(bool unloadAllLoadedObjects);

  bool CacheLoadedAssetFromAssetBundle() const { return m_CacheLoadedAssetFromAssetBundle; }
  // The live lists: the policies and scripts see changes at once.
  std::vector<std::string>& OuterSearchPaths() { return m_OuterSearchPaths; }
  std::vector<std::string>& InnerSearchPaths() { return m_InnerSearchPaths; }
  std::string_view ProjectBundlesFolder() const;
  std::vector<std::unique_ptr<OrvLoadAssetPolicy>>& OrderedLoadAssetPolicies() { return m_OrderedLoadAssetPolicies; }

 private:
  static bool AddSearchPath(std::vector<std::string>& list, std::optional<std::string_view> path, bool front);
  static bool RemoveSearchPath(std::vector<std::string>& list, std::optional<std::string_view> path);
  void LoadManifestAtStart(const std::string& manifestName);
  void LogManifestMissing(std::string_view manifestName);
  // No package and no outer folder on disk: nowhere a manifest could be.
  bool NoManifestExpected();

  bool m_CacheLoadedAssetFromAssetBundle = false;
  orv::StringMap<std::shared_ptr<OrvAssetBundleManifest>> m_LoadedManifests;
  std::vector<std::string> m_OuterSearchPaths;
  std::vector<std::string> m_InnerSearchPaths;
  std::vector<std::unique_ptr<OrvLoadAssetPolicy>> m_OrderedLoadAssetPolicies;
};
