// The cue angle view for scripts (table "Billiards"): the scenes that carry
// it are built by the game's scripts, which add it to the disc and set its marker.

#include "billiards/render/CueAngleView.h"
#include "binding/namespace.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"

namespace exposure {

void RegisterCueAngleView(const Env& env) {
  using Billiards::CueAngleView;
  auto view = binding::Namespace(env, "Billiards").Class<CueAngleView>("CueAngleView");
  view.Field("Cross", &CueAngleView::Cross)
      .Property("_radius", [](CueAngleView& v) { return v._radius; })
      .Property("_radiusX2", [](CueAngleView& v) { return v._radiusX2; });
  TagComponentClass(view, true);
}

}  // namespace exposure
