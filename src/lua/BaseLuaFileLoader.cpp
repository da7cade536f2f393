/*
 * Keeps the ordered list of search folders and passes found files on to the callback; paths are
 * normalised before each comparison, so adding and removing agree on the separators.
 */
#include "lua/BaseLuaFileLoader.h"

#include <algorithm>

#include "base/OrvPathHelper.h"

bool BaseLuaFileLoader::AddSearchPath(std::string_view path, bool front) {
  std::string folder = OrvPathHelper::ReplaceSeparator(path);
  // A folder already listed keeps its place, even when front is set.
  if (std::find(m_SearchPaths.begin(), m_SearchPaths.end(), folder) != m_SearchPaths.end()) return false;
  if (front)
    m_SearchPaths.insert(m_SearchPaths.begin(), std::move(folder));
  else
    m_SearchPaths.push_back(std::move(folder));
  return true;
}

bool BaseLuaFileLoader::RemoveSearchPath(std::string_view path) {
  const std::string folder = OrvPathHelper::ReplaceSeparator(path);
  auto it = std::find(m_SearchPaths.begin(), m_SearchPaths.end(), folder);
  if (it == m_SearchPaths.end()) return false;
  m_SearchPaths.erase(it);
  return true;
}

void BaseLuaFileLoader::OnLuaFileLoaded(const std::string& luaFileName, const std::string& filePath,
                                        LuaFileSourceType type) {
  // Calling an empty std::function would throw, hence the test.
  if (m_OnLuaFileLoadedCallback) m_OnLuaFileLoadedCallback(luaFileName, filePath, type);
}
