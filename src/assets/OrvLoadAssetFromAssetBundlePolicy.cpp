/*
 * Turns resource paths into bundle and asset names, opens the bundles they need and counts the
 * references to them. A request runs from LoadAsset or LoadAssetTyped to LoadResolvedAsset, which
 * opens a closed bundle through LoadBundle; that walks a sorted dependency list and has
 * LoadOneBundle look in the outer folders before the package. m_AssetBundles holds the open
 * bundles, and UnloadBundle walks the same list to give the references back, so loads and unloads
 * have to be paired. Closed wrappers go to a pool shared by the policy objects.
 */
#include "assets/OrvLoadAssetFromAssetBundlePolicy.h"

#include <algorithm>
#include <filesystem>

#include "assets/BundleSearchPlaces.h"
#include "assets/InstalledPackage.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvAssetModule.h"
#include "assets/OrvBundleNaming.h"
#include "assets/OrvLogText.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "engine/log.h"

// Shared, so a wrapper closed by one policy can serve another. It is created on first need without
// a lock, which relies on main-thread use.
std::unique_ptr<OrvAssetBundleWrapperPool> OrvLoadAssetFromAssetBundlePolicy::s_SharedWrapperPool;

namespace {

bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

}  // namespace

OrvLoadAssetFromAssetBundlePolicy::OrvLoadAssetFromAssetBundlePolicy(OrvAssetModule& assetModule)
    : OrvMuggleLoadAssetPolicy(assetModule) {
  if (!s_SharedWrapperPool) s_SharedWrapperPool = std::make_unique<OrvAssetBundleWrapperPool>();
}

OrvAssetBundleWrapperPool& OrvLoadAssetFromAssetBundlePolicy::SharedWrapperPool() {
  if (!s_SharedWrapperPool) s_SharedWrapperPool = std::make_unique<OrvAssetBundleWrapperPool>();
  return *s_SharedWrapperPool;
}

std::string OrvLoadAssetFromAssetBundlePolicy::GetAssetBundleNameByPath(std::string_view resourceName) {
  return orv::BundleNameOfResource(resourceName);
}

std::string OrvLoadAssetFromAssetBundlePolicy::GetAssetNameByPath(std::string_view resourceName) const {
  return OrvPathHelper::Combine(m_AssetModule->ProjectBundlesFolder(), resourceName);
}

// The pointer is borrowed: after an unload the wrapper may sit in the pool or be handed out for a
// different bundle, so do not keep it across one.
const OrvAssetBundleWrapper* OrvLoadAssetFromAssetBundlePolicy::FindOpenBundle(std::string_view assetBundleName) const {
  const auto it = m_AssetBundles.find(assetBundleName);
  return it == m_AssetBundles.end() ? nullptr : it->second.get();
}

// Only opening the bundle takes a reference; later loads from an open bundle add none. The map is
// searched again after LoadBundle because that returns true even when nothing opened. A bundle
// opened here stays open if the asset is not in it. With typed set, assetType is dereferenced and
// must not be null.
bool OrvLoadAssetFromAssetBundlePolicy::LoadResolvedAsset(std::string_view assetName, const std::string& bundleName,
                                                          const engine::TypeInfo* assetType, bool typed,
                                                          std::shared_ptr<engine::Object>& loadedAsset) {
  auto it = m_AssetBundles.find(bundleName);
  if (it == m_AssetBundles.end()) {
    LoadBundle(bundleName);
    it = m_AssetBundles.find(bundleName);
  }
  if (it == m_AssetBundles.end()) return false;
  loadedAsset = typed ? it->second->LoadAssetAs(assetName, *assetType) : it->second->LoadAsset(assetName, assetType);
  return loadedAsset != nullptr;
}

// "Lua/Game/Main.lua" without an asset name becomes "Lua/Game/Main.lua.bytes", looked up as
// "Assets/Bundles/Lua/Game/Main.lua.bytes" in the bundle "lua/game/main-orvdot-lua-orvdot-bytes".
// The suffix is added before both names are derived, so they agree. The ending is matched by case:
// ".LUA" gets no suffix.
bool OrvLoadAssetFromAssetBundlePolicy::LoadAsset(std::string_view resourceName,
                                                  std::optional<std::string_view> assetName,
                                                  const engine::TypeInfo* assetType,
                                                  std::shared_ptr<engine::Object>& loadedAsset) {
  loadedAsset.reset();
  std::string resource(resourceName);
  if ((!assetName || assetName->empty()) && EndsWith(resource, orv::kScriptExtension))
    resource += orv::kScriptAssetSuffix;
  // The given asset name only decides the ".lua" rule; the lookup always uses the path.
  const std::string asset = "Assets/Bundles/" + resource;
  return LoadResolvedAsset(asset, GetAssetBundleNameByPath(resource), assetType, false, loadedAsset);
}

