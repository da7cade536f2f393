#pragma once
// Returns the engine to its start state, for tests and for a fresh player:
// every object destroyed without notifications, scenes and their builders
// dropped (one empty scene "Untitled" is active), sequences freed, the clocks
// at zero, the main-thread queue emptied (after the shared worker pool went
// idle), the quit request cleared. The calling thread becomes the main thread.
// Log sinks and the app layout are left alone. Never call it inside a frame.

namespace engine {

void ResetEngine();

}  // namespace engine
