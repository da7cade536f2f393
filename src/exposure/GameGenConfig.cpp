/*
 * Holds the tables that say which native types scripts can reach, and runs them against a Lua
 * environment. An entry joins a label, a registration function and the names of the types it
 * brings; the entries form three lists, which ClassLists puts in running order. SetUpEnvironment
 * just registers everything, while Listing registers the same entries in the same order and
 * records which types each one made. Order matters throughout, because some entries extend or
 * derive from types of earlier ones.
 */
#include "exposure/GameGenConfig.h"

#include <algorithm>

#include "exposure/Exposure.h"

// The list is a function-local static: built on the first call, then kept for the life of the
// program. Callers may therefore hold pointers to it and to its entries, as ClassLists and Listing
// do. "ball rendering" has to stay after "billiards simulation", whose types it adds members to.
const std::vector<ExposedTypes>& GameGenConfig::CustomLuaCallMarnoc() {
  static const std::vector<ExposedTypes> list = {
      {"billiards simulation",
       &exposure::RegisterBilliards,
       {"Billiards.Number2D", "Billiards.Number3D", "Billiards.Matrix3D", "Billiards.Common", "Billiards.Rectangle",
        "Billiards.BallEngineConfig", "Billiards.TableData", "Billiards.LogicalBall", "Billiards.Collision",
        "Billiards.CollisionData", "Billiards.CollisionEngine", "Billiards.BilliardsTool"}},
      {"game shell",
       &exposure::RegisterShell,
       {"OrvGame", "StartGame", "OrvRuntimeSettings", "OrvCrashLoopGuard", "RebootHelper", "QuendaObjectExtensions"}},
      {"script host",
       &exposure::RegisterLuaHost,
       {"LuaEnv", "LuaModule", "LuaBehaviour", "LuaLooper", "LuaCoroutineRunner", "ScrollCellIndexEvent",
        "ScrollCellIndexLuaEvent", "ScrollCellIndexCallback", "RecyclingListView"}},
      {"animation events", &exposure::RegisterAnimaEvents, {"AnimaEvents"}},
      {"hashes and ciphers", &exposure::RegisterCrypto, {"OrvTool", "OrvHashHelper", "RSACHelp"}},
      {"folder journal",
       &exposure::RegisterJournal,
       {"OrvIOOperations", "OrvIOEntry", "OrvIOEntryDictionary", "OrvIORecord", "OrvFileHelper"}},
      {"native platform calls",
       &exposure::RegisterPlatform,
       {"CallAndroid", "CallAndroid.JavaClass", "CallAndroid.JavaValue", "CalliOS"}},
      {"cloud messaging",
       &exposure::RegisterCloudMessaging,
       {"LuaCloudMessagingBehaviour", "CloudMessagingSolutionState"}},
      {"assets",
       &exposure::RegisterAssets,
       {"OrvAssetBundleDetails", "OrvAssetBundleManifest", "OrvAssetModule", "OrvAssetBundleMgr", "OrvAssetConsts"}},
      // Adds the painter's members to TableData, LogicalBall and BilliardsTool.
      {"ball rendering",
       &exposure::RegisterBilliardsRendering,
       {"Billiards.BallColors", "Billiards.BallData", "Billiards.VisualBall"}},
      {"cue angle view", &exposure::RegisterCueAngleView, {"Billiards.CueAngleView"}},
      {"display extras", &exposure::RegisterDisplay, {"FrameRateCorner", "FrameRateOverlay"}},
      {"file download", &exposure::RegisterDownloader, {"OrvFileDownloadStatus", "OrvFileDownloader"}},
      {"update flow",
       &exposure::RegisterAssetDownload,
       {"OrvAssetDownloadStatus", "OrvAssetDownloader", "OrvAssetDownloaderManager"}},
      // Also registers the ball shader "Orv/Ball" with the engine.
      {"shader render proxy", &exposure::RegisterRenderProxy, {"Billiards.BilliardsRenderProxy"}},
  };
  return list;
}

