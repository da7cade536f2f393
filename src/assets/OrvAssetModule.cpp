/*
 * Keeps parsed manifests by name and two ordered folder lists, and passes asset and bundle
 * requests on to load policies. InitModule adds the bundle policy that answers those requests, so
 * it has to run before them. A manifest is looked for in the outer folders and then in the inner
 * ones, so a downloaded copy wins over the packaged one. While it opens bundles, the bundle policy
 * reads the manifest, both folder lists and the cache switch back from this module. Requests for
 * an asset or a single bundle stop at the first policy that returns true; UnloadAllBundles and
 * ReleaseAllPolicies go through the whole list.
 */
#include "assets/OrvAssetModule.h"

#include <algorithm>
#include <filesystem>

#include "assets/BundleSearchPlaces.h"
#include "assets/InstalledPackage.h"
#include "assets/ManifestParseError.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvLoadAssetFromAssetBundlePolicy.h"
#include "assets/OrvLogText.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "base/OrvRuntimeSettings.h"
#include "engine/application.h"
#include "engine/bounded_json.h"
#include "engine/log.h"
#include "engine/zip_reader.h"

OrvAssetModule::OrvAssetModule() : m_InnerSearchPaths{std::string(OrvAssetConsts::OrvBundlesFolderName)} {}

OrvAssetModule::~OrvAssetModule() = default;

std::string_view OrvAssetModule::ProjectBundlesFolder() const { return OrvAssetConsts::ProjectBundlesFolder; }

// The update folder has to be listed before the manifest is loaded, or only the package's copy
// could be found. A second call would append another bundle policy with its own map of open
// bundles, though the folder would be refused as a duplicate.
void OrvAssetModule::InitModule() {
  m_CacheLoadedAssetFromAssetBundle = true;
  AddOuterSearchPath(OrvAssetConsts::UpdateDataPath(), false);
  m_OrderedLoadAssetPolicies.push_back(std::make_unique<OrvLoadAssetFromAssetBundlePolicy>(*this));
  LoadManifestAtStart(std::string(OrvAssetConsts::OrvAssetBundleMainManifest));
}

// The stored entry has to go first, since LoadManifestAtStart returns at once for a name it
// already holds. If neither place then yields a manifest, none is stored, whereas a forced
// LoadOrvAssetBundleManifest keeps the old one.
void OrvAssetModule::ReloadOrvAssetBundleManifestAtStart() {
  const std::string name(OrvAssetConsts::OrvAssetBundleMainManifest);
  UnloadAssetBundleManifest(name);
  LoadManifestAtStart(name);
}

// Uses two separate try blocks so that a throw from the outer copy still leads on to the package.
// Example: a cut-short manifest in the update folder throws, is logged and sets reported; found
// stays false, so the inner copy is parsed and stored. If the inner lookup finds nothing either,
// reported holds back a second line about the same failure.
void OrvAssetModule::LoadManifestAtStart(const std::string& manifestName) {
  if (m_LoadedManifests.contains(manifestName)) return;
  auto failed = [&](const std::exception& e) {
    orv::LogError(*this, [&] {
      return "LoadOrvAssetBundleManifest failed manifestName[" + manifestName + "] error[" + e.what() + "]";
    });
  };
  std::shared_ptr<OrvAssetBundleManifest> manifest;
  bool found = false;
  bool reported = false;
  try {
    found = TryLoadOrvAssetBundleManifestAtOuterPath(manifestName, manifest);
  } catch (const std::exception& e) {
    failed(e);
    reported = true;
  }
  if (!found) {
    try {
      found = TryLoadOrvAssetBundleManifestAtInnerPath(manifestName, manifest);
    } catch (const std::exception& e) {
      failed(e);
      reported = true;
    }
  }
  if (found)
    m_LoadedManifests.insert_or_assign(manifestName, std::move(manifest));
  else if (!reported && NoManifestExpected())
    // A player run without a package and before any update has nothing to find.
    engine::Log::Debug("LoadOrvAssetBundleManifest manifestName[" + manifestName +
                       "]: none expected, as there is no package and no update folder");
  else if (!reported)
    LogManifestMissing(manifestName);
}

