// The asset module, its script facade, storage constants and the bundle
// manifest. The manifest's Details map is withheld: scripts query entries
// through the manifest's operations.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/OrvAssetBundleDetails.h"
#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvAssetBundleMgr.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvAssetModule.h"
#include "binding/namespace.h"
#include "engine/shader.h"
#include "engine/text_asset.h"
#include "engine/texture2d.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"

namespace exposure {
namespace {

using Manifest = OrvAssetBundleManifest;
using Details = OrvAssetBundleDetails;
using Text = std::optional<std::string>;

// Keeps the difference between no text and an empty text: nullopt stays nullopt, while "" becomes
// a view of length 0. The view points into the argument, so it is valid only while that Text
// lives. The callers below pass their own by-value parameter, which lasts for the whole call.
std::optional<std::string_view> View(const Text& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Asset kinds a script may ask for by their class table.
template <class T>
void TagObjectClass(const binding::Namespace& ns, const char* name) {
  // Writes the type's full name into the class table under kTypeNameField, so the table itself
  // carries the name of the type it stands for. The type is then registered as well, and both take
  // it from T::StaticType(), so the two cannot disagree.
  ns.Class<T>(name).Constant(std::string(kTypeNameField), std::string(T::StaticType().full_name));
  RegisterObjectType(T::StaticType());
}

// Registers the details of one bundle and the manifest that scripts query. Text properties are
// optional in both directions, so a missing value can be read and also set. The bundle hash
// crosses as its ToString text rather than as an object.
void RegisterManifest(const binding::Namespace& ns) {
  ns.Class<Details>("OrvAssetBundleDetails")
      .Constructor<>()
      .Property(
          "ABHash", [](Details& d) { return d.ABHash(); }, [](Details& d, Text v) { d.SetABHash(std::move(v)); })
      .Property(
          "Dependencies", [](Details& d) { return d.Dependencies(); },
          [](Details& d, std::optional<std::vector<std::string>> v) { d.SetDependencies(std::move(v)); })
      .Method("Equals", [](Details& d, std::shared_ptr<Details> other) { return d.Equals(other.get()); })
      .Method("ToString", &Details::ToString);

  // Builds the getter and setter of one optional text property from two member function pointers.
  // The pointers are captured by value, so the closures stay usable after this function returns.
  // The getter's deduced return type drops the reference, so a script receives a copy and changes
  // the manifest only through the setter.
  auto text = [](const Text& (Manifest::*get)() const, void (Manifest::*set)(Text)) {
    return std::make_pair([get](Manifest& m) { return (m.*get)(); },
                          [set](Manifest& m, Text v) { (m.*set)(std::move(v)); });
  };
  // Each pair is named because Property needs its two halves as separate arguments: pipeline.first
  // calls Pipeline() and pipeline.second calls SetPipeline().
  auto pipeline = text(&Manifest::Pipeline, &Manifest::SetPipeline);
  auto quenda = text(&Manifest::QuendaVersion, &Manifest::SetQuendaVersion);
  auto target = text(&Manifest::BuildTarget, &Manifest::SetBuildTarget);
  auto version = text(&Manifest::ABVersion, &Manifest::SetABVersion);
  auto hash = text(&Manifest::Hash, &Manifest::SetHash);
  // Both JSON functions move the parsed manifest into a shared pointer, the same type that the
  // module's manifest lookups fill in, so scripts handle one kind of object whichever way they got
  // it.
  ns.Class<Manifest>("OrvAssetBundleManifest")
      .Constructor<>()
      .StaticFunction("FromJSON", [](std::string json) { return std::make_shared<Manifest>(Manifest::FromJSON(json)); })
      .StaticFunction(
          "FromJSONBytes",
          [](std::vector<std::uint8_t> bytes) { return std::make_shared<Manifest>(Manifest::FromJSONBytes(bytes)); })
      .Method("ToJSON", &Manifest::ToJSON)
      .Method("GetAllAssetBundles", &Manifest::GetAllAssetBundles)
      .Method("GetAllAssetBundlesWithVariant", &Manifest::GetAllAssetBundlesWithVariant)
      .Method("GetAllDependencies", [](Manifest& m, std::string name) { return m.GetAllDependencies(name); })
      .Method("GetDirectDependencies", [](Manifest& m, std::string name) { return m.GetDirectDependencies(name); })
      .Method("GetAssetBundleHash", [](Manifest& m, std::string name) { return m.GetAssetBundleHash(name).ToString(); })
      .Method("ToString", &Manifest::ToString)
      .Property("Pipeline", pipeline.first, pipeline.second)
      .Property("QuendaVersion", quenda.first, quenda.second)
      .Property("BuildTarget", target.first, target.second)
      .Property("ABVersion", version.first, version.second)
      .Property("Hash", hash.first, hash.second);
}

// Wraps the asset module for scripts. Paths and asset names that may be absent come in as Text and
// go on through View; names declared as std::string are required. The bool arguments are required
// too, as no default is supplied here.
void RegisterModule(const binding::Namespace& ns) {
  using M = OrvAssetModule;
  using ManifestPtr = std::shared_ptr<Manifest>;
  ns.Class<M>("OrvAssetModule")
      .Constructor<>()
      .Method("InitModule", &M::InitModule)
      .Method("AddOuterSearchPath", [](M& m, Text p, bool front) { return m.AddOuterSearchPath(View(p), front); })
      .Method("AddInnerSearchPath", [](M& m, Text p, bool front) { return m.AddInnerSearchPath(View(p), front); })
      .Method("RemoveOuterSearchPath", [](M& m, Text p) { return m.RemoveOuterSearchPath(View(p)); })
      .Method("RemoveInnerSearchPath", [](M& m, Text p) { return m.RemoveInnerSearchPath(View(p)); })
      .Method("TryLoadOrvAssetBundleManifestAtOuterPath",
              [](M& m, Text name, ManifestPtr& manifest) {
                // The manifest parameter is a non-const reference: the module stores its result
                // there, and the return value tells whether it succeeded. The inner path variant,
                // TryGetAssetBundleManifest and TryGetAssetBundleVersion follow the same pattern.
                return m.TryLoadOrvAssetBundleManifestAtOuterPath(View(name), manifest);
              })
      .Method("TryLoadOrvAssetBundleManifestAtInnerPath",
              [](M& m, Text name, ManifestPtr& manifest) {
                return m.TryLoadOrvAssetBundleManifestAtInnerPath(View(name), manifest);
              })
      .Method("LoadOrvAssetBundleManifest",
              [](M& m, std::string name, bool forceReload) { m.LoadOrvAssetBundleManifest(name, forceReload); })
      .Method("TryGetAssetBundleManifest",
              [](M& m, std::string name, ManifestPtr& manifest) { return m.TryGetAssetBundleManifest(name, manifest); })
      .Method("TryGetAssetBundleVersion",
              [](M& m, std::string name, Text& version) { return m.TryGetAssetBundleVersion(name, version); })
      .Method("UnloadAssetBundleManifest", [](M& m, std::string name) { return m.UnloadAssetBundleManifest(name); })
      .Method("GetAsset",
              [](M& m, std::string resourceName, Text assetName, binding::LuaRef type) {
                // The type argument is taken as a raw Lua reference because it may be a class
                // table; ObjectTypeOf turns it into the type the module expects. The facade's
                // GetAsset does the same.
                return m.GetAsset(resourceName, View(assetName), ObjectTypeOf(type));
              })
      .Method("LoadBundle", [](M& m, std::string name) { m.LoadBundle(name); })
      .Method("UnloadBundle", [](M& m, std::string name, bool force, bool all) { m.UnloadBundle(name, force, all); })
      .Method("LoadBundleByPath", [](M& m, Text path) { m.LoadBundleByPath(View(path)); })
      .Method("UnloadBundleByPath",
              [](M& m, Text path, bool force, bool all) { m.UnloadBundleByPath(View(path), force, all); })
      .Method("UnloadAllBundles", &M::UnloadAllBundles)
      .Method("ReleaseAllPolicies", &M::ReleaseAllPolicies)
      .Property("CacheLoadedAssetFromAssetBundle", &M::CacheLoadedAssetFromAssetBundle)
      .Property("OuterSearchPaths", [](M& m) { return m.OuterSearchPaths(); })
      .Property("InnerSearchPaths", [](M& m) { return m.InnerSearchPaths(); })
      .Property("ProjectBundlesFolder", [](M&) { return std::string(OrvAssetConsts::ProjectBundlesFolder); });
}

// Static counterpart of the module: these functions need no instance and forward to
// OrvAssetBundleMgr. The two tables are not identical. GetAssetByPath exists only here, and
// UnloadAllBundles takes a flag here that the module's binding does not spell out.
void RegisterFacade(const binding::Namespace& ns) {
  using Mgr = OrvAssetBundleMgr;
  ns.StaticClass("OrvAssetBundleMgr")
      .Function("GetAsset",
                [](std::string resourceName, Text assetName, binding::LuaRef type) {
                  return Mgr::GetAsset(resourceName, View(assetName), ObjectTypeOf(type));
                })
      .Function("GetAssetByPath",
                [](std::string resourceName, binding::LuaRef type) {
                  // Takes one resource name and no asset name, unlike GetAsset, so the type is the
                  // second argument here and the third there.
                  return Mgr::GetAssetByPath(resourceName, ObjectTypeOf(type));
                })
      .Function("LoadBundle", [](std::string name) { Mgr::LoadBundle(name); })
      .Function("UnloadBundle", [](std::string name, bool force, bool all) { Mgr::UnloadBundle(name, force, all); })
      .Function("LoadBundleByPath", [](Text path) { Mgr::LoadBundleByPath(View(path)); })
      .Function("UnloadBundleByPath",
                [](Text path, bool force, bool all) { Mgr::UnloadBundleByPath(View(path), force, all); })
      .Function("UnloadAllBundles", [](bool all) { Mgr::UnloadAllBundles(all); });

  // The folder and manifest names are copied into the table once, at registration. The three data
  // paths are properties instead, so each read asks OrvAssetConsts again and no path is fixed
  // while the classes are being registered.
  ns.StaticClass("OrvAssetConsts")
      .Constant("OrvProjectMainManifest", std::string(OrvAssetConsts::OrvProjectMainManifest))
      .Constant("OrvAssetBundleMainManifest", std::string(OrvAssetConsts::OrvAssetBundleMainManifest))
      .Constant("OrvBundlesFolderName", std::string(OrvAssetConsts::OrvBundlesFolderName))
      .Constant("UpdateTemporaryFolderName", std::string(OrvAssetConsts::UpdateTemporaryFolderName))
      .Constant("UpdateFolderName", std::string(OrvAssetConsts::UpdateFolderName))
      .Constant("ProjectBundlesFolder", std::string(OrvAssetConsts::ProjectBundlesFolder))
      .Constant("AssetBundleEscapeDot", std::string(OrvAssetConsts::AssetBundleEscapeDot))
      .Property("PersistentDataPath", [] { return OrvAssetConsts::PersistentDataPath(); })
      .Property("UpdateTemporaryDataPath", [] { return OrvAssetConsts::UpdateTemporaryDataPath(); })
      .Property("UpdateDataPath", [] { return OrvAssetConsts::UpdateDataPath(); });
}

}  // namespace

// Fills two tables. The asset kinds go into "Engine", where scripts pick them up to pass as the
// type argument of GetAsset; the manifest, the module and the facade go into the root namespace.
void RegisterAssets(const Env& env) {
  binding::Namespace engineNs(env, "Engine");
  // A further asset kind needs its own line here to get a class table with a type name; its class
  // must offer StaticType().
  TagObjectClass<engine::TextAsset>(engineNs, "TextAsset");
  TagObjectClass<engine::Texture2D>(engineNs, "Texture2D");
  TagObjectClass<engine::Shader>(engineNs, "Shader");
  binding::Namespace ns(env);
  RegisterManifest(ns);
  RegisterModule(ns);
  RegisterFacade(ns);
}

}  // namespace exposure
