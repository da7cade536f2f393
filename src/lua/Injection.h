#pragma once
#include <memory>
#include <string>

#include "engine/object.h"

// One value handed to a script instance, set up with the scene: stored under
// `name` in the table given to the script's "new".
struct Injection {
  std::string name;
  std::shared_ptr<engine::Object> value;
};
