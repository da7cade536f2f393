#pragma once
// Destroying engine objects.
//
// Destroy waits until the end of the current frame (or of the next one, when
// called between frames); DestroyImmediate acts at once. Either way a
// destroyed object stays in memory while anything holds it, and IsNull is
// true for it from then on.

#include <memory>

#include "engine/object.h"

namespace engine {

void Destroy(Object* object);
inline void Destroy(const std::shared_ptr<Object>& object) { Destroy(object.get()); }
void DestroyImmediate(Object* object);
inline void DestroyImmediate(const std::shared_ptr<Object>& object) { DestroyImmediate(object.get()); }

// How many destroys wait for the end of the frame.
std::size_t PendingDestroyCount();

}  // namespace engine