// One existing outer folder, even an empty one, is enough for a missing manifest to be reported at
// full level. A folder whose check fails with an error counts as absent, because the error_code
// overload returns false instead of throwing.
bool OrvAssetModule::NoManifestExpected() {
  if (orv::HasInstalledPackage()) return false;
  for (const std::string& folder : m_OuterSearchPaths) {
    std::error_code ec;
    if (std::filesystem::exists(folder, ec)) return false;
  }
  return true;
}

// Compares after the separators are unified, so "a\b" is refused when "a/b" is listed. List order
// is search order. A path already present keeps its place even when front is set; to raise its
// priority, remove it and add it again.
bool OrvAssetModule::AddSearchPath(std::vector<std::string>& list, std::optional<std::string_view> path, bool front) {
  if (!path) return false;
  std::string normalized = OrvPathHelper::ReplaceSeparator(*path);
  if (std::find(list.begin(), list.end(), normalized) != list.end()) return false;
  if (front)
    list.insert(list.begin(), std::move(normalized));
  else
    list.push_back(std::move(normalized));
  return true;
}

// Normalizes as AddSearchPath does, so either separator matches. It erases one entry, which is
// enough for a list filled through AddSearchPath.
bool OrvAssetModule::RemoveSearchPath(std::vector<std::string>& list, std::optional<std::string_view> path) {
  if (!path) return false;
  const std::string normalized = OrvPathHelper::ReplaceSeparator(*path);
  const auto it = std::find(list.begin(), list.end(), normalized);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool OrvAssetModule::AddOuterSearchPath(std::optional<std::string_view> outerPath, bool front) {
  return AddSearchPath(m_OuterSearchPaths, outerPath, front);
}
bool OrvAssetModule::AddInnerSearchPath(std::optional<std::string_view> innerPath, bool front) {
  return AddSearchPath(m_InnerSearchPaths, innerPath, front);
}
bool OrvAssetModule::RemoveOuterSearchPath(std::optional<std::string_view> outerPath) {
  return RemoveSearchPath(m_OuterSearchPaths, outerPath);
}
bool OrvAssetModule::RemoveInnerSearchPath(std::optional<std::string_view> innerPath) {
  return RemoveSearchPath(m_InnerSearchPaths, innerPath);
}

// Clears the output first, so a false return or a throw leaves it null. A folder without the file
// is passed over, but a file that exists settles the search, whether it parses, throws or cannot
// be read.
bool OrvAssetModule::TryLoadOrvAssetBundleManifestAtOuterPath(std::optional<std::string_view> manifestName,
                                                              std::shared_ptr<OrvAssetBundleManifest>& manifest) {
  manifest.reset();
  if (!manifestName || manifestName->empty()) return false;
  const std::string name(*manifestName);
  for (const std::string& folder : m_OuterSearchPaths) {
    const std::string path = OrvPathHelper::Combines(std::vector<std::string>{folder, name});
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // A manifest over the parser's limit is refused before it is read whole.
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > engine::JsonLimits::kDefaultMaxBytes) {
      // Thrown rather than returned as false, so that LoadOrvAssetBundleManifest does not quietly
      // fall back to the package. A file of exactly the limit is still read.
      throw orv::ManifestParseError("OrvAssetBundleManifest: a file of " + std::to_string(size) +
                                        " bytes, over the limit of " +
                                        std::to_string(engine::JsonLimits::kDefaultMaxBytes),
                                    0);
    }
    std::string error;
    const auto bytes = engine::ReadWholeFile(path, &error);
    if (!bytes) {
      orv::LogError(*this,
                    [&] { return "TryLoadOrvAssetBundleManifestAtOuterPath path[" + path + "] error[" + error + "]"; });
      // Returning here means later outer folders are not asked; the loaders in this class go on to
      // the inner folders.
      return false;
    }
    manifest = std::make_shared<OrvAssetBundleManifest>(OrvAssetBundleManifest::FromJSONBytes(*bytes));
    orv::LogInfo(*this, [&] { return "TryLoadOrvAssetBundleManifestAtOuterPath " + name + " succeed"; });
    return true;
  }
  return false;
}