// Here the script suffix is added whether or not an asset name is given, and a given name is
// looked up as it stands. "Ui/Shop.prefab" with the name "Icon" asks for "Icon" in
// "ui/shop-orvdot-prefab".
bool OrvLoadAssetFromAssetBundlePolicy::LoadAssetTyped(std::string_view resourceName,
                                                       std::optional<std::string_view> assetName,
                                                       const engine::TypeInfo& assetType,
                                                       std::shared_ptr<engine::Object>& loadedAsset) {
  loadedAsset.reset();
  std::string resource(resourceName);
  if (EndsWith(resource, orv::kScriptExtension)) resource += orv::kScriptAssetSuffix;
  const std::string asset = !assetName || assetName->empty() ? GetAssetNameByPath(resource) : std::string(*assetName);
  return LoadResolvedAsset(asset, GetAssetBundleNameByPath(resource), &assetType, true, loadedAsset);
}

// Takes one reference on each bundle in the list that opens, including those already open, so two
// loads need two unloads. A dependency that cannot be opened does not stop the rest.
bool OrvLoadAssetFromAssetBundlePolicy::LoadBundle(std::string_view assetBundleName) {
  orv::LogInfo(*this, [&] { return "LoadBundle assetBundleName[" + std::string(assetBundleName) + "]"; });
  const std::vector<std::string> loadList = GetSortedDependencies(assetBundleName);
  std::vector<std::string> retained;
  for (const std::string& name : loadList) {
    if (name.empty()) continue;
    if (LoadOneBundle(name)) retained.push_back(name);
  }
  // Without the bundle itself nobody will unload this list (UnloadBundle needs
  // the bundle open), so the references this call took are given back now.
  if (!m_AssetBundles.contains(assetBundleName))
    for (const std::string& name : retained) UnloadOneBundle(name, false, false);
  return true;
}

// Sorts by ascending count, so a bundle with no dependencies (count 0) comes early and the
// requested bundle last; ties keep the order of first visit. The list is kept until ReleasePolicy,
// so a load and its later unload go through the same names.
const std::vector<std::string>& OrvLoadAssetFromAssetBundlePolicy::GetSortedDependencies(
    std::string_view assetBundleName) {
  if (const auto it = m_CacheSortedAssetBundleDependencies.find(assetBundleName);
      it != m_CacheSortedAssetBundleDependencies.end())
    return it->second;
  CountTable counts;
  orv::StringMap<std::size_t> countIndex;
  std::vector<std::string> parents;
  CollectDependencies(parents, std::string(assetBundleName), counts, countIndex);
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<std::string> list;
  list.reserve(counts.size());
  for (auto& [name, count] : counts) list.push_back(std::move(name));
  return m_CacheSortedAssetBundleDependencies.emplace(std::string(assetBundleName), std::move(list)).first->second;
}

// Walks the dependencies depth first, adding a bundle's dependency count to itself and to its
// ancestors on the current path. Example: A needs B and C, B needs C. Visiting A gives A 2; B adds
// 1 to A and B; C adds 0 both times. The counts are A 3, B 1, C 0, so the load order is C, B, A.
void OrvLoadAssetFromAssetBundlePolicy::CollectDependencies(std::vector<std::string>& parents,
                                                            const std::string& assetBundleName, CountTable& counts,
                                                            orv::StringMap<std::size_t>& countIndex) {
  parents.push_back(assetBundleName);
  const std::vector<std::string> dependencies = GetAssetBundleAllDependencies(assetBundleName);
  for (const std::string& parent : parents) {
    // The index offered is the position the new entry is about to take in counts, so the two must
    // grow together.
    auto [it, inserted] = countIndex.try_emplace(parent, counts.size());
    if (inserted) counts.emplace_back(parent, 0);
    counts[it->second].second += static_cast<std::int64_t>(dependencies.size());
  }
  for (const std::string& dependency : dependencies) {
    // A dependency already on the path would recurse without end. It is logged and skipped, and
    // the other dependencies are still visited: with A and B needing each other, the list is B, A.
    if (std::find(parents.begin(), parents.end(), dependency) != parents.end()) {
      orv::LogError(*this, [&] {
        return "CollectDependencies AssetBundle循环依赖 assetBundleName[" + assetBundleName + "] dependency[" +
               dependency + "]";
      });
      continue;
    }
    CollectDependencies(parents, dependency, counts, countIndex);
  }
  parents.pop_back();
}

