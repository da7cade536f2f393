#pragma once
// The table a shot is played on: its cushion points and pocket points, and the
// balls, created by InitBalls. Ball i sits at index i of AllBallArr.

#include <memory>

#include "billiards/BallLists.h"
#include "billiards/LogicalBall.h"

namespace Billiards {

class TableData {
 public:
  // Builds Vertexs and PocketPoints from the configuration; creates no balls.
  TableData();

  // Replaces both ball lists with BALL_COUNT new balls (ball i: number i,
  // type min(i, 14)); GuideBall becomes ball 0. Balls of the previous lists
  // are left as they are. Throws std::out_of_range when BALL_COUNT is 0.
  void InitBalls();

  const std::shared_ptr<LogicalBallList>& AllBallArr() const { return _allBallArr; }
  const std::shared_ptr<LogicalBallList>& BallArrExceptWhite() const { return _ballArrExceptWhite; }
  const std::shared_ptr<LogicalBall>& GuideBall() const { return _guideBall; }
  const std::shared_ptr<Number2DList>& Vertexs() const { return _vertexs; }
  const std::shared_ptr<Number2DList>& PocketPoints() const { return _pocketPoints; }

 private:
  // The one place a ball gets its view. Views belong to the ball renderer,
  // which builds on this library; without it balls stay headless (no view)
  // and simulate the same.
  void CreateBallView(LogicalBall& ball);

  std::shared_ptr<LogicalBallList> _allBallArr;
  std::shared_ptr<LogicalBallList> _ballArrExceptWhite;
  std::shared_ptr<LogicalBall> _guideBall;
  std::shared_ptr<Number2DList> _vertexs;
  std::shared_ptr<Number2DList> _pocketPoints;
};

}  // namespace Billiards