// An empty file counts as missing and the next folder is asked, whereas the outer search hands an
// empty file to the parser. The output is assigned only after parsing, so it stays null when that
// throws.
bool OrvAssetModule::TryLoadOrvAssetBundleManifestAtInnerPath(std::optional<std::string_view> manifestName,
                                                              std::shared_ptr<OrvAssetBundleManifest>& manifest) {
  manifest.reset();
  if (!manifestName || manifestName->empty()) return false;
  const std::string name(*manifestName);
  for (const std::string& folder : m_InnerSearchPaths) {
    const auto bytes = orv::ReadInnerFile(folder, name);
    if (!bytes || bytes->empty()) continue;
    manifest = std::make_shared<OrvAssetBundleManifest>(OrvAssetBundleManifest::FromJSONBytes(*bytes));
    orv::LogInfo(*this, [&] {
      return "TryLoadOrvAssetBundleManifestAtInnerPath " +
             std::string(engine::RuntimePlatformName(engine::Application::platform())) + " " + name + " succeed";
    });
    return true;
  }
  return false;
}

void OrvAssetModule::LogManifestMissing(std::string_view manifestName) {
  const std::string line = "LoadOrvAssetBundleManifest failed manifestName[" + std::string(manifestName) + "]";
  if (OrvRuntimeSettings::skipVantoCheck)
    orv::LogWarning(*this, [&] { return line; });
  else
    orv::LogError(*this, [&] { return line; });
}

// Both lookups run before the stored entry is touched, so a forced reload that finds nothing or
// throws leaves the previous manifest in use. Replacing an entry does not disturb holders of the
// old one, whose shared_ptr keeps it alive. A parse error in the outer copy goes to the caller
// without the package being tried, the opposite of LoadManifestAtStart.
void OrvAssetModule::LoadOrvAssetBundleManifest(std::string_view manifestName, bool forceReload) {
  if (!forceReload && m_LoadedManifests.contains(manifestName)) return;
  std::shared_ptr<OrvAssetBundleManifest> manifest;
  if (TryLoadOrvAssetBundleManifestAtOuterPath(manifestName, manifest) ||
      TryLoadOrvAssetBundleManifestAtInnerPath(manifestName, manifest)) {
    m_LoadedManifests.insert_or_assign(std::string(manifestName), std::move(manifest));
    return;
  }
  LogManifestMissing(manifestName);
}

// Overwrites the output on a miss too, so the caller gets null and not whatever it passed in.
bool OrvAssetModule::TryGetAssetBundleManifest(std::string_view manifestName,
                                               std::shared_ptr<OrvAssetBundleManifest>& manifest) const {
  const auto it = m_LoadedManifests.find(manifestName);
  manifest = it == m_LoadedManifests.end() ? nullptr : it->second;
  return manifest != nullptr;
}

bool OrvAssetModule::TryGetAssetBundleVersion(std::string_view manifestName,
                                              std::optional<std::string>& abVersion) const {
  std::shared_ptr<OrvAssetBundleManifest> manifest;
  abVersion.reset();
  if (!TryGetAssetBundleManifest(manifestName, manifest)) return false;
  abVersion = manifest->ABVersion();
  return true;
}

// Drops only the module's own reference: a manifest still held elsewhere lives on, and open
// bundles and the policy's cached dependency lists are not touched.
bool OrvAssetModule::UnloadAssetBundleManifest(std::string_view manifestName) {
  const auto it = m_LoadedManifests.find(manifestName);
  if (it == m_LoadedManifests.end()) return false;
  m_LoadedManifests.erase(it);
  return true;
}

// List order is priority: a policy that returns false passes the request on, and null comes back
// once the last one has declined. For the bundle policy, an asset missing from its bundle and a
// bundle that cannot be opened both end as null.
std::shared_ptr<engine::Object> OrvAssetModule::GetAsset(std::string_view resourceName,
                                                         std::optional<std::string_view> assetName,
                                                         const engine::TypeInfo* assetType) {
  orv::LogInfo(*this, [&] {
    return "GetAsset(resourceName[" + std::string(resourceName) + "], assetName[" +
           std::string(assetName.value_or("")) + "], assetType[" + std::string(orv::TypeText(assetType)) + "])";
  });
  std::shared_ptr<engine::Object> asset;
  for (const auto& policy : m_OrderedLoadAssetPolicies)
    if (policy->LoadAsset(resourceName, assetName, assetType, asset)) return asset;
  return nullptr;
}