// These types come from the first list to be registered, so their registration cannot count on any
// engine or game class being there.
const std::vector<ExposedTypes>& GameGenConfig::SystemLuaCallMarnocList() {
  static const std::vector<ExposedTypes> list = {
      {"lists and callbacks", &exposure::RegisterSystemCollections, {"System.List", "List", "Function"}},
      {"files and folders",
       &exposure::RegisterSystemIO,
       {"System.IO.FileAttributes", "System.IO.FileMode", "System.IO.FileAccess", "System.IO.FileOptions",
        "System.IO.SearchOption", "System.IO.File", "System.IO.Path", "System.IO.Directory", "System.IO.FileSystemInfo",
        "System.IO.FileInfo", "System.IO.DirectoryInfo"}},
      {"dates and times",
       &exposure::RegisterSystemDateTime,
       {"System.DateTimeKind", "System.DayOfWeek", "System.DateTime"}},
  };
  return list;
}

// Several entries depend on earlier ones. Engine core makes Transform and Camera, which maths and
// input extend, and materials makes Renderer, which SpriteRenderer in the rendering entry needs as
// its base. Input also adds to SpriteRenderer and so follows rendering. Moving an entry means
// checking these ties.
const std::vector<ExposedTypes>& GameGenConfig::LuaCallMarnocListQuenda() {
  static const std::vector<ExposedTypes> list = {
      {"engine core",
       &exposure::RegisterEngineCore,
       {"Engine.Vector2", "Engine.Vector3", "Engine.Object", "Engine.GameObject", "Engine.Component",
        "Engine.Behaviour", "Engine.Coroutine", "Engine.Transform", "Engine.Camera", "Engine.TextAsset",
        "Engine.Application", "Engine.Time", "Engine.Screen", "Engine.SleepTimeout", "Engine.Debug"}},
      {"engine maths",
       &exposure::RegisterEngineMath,
       {"Engine.Vector4", "Engine.Quaternion", "Engine.Color", "Engine.Bounds", "Engine.Mathf"}},
      {"engine services",
       &exposure::RegisterEngineServices,
       {"Engine.SystemInfo", "Engine.SystemLanguage", "Engine.RuntimePlatform", "Engine.PlayerPrefs",
        "Engine.Resources"}},
      {"engine scenes",
       &exposure::RegisterEngineScenes,
       {"Engine.Event", "Engine.BoolEvent", "Engine.IntEvent", "Engine.FloatEvent", "Engine.StringEvent",
        "Engine.LoadSceneMode", "Engine.Scene", "Engine.AsyncOperation", "Engine.SceneEvent", "Engine.SceneLoadedEvent",
        "Engine.ActiveSceneChangedEvent", "Engine.SceneManager"}},
      {"engine animation", &exposure::RegisterEngineAnimation, {"Engine.AnimatorStateInfo", "Engine.Animator"}},
      // Renderer before SpriteRenderer: a derived engine class finds its base when it registers.
      {"engine materials", &exposure::RegisterEngineMaterials, {"Engine.Material", "Engine.Renderer", "Engine.Shader"}},
      {"engine rendering",
       &exposure::RegisterEngineRendering,
       {"Engine.Color32", "Engine.Rect", "Engine.Texture2D", "Engine.Sprite", "Engine.SpriteRenderer"}},
      // Adds the screen conversions to Camera and the bounds to SpriteRenderer.
      {"engine input", &exposure::RegisterEngineInput, {"Engine.Input", "Engine.EventSystem"}},
      {"engine UI",
       &exposure::RegisterEngineUI,
       {"Engine.Canvas", "Engine.RectTransform", "Engine.Graphic", "Engine.Image", "Engine.TextAnchor", "Engine.Text",
        "Engine.ButtonClickedEvent", "Engine.Button", "Engine.SliderEvent", "Engine.Slider"}},
      {"engine web access",
       &exposure::RegisterEngineWeb,
       {"Engine.WebRequestResult", "Engine.DownloadHandler", "Engine.DownloadHandlerBuffer",
        "Engine.DownloadHandlerFile", "Engine.WebRequest"}},
  };
  return list;
}

// The callback signatures that native code calls in Lua. The sorting is by character: a closing
// bracket comes before a comma, so "function(Scene)" precedes "function(Scene, Scene)", and
// capitals precede small letters. The two-argument scene shapes match the events registered in
// RegisterSceneManager, with the load mode listed as an integer.
const std::vector<std::string>& GameGenConfig::MarnocCallLua() {
  // As `orv-player api` writes them, sorted. A step sequence takes any
  // function (Behaviour.StartCoroutine), which is not a shape of its own.
  static const std::vector<std::string> list = {
      "function()",
      "function(RecyclingListView, GameObject, integer)",
      "function(Scene)",
      "function(Scene, Scene)",
      "function(Scene, integer)",
      "function(boolean)",
      "function(integer)",
      "function(number)",
      "function(string)",
  };
  return list;
}

