#pragma once
// The list types the table hands to the collision engine. They are shared
// objects: an engine initialised with a list keeps working on that very list.

#include <memory>
#include <vector>

namespace Billiards {

class LogicalBall;
class Number2D;

using LogicalBallList = std::vector<std::shared_ptr<LogicalBall>>;
using Number2DList = std::vector<std::shared_ptr<Number2D>>;

}  // namespace Billiards
