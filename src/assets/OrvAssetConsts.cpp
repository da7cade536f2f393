/*
 * Builds the persistent, temporary update and update paths once from the running app's values and
 * hands out references to that one stored set.
 */
#include "assets/OrvAssetConsts.h"

#include "base/OrvPathHelper.h"
#include "engine/application.h"

namespace {

struct Paths {
  std::string persistent;
  std::string update_temporary;
  std::string update;
};

Paths Compute() {
  const std::string& persistent = engine::Application::persistentDataPath();
  const std::string& product = engine::Application::productName();
  return {persistent,
          OrvPathHelper::Combines(
              std::vector<std::string>{persistent, product, std::string(OrvAssetConsts::UpdateTemporaryFolderName)}),
          OrvPathHelper::Combines(
              std::vector<std::string>{persistent, product, std::string(OrvAssetConsts::UpdateFolderName)})};
}

Paths& paths() {
  static Paths p = Compute();
  return p;
}

}  // namespace

const std::string& OrvAssetConsts::PersistentDataPath() { return paths().persistent; }
const std::string& OrvAssetConsts::UpdateTemporaryDataPath() { return paths().update_temporary; }
const std::string& OrvAssetConsts::UpdateDataPath() { return paths().update; }
// Assigns into the same stored strings, so a reference taken earlier stays valid and reads the new
// path; a copy, such as a search path already listed, keeps the old one.
void OrvAssetConsts::RefreshPaths() { paths() = Compute(); }
