/*
 * Defines the table values that need storage; 792.7 is twice 396.35 and 394.85 twice 197.425,
 * which centres TABLE_RECT on the origin.
 */
#include "billiards/BallEngineConfig.h"

namespace Billiards {

int BallEngineConfig::BALL_COUNT = 16;
const std::shared_ptr<Rectangle> BallEngineConfig::TABLE_RECT =
    std::make_shared<Rectangle>(-396.35, -197.425, 792.7, 394.85);
const std::shared_ptr<Rectangle> BallEngineConfig::TABLE_BREAK_RECT =
    std::make_shared<Rectangle>(-396.35, -197.425, 162.0, 394.85);
const std::shared_ptr<Number2D> BallEngineConfig::WHITE_POS = std::make_shared<Number2D>(-234.0, -50.0);

}  // namespace Billiards
