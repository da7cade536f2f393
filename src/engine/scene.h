#pragma once
// A loaded scene: a name and its root objects in the order they became roots.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene : public std::enable_shared_from_this<Scene> {
 public:
  Scene(std::string name, int handle, int build_index);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  // Position in the registered scene list; -1 for scenes made at run time.
  int buildIndex() const { return build_index_; }
  // False once the scene has been unloaded.
  bool isLoaded() const { return loaded_; }

  std::vector<std::shared_ptr<GameObject>> GetRootGameObjects() const;
  std::size_t rootCount() const { return roots_.size(); }

 private:
  friend class SceneManager;
  friend class GameObject;
  friend class Transform;
  friend struct SceneAccess;

  std::string name_;
  int handle_;
  int build_index_;
  bool loaded_ = true;
  std::vector<GameObject*> roots_;  // each is alive while listed
};

}  // namespace engine
