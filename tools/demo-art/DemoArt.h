#pragma once
// The demo game's images, drawn with integer-exact arithmetic so every build
// makes the same bytes.

#include <memory>
#include <string>
#include <vector>

#include "engine/texture2d.h"

namespace demoart {

// 64 x 64: blue covers a solid ball except a disc round the number, green a
// striped ball's band across the middle except the same disc.
std::shared_ptr<engine::Texture2D> BallMask();
// 22 x 330: fifteen 22 x 22 cells from the top, numbers 1 to 15, blue ink.
std::shared_ptr<engine::Texture2D> BallNumbers();
// 23 x 23 soft white gloss above and left of the centre.
std::shared_ptr<engine::Texture2D> Highlight();
// 23 x 23 soft dark disc, a little below and right of the centre.
std::shared_ptr<engine::Texture2D> Shadow();
// The table at one pixel per table unit (900 x 500, centred on the table's
// origin, y up): cloth inside the cushion outline, cushions, pockets.
std::shared_ptr<engine::Texture2D> Table();

struct NamedImage {
  std::string file;  // "BallMask.png", ...
  std::shared_ptr<engine::Texture2D> image;
};
std::vector<NamedImage> AllImages();

}  // namespace demoart