// Without the manifest the result is empty, so the requested bundle is loaded on its own.
std::vector<std::string> OrvLoadAssetFromAssetBundlePolicy::GetAssetBundleAllDependencies(
    std::string_view assetBundleName) {
  std::shared_ptr<OrvAssetBundleManifest> manifest;
  if (!m_AssetModule->TryGetAssetBundleManifest(OrvAssetConsts::OrvAssetBundleMainManifest, manifest)) {
    orv::LogError(*this, [&] {
      return "GetAssetBundleAllDependencies can't get " + std::string(OrvAssetConsts::OrvAssetBundleMainManifest);
    });
    return {};
  }
  return manifest->GetAllDependencies(assetBundleName);
}

// An open bundle only gains a reference. A new one is retained right after InitWrapper, which
// gives it the reference that a later UnloadOneBundle takes back.
bool OrvLoadAssetFromAssetBundlePolicy::LoadOneBundle(const std::string& assetBundleName) {
  orv::LogInfo(*this, [&] { return "LoadOneBundle(assetBundleName[" + assetBundleName + "])"; });
  if (const auto it = m_AssetBundles.find(assetBundleName); it != m_AssetBundles.end()) {
    it->second->Retain();
    return true;
  }
  auto bundle = TryLoadOneBundleAtOuterPath(assetBundleName);
  if (!bundle) bundle = TryLoadOneBundleAtInnerPath(assetBundleName);
  if (!bundle) {
    orv::LogWarning(*this, [&] { return "LoadOneBundle Can't load AssetBundle[" + assetBundleName + "]"; });
    return false;
  }
  auto wrapper = SharedWrapperPool().Get();
  wrapper->InitWrapper(assetBundleName, std::move(bundle), m_AssetModule->CacheLoadedAssetFromAssetBundle());
  wrapper->Retain();
  m_AssetBundles.emplace(assetBundleName, std::move(wrapper));
  return true;
}

