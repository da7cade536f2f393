/*
 * Tests a point against the stored edges; NaN coordinates count as outside.
 */
#include "billiards/Rectangle.h"

namespace Billiards {

bool Rectangle::ContainsPoint(double px, double py) const { return left < px && px < right && top < py && py < bottom; }

}  // namespace Billiards
