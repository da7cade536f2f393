/*
 * Finds the root objects that outlive scene changes and hands them back to a scene. The first
 * method collects the roots of all loaded scenes, then the roots reached from all transforms, and
 * returns the difference; the second takes such a list and hangs its objects under a new holder.
 */
#include "shell/RebootHelper.h"

#include <algorithm>

#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/transform.h"

namespace {

bool Contains(const RebootHelper::GameObjectList& list, const engine::GameObject* object) {
  return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; });
}

}  // namespace

RebootHelper::GameObjectList RebootHelper::RetriveDontDestroyOnLoadObjects(
    const std::optional<std::vector<std::string>>& whiteList) {
  GameObjectList sceneRoots;
  for (const auto& scene : engine::SceneManager::GetLoadedScenes())
    for (auto& root : scene->GetRootGameObjects()) sceneRoots.push_back(std::move(root));

  GameObjectList candidates;
  // A root is met once for itself and once for each descendant: a root with two children turns up
  // three times and is listed once.
  for (const auto& transform : engine::SceneManager::AllTransforms()) {
    if (engine::IsNull(transform)) continue;
    auto root = transform->root();
    if (engine::IsNull(root)) continue;
    auto object = root->gameObject();
    if (engine::IsNull(object) || object->hideFlags() != 0) continue;
    if (!Contains(candidates, object.get())) candidates.push_back(std::move(object));
  }

  GameObjectList result;
  for (auto& candidate : candidates) {
    if (Contains(sceneRoots, candidate.get())) continue;
    // Without a white list no name is spared.
    if (whiteList && std::find(whiteList->begin(), whiteList->end(), candidate->GetName()) != whiteList->end())
      continue;
    result.push_back(std::move(candidate));
  }
  return result;
}

void RebootHelper::UndoDontDestoryOnLoadObjectsMark(const std::optional<GameObjectList>& objects) {
  if (!objects) return;
  // An empty list still creates the holder; only a missing list returns early.
  auto holder = engine::GameObject::Create("UndoDontDestoryOnLoad");
  for (const auto& object : *objects) {
    if (engine::IsNull(object)) continue;
    object->transform()->SetParent(holder->transform(), true);
  }
}