// Entries are full dotted names ending in the member, so a member found on two classes, such as
// networkView, needs one entry for each.
const std::vector<std::string>& GameGenConfig::BlackList() {
  // Members of classes scripts reach that exist only in the editor or on
  // other platforms; a registration that binds one fails the exposure tests.
  static const std::vector<std::string> list = {
      "Engine.Behaviour.runInEditMode",
      "Engine.GameObject.networkView",
      "Engine.Component.networkView",
      "Engine.Texture2D.alphaIsTransparency",
      "Engine.Texture2D.imageContentsHash",
      "Engine.Application.ExternalEval",
      "System.IO.File.GetAccessControl",
      "System.IO.File.SetAccessControl",
      "System.IO.Directory.GetAccessControl",
      "System.IO.Directory.SetAccessControl",
      "System.IO.FileInfo.GetAccessControl",
      "System.IO.FileInfo.SetAccessControl",
      "System.IO.DirectoryInfo.GetAccessControl",
      "System.IO.DirectoryInfo.SetAccessControl",
  };
  return list;
}

// Calling the three list functions here builds their statics, and the pointers kept in each
// ClassList stay good because those vectors are never destroyed before the program ends. Both
// SetUpEnvironment and Listing walk this order, so a change here affects them alike.
const std::vector<GameGenConfig::ClassList>& GameGenConfig::ClassLists() {
  // The system's classes derive from engine classes: those first.
  static const std::vector<ClassList> lists = {
      {"SystemLuaCallMarnocList", "standard-library classes", &SystemLuaCallMarnocList()},
      {"LuaCallMarnocListQuenda", "engine classes", &LuaCallMarnocListQuenda()},
      {"CustomLuaCallMarnoc", "own classes", &CustomLuaCallMarnoc()},
  };
  return lists;
}

// Runs each entry once. Nothing is caught here, so if a registration throws, the later entries are
// not run and the environment keeps what was registered up to then.
void GameGenConfig::SetUpEnvironment(const std::shared_ptr<binding::LuaEnv>& env) {
  for (const ClassList& list : ClassLists())
    for (const ExposedTypes& types : *list.entries) types.Register(env);
}

// Registers everything itself, so it expects an environment that has not been through
// SetUpEnvironment. Types already present would show up after the first entry has run and all be
// credited to it.
std::vector<GameGenConfig::ListedEntry> GameGenConfig::Listing(const std::shared_ptr<binding::LuaEnv>& env) {
  std::vector<ListedEntry> listing;
  // Names credited so far, across all lists. A type belongs to the first entry after which it
  // appears, so the maths entry, which adds to Transform, does not claim it from engine core.
  std::vector<std::string> seen;
  // Registered one entry at a time, so each type is listed under the entry
  // that made it; the members are read once everything is registered.
  std::vector<std::vector<std::string>> made;
  for (const ClassList& list : ClassLists()) {
    for (const ExposedTypes& entry : *list.entries) {
      entry.Register(env);
      std::vector<std::string> names;
      // The whole interface is described again after each entry, and whatever is not yet in seen
      // must be new from that entry.
      for (const binding::ApiType& type : binding::DescribeApi(*env)) {
        if (std::find(seen.begin(), seen.end(), type.name) != seen.end()) continue;
        seen.push_back(type.name);
        names.push_back(type.name);
      }
      // The two pointers refer to elements of the static lists and so outlive this call. The types
      // stay empty until the last loop.
      listing.push_back({&list, &entry, {}});
      // Pushed together with the listing entry, for an entry without new types too, so made[i]
      // always belongs to listing[i].
      made.push_back(std::move(names));
    }
  }
  // A fresh description taken after the last entry. One taken earlier would lack members added
  // later, such as Transform's rotation or the screen conversions on Camera.
  const std::vector<binding::ApiType> api = binding::DescribeApi(*env);
  // Matches by name and copies the complete description, keeping the order in which the names were
  // found. An entry that made no new type keeps an empty list.
  for (std::size_t i = 0; i < listing.size(); ++i)
    for (const std::string& name : made[i])
      for (const binding::ApiType& type : api)
        if (type.name == name) listing[i].types.push_back(type);
  return listing;
}
