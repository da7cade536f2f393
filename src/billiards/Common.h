#pragma once
// Angle constants the scripts read; nothing in the simulation applies them.

namespace Billiards {

class Common {
 public:
  static constexpr bool useDEGREES = false;
  static constexpr double toRADIANS = 0.0174532925199433;
  static constexpr double toDEGREES = 57.2957795130823;
};

}  // namespace Billiards