// The type is a reference, so there is no "any type" case. An asset name given here is what the
// bundle policy looks up, whereas through GetAsset it only affects the script rule.
std::shared_ptr<engine::Object> OrvAssetModule::GetAssetTyped(std::string_view resourceName,
                                                              std::optional<std::string_view> assetName,
                                                              const engine::TypeInfo& assetType) {
  std::shared_ptr<engine::Object> asset;
  for (const auto& policy : m_OrderedLoadAssetPolicies)
    if (policy->LoadAssetTyped(resourceName, assetName, assetType, asset)) return asset;
  return nullptr;
}

// The bundle policy returns true even if nothing could be opened, so policies listed after it are
// not asked.
void OrvAssetModule::LoadBundle(std::string_view assetBundleName) {
  orv::LogInfo(*this, [&] { return "LoadBundle(assetBundleName[" + std::string(assetBundleName) + "])"; });
  for (const auto& policy : m_OrderedLoadAssetPolicies)
    if (policy->LoadBundle(assetBundleName)) return;
}

// The bundle policy declines a bundle it does not have open, which passes the request to the next
// policy.
void OrvAssetModule::UnloadBundle(std::string_view assetBundleName, bool forceUnload, bool unloadAllLoadedObjects) {
  orv::LogInfo(*this, [&] {
    return "UnloadBundle(assetBundleName[" + std::string(assetBundleName) + "], forceUnload[" +
           std::string(orv::BoolText(forceUnload)) + "], unloadAllLoadedObjects[" +
           std::string(orv::BoolText(unloadAllLoadedObjects)) + "])";
  });
  for (const auto& policy : m_OrderedLoadAssetPolicies)
    if (policy->UnloadBundle(assetBundleName, forceUnload, unloadAllLoadedObjects)) return;
}

void OrvAssetModule::LoadBundleByPath(std::optional<std::string_view> resourceName) {
  orv::LogInfo(*this, [&] { return "LoadBundleByPath(resourceName[" + std::string(resourceName.value_or("")) + "])"; });
  for (const auto& policy : m_OrderedLoadAssetPolicies)
    if (policy->LoadBundleByPath(resourceName)) return;
}

void OrvAssetModule::UnloadBundleByPath(std::optional<std::string_view> resourceName, bool forceUnload,
                                        bool unloadAllLoadedObjects) {
  orv::LogInfo(*this, [&] {
    return "UnloadBundleByPath(resourceName[" + std::string(resourceName.value_or("")) + "], forceUnload[" +
           std::string(orv::BoolText(forceUnload)) + "], unloadAllLoadedObjects[" +
           std::string(orv::BoolText(unloadAllLoadedObjects)) + "])";
  });
  for (const auto& policy : m_OrderedLoadAssetPolicies)
    if (policy->UnloadBundleByPath(resourceName, forceUnload, unloadAllLoadedObjects)) return;
}

// There is no early return, because a policy holds its own open bundles and stopping at the first
// would leave the others' open.
void OrvAssetModule::UnloadAllBundles(bool unloadAllLoadedObjects) {
  orv::LogInfo(*this, [&] {
    return "UnloadAllBundles(unloadAllLoadedObjects[" + std::string(orv::BoolText(unloadAllLoadedObjects)) + "])";
  });
  for (const auto& policy : m_OrderedLoadAssetPolicies) policy->UnloadAllBundles(unloadAllLoadedObjects);
}

// Goes further than UnloadAllBundles: the bundle policy also forgets its cached dependency lists,
// so a newly loaded manifest decides what is opened next.
void OrvAssetModule::ReleaseAllPolicies(bool unloadAllLoadedObjects) {
  orv::LogInfo(*this, [&] {
    return "ReleaseAllPolicies(unloadAllLoadedObjects[" + std::string(orv::BoolText(unloadAllLoadedObjects)) + "])";
  });
  for (const auto& policy : m_OrderedLoadAssetPolicies) policy->ReleasePolicy(unloadAllLoadedObjects);
}