std::optional<std::string> OrvLoadAssetFromAssetBundlePolicy::SearchOuterBundlePath(
    std::string_view assetBundleName) const {
  if (assetBundleName.empty()) return std::nullopt;
  for (const std::string& folder : m_AssetModule->OuterSearchPaths()) {
    std::string path = OrvPathHelper::Combine(folder, assetBundleName);
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

// A file that exists but does not open as a bundle ends the outer search; null then sends
// LoadOneBundle to the package's copy.
std::shared_ptr<engine::AssetBundle> OrvLoadAssetFromAssetBundlePolicy::TryLoadOneBundleAtOuterPath(
    std::string_view assetBundleName) {
  const std::string name(assetBundleName);
  const auto path = SearchOuterBundlePath(assetBundleName);
  if (!path) {
    orv::LogWarning(*this, [&] {
      return "TryLoadOneBundleAtOuterPath: Can't find AssetBundle[" + name + "] at outerBundleSearchPath";
    });
    return nullptr;
  }
  auto bundle = engine::AssetBundle::LoadFromFile(*path);
  if (!bundle) {
    orv::LogError(*this, [&] {
      return "TryLoadOneBundleAtOuterPath: Can't load AssetBundle[" + name + "] at outerBundlePath[" + *path + "]";
    });
    return nullptr;
  }
  orv::LogInfo(*this, [&] {
    return "TryLoadOneBundleAtOuterPath: Load AssetBundle[" + name + "] at outerBundlePath[" + *path + "]";
  });
  // The search returns only the path, so the folder is found again by rebuilding the path for each
  // one, to describe it in the log.
  for (const std::string& folder : m_AssetModule->OuterSearchPaths())
    if (OrvPathHelper::Combine(folder, name) == *path) {
      engine::Log::Info("LoadOneBundle AssetBundle[" + name + "] from " + orv::DescribeOuterFolder(folder));
      break;
    }
  return bundle;
}

// There is no existence check as in the outer search: opening the bundle is itself the test, and a
// failure moves on to the next folder.
std::shared_ptr<engine::AssetBundle> OrvLoadAssetFromAssetBundlePolicy::TryLoadOneBundleAtInnerPath(
    std::string_view assetBundleName) {
  const std::string name(assetBundleName);
  for (const std::string& folder : m_AssetModule->InnerSearchPaths()) {
    const std::string path = orv::InnerBundlePath(folder, assetBundleName);
    if (auto bundle = engine::AssetBundle::LoadFromFile(path)) {
      orv::LogWarning(*this, [&] {
        return "TryLoadOneBundleAtInnerPath: Load AssetBundle[" + name + "] at innerBundlePath[" + path + "]";
      });
      engine::Log::Info("LoadOneBundle AssetBundle[" + name + "] from " + orv::DescribeInnerFolder(folder));
      return bundle;
    }
    orv::LogInfo(*this, [&] {
      return "TryLoadOneBundleAtInnerPath: Can't load AssetBundle[" + name + "] at bundlePath[" + path + "]";
    });
  }
  return nullptr;
}

// The script suffix is not added here. To reach the bundle LoadAsset uses for a script, pass the
// path with ".bytes" already on it.
bool OrvLoadAssetFromAssetBundlePolicy::LoadBundleByPath(std::optional<std::string_view> resourceName) {
  orv::LogInfo(*this, [&] { return "LoadBundle(resourceName[" + std::string(resourceName.value_or("")) + "])"; });
  if (!resourceName || resourceName->empty()) return false;
  return LoadBundle(GetAssetBundleNameByPath(*resourceName));
}

// Mirrors LoadBundle by releasing each listed name once; names that are not open are passed over.
// forceUnload goes to the dependencies as well, including those other bundles share.
bool OrvLoadAssetFromAssetBundlePolicy::UnloadBundle(std::string_view assetBundleName, bool forceUnload,
                                                     bool unloadAllLoadedObjects) {
  if (!m_AssetBundles.contains(assetBundleName)) return false;
  const std::vector<std::string> loadList = GetSortedDependencies(assetBundleName);
  for (const std::string& name : loadList) UnloadOneBundle(name, forceUnload, unloadAllLoadedObjects);
  return true;
}

void OrvLoadAssetFromAssetBundlePolicy::UnloadOneBundle(std::string_view assetBundleName, bool forceUnload,
                                                        bool unloadAllLoadedObjects) {
  const auto it = m_AssetBundles.find(assetBundleName);
  if (it == m_AssetBundles.end()) return;
  it->second->Release(forceUnload, unloadAllLoadedObjects);
  if (!it->second->IsReleased()) return;
  // Moved out before the erase, which would otherwise destroy the wrapper instead of letting the
  // pool keep it.
  auto wrapper = std::move(it->second);
  m_AssetBundles.erase(it);
  SharedWrapperPool().Return(std::move(wrapper));
}

bool OrvLoadAssetFromAssetBundlePolicy::UnloadBundleByPath(std::optional<std::string_view> resourceName,
                                                           bool forceUnload, bool unloadAllLoadedObjects) {
  if (!resourceName || resourceName->empty()) return false;
  return UnloadBundle(GetAssetBundleNameByPath(*resourceName), forceUnload, unloadAllLoadedObjects);
}

// Closes bundles whatever their reference counts. Wrappers are released before they are returned,
// since the pool hands them out as they are. The moved-from entries stay in the map until the
// final clear, so the loop's iterators remain valid.
void OrvLoadAssetFromAssetBundlePolicy::UnloadAllBundles(bool unloadAllLoadedObjects) {
  for (auto& [name, wrapper] : m_AssetBundles) {
    if (wrapper->IsReleased()) continue;
    wrapper->FullRelease(unloadAllLoadedObjects);
    SharedWrapperPool().Return(std::move(wrapper));
  }
  m_AssetBundles.clear();
}

// Clearing the cached lists makes the next load ask the current manifest again. The bundles go
// first, so no open bundle is left whose references were taken through an old list.
void OrvLoadAssetFromAssetBundlePolicy::ReleasePolicy(bool unloadAllLoadedObjects) {
  UnloadAllBundles(unloadAllLoadedObjects);
  m_CacheSortedAssetBundleDependencies.clear();
}
