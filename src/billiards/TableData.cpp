/*
 * Copies a table's geometry from the configuration and fills the table with balls. GuideBall is
 * empty until InitBalls has run. InitBalls passes each new ball through CreateBallView, so the
 * class-wide pattern mask has to be set before it for the balls to get views.
 */
#include "billiards/TableData.h"

#include <algorithm>

#include "billiards/BallEngineConfig.h"
#include "billiards/render/VisualBall.h"

namespace Billiards {

TableData::TableData()
    : _allBallArr(std::make_shared<LogicalBallList>()),
      _ballArrExceptWhite(std::make_shared<LogicalBallList>()),
      _vertexs(std::make_shared<Number2DList>()),
      _pocketPoints(std::make_shared<Number2DList>()) {
  for (const auto& point : BallEngineConfig::TABLE_POINTS)
    _vertexs->push_back(std::make_shared<Number2D>(point[0], point[1]));
  for (const auto& pocket : BallEngineConfig::POCKET_POS)
    _pocketPoints->push_back(std::make_shared<Number2D>(pocket[0], pocket[1]));
}

void TableData::InitBalls() {
  // New lists instead of cleared ones: whoever still holds the earlier list pointers keeps the
  // earlier balls.
  _allBallArr = std::make_shared<LogicalBallList>();
  _ballArrExceptWhite = std::make_shared<LogicalBallList>();
  for (int i = 0; i < BallEngineConfig::BALL_COUNT; ++i) {
    auto ball = std::make_shared<LogicalBall>(11.0);
    ball->number = static_cast<std::uint32_t>(i);
    // Balls 0 to 14 have their number as type; a ball 15 would share type 14.
    ball->type = std::min(i, 14);
    CreateBallView(ball);
    _allBallArr->push_back(ball);
    if (i != 0) _ballArrExceptWhite->push_back(ball);
  }
  _guideBall = _allBallArr->at(0);
}

void TableData::CreateBallView(const std::shared_ptr<LogicalBall>& ball) {
  if (!BallData_BallMaskTextureClass) return;
  ball->visualBall = std::make_shared<VisualBall>(ball);
  ball->UpdateVisualBall();
}

}  // namespace Billiards
