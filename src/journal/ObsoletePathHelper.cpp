/*
 * Builds the paths by joining text onto what engine::Application reports at each call; nothing is
 * cached, and no folder is checked or created.
 */
#include "journal/ObsoletePathHelper.h"

#include "engine/application.h"

std::string ObsoletePathHelper::AppPersistentDataPath() { return engine::Application::persistentDataPath() + "/"; }

std::string ObsoletePathHelper::AppTemporaryResPath() {
  return AppPersistentDataPath() + "UpdatesTemporary/" + engine::Application::productName() + "/";
}

std::string ObsoletePathHelper::AppHotfixResPath() {
  return AppPersistentDataPath() + "Updates/" + engine::Application::productName() + "/";
}

// Returned as the engine gives it, with no "/" added.
std::string ObsoletePathHelper::AppResPath() { return engine::Application::streamingAssetsPath(); }
std::string ObsoletePathHelper::AppResPath4Web() { return engine::Application::streamingAssetsPath(); }
