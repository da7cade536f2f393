#include "exposure/GameGenConfig.h"

#include "exposure/Exposure.h"

const std::vector<ExposedTypes>& GameGenConfig::CustomLuaCallMarnoc() {
  static const std::vector<ExposedTypes> list = {
      {"billiards: Collision, CollisionData, CollisionEngine, BallEngineConfig, Common, Matrix3D, Number2D, "
       "Number3D, Rectangle, LogicalBall, TableData, BilliardsTool",
       &exposure::RegisterBilliards},
      {"shell: OrvGame, StartGame, OrvRuntimeSettings, RebootHelper, QuendaObjectExtensions", &exposure::RegisterShell},
      {"script host: LuaModule, LuaBehaviour, LuaLooper, LuaCoroutineRunner, scroll cell events",
       &exposure::RegisterLuaHost},
      {"hashes and ciphers: OrvTool, OrvHashHelper, RSACHelp", &exposure::RegisterCrypto},
      {"folder journal: OrvFileHelper, OrvIORecord, OrvIOEntry, OrvIOOperations", &exposure::RegisterJournal},
      {"native platform calls: CallAndroid, CalliOS", &exposure::RegisterPlatform},
      {"assets: OrvAssetBundleMgr, OrvAssetConsts, OrvAssetModule, OrvAssetBundleManifest, OrvAssetBundleDetails",
       &exposure::RegisterAssets},
      {"ball rendering: VisualBall, BallData, BilliardsTool (painter), TableData (view settings)",
       &exposure::RegisterBilliardsRendering},
      {"file download: OrvFileDownloader, OrvFileDownloadStatus", &exposure::RegisterDownloader},
      {"update flow: OrvAssetDownloaderManager, OrvAssetDownloader, OrvAssetDownloadStatus",
       &exposure::RegisterAssetDownload},
  };
  return list;
}

const std::vector<ExposedTypes>& GameGenConfig::SystemLuaCallMarnocList() {
  // Strings, byte arrays and lists cross as Lua strings and list objects; the
  // file system is reached through the system's own helpers.
  static const std::vector<ExposedTypes> list;
  return list;
}

const std::vector<ExposedTypes>& GameGenConfig::LuaCallMarnocListQuenda() {
  static const std::vector<ExposedTypes> list = {
      {"Engine: objects, scenes, behaviours, time, application, log", &exposure::RegisterEngineCore},
      {"Engine: textures, sprites, sprite renderers", &exposure::RegisterEngineRendering},
      {"Engine: web request, download handlers (memory, file)", &exposure::RegisterEngineWeb},
  };
  return list;
}

const std::vector<std::string>& GameGenConfig::MarnocCallLua() {
  static const std::vector<std::string> list = {
      "void()",
      "void(int)",
      "void(bool)",
      "void(float)",
      "void(double)",
      "void(string)",
      "void(GameObject)",
      "void(Vector2)",
      "double(double, double)",
      "enumerator (step sequence)",
      "void(OrvAssetDownloadStatus)",
      "void(RecyclingListView, GameObject, int)",
  };
  return list;
}

const std::vector<std::string>& GameGenConfig::BlackList() {
  // Editor-only and other-platform members are simply not bound.
  static const std::vector<std::string> list;
  return list;
}

void GameGenConfig::SetUpEnvironment(const std::shared_ptr<binding::LuaEnv>& env) {
  // Engine classes first: the system's classes derive from them.
  for (const auto& types : LuaCallMarnocListQuenda()) types.Register(env);
  for (const auto& types : SystemLuaCallMarnocList()) types.Register(env);
  for (const auto& types : CustomLuaCallMarnoc()) types.Register(env);
}
