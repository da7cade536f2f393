// The display extras for scripts: the frame-rate overlay.

#include "binding/namespace.h"
#include "display/FrameRateOverlay.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"

namespace exposure {

void RegisterDisplay(const Env& env) {
  binding::Namespace ns(env);
  ns.Enum<FrameRateCorner>("FrameRateCorner")
      .Value("TopLeft", FrameRateCorner::TopLeft)
      .Value("TopRight", FrameRateCorner::TopRight)
      .Value("BottomLeft", FrameRateCorner::BottomLeft)
      .Value("BottomRight", FrameRateCorner::BottomRight);
  // No constructor is bound here; scripts get an overlay by adding the component to a game object.
  auto overlay = ns.Class<FrameRateOverlay>("FrameRateOverlay");
  // The corner and the font size go through their setters when a script assigns them, while
  // framesPerSecond has no setter and can only be read.
  overlay
      .Property("corner", &FrameRateOverlay::corner,
                [](FrameRateOverlay& o, FrameRateCorner corner) { o.SetCorner(corner); })
      .Property("fontSize", &FrameRateOverlay::fontSize, [](FrameRateOverlay& o, int size) { o.SetFontSize(size); })
      .Property("framesPerSecond", &FrameRateOverlay::framesPerSecond);
  // True stores an add function, so AddComponent accepts this class table.
  TagComponentClass(overlay, true);
}

}  // namespace exposure
