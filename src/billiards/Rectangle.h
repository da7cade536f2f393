#pragma once
// An axis-aligned rectangle of the table; top is the side with the smaller y.

namespace Billiards {

class Rectangle {
 public:
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double right = 0.0;
  double left = 0.0;

  constexpr Rectangle() = default;
  constexpr Rectangle(double xValue, double yValue, double widthValue, double heightValue)
      : x(xValue),
        y(yValue),
        width(widthValue),
        height(heightValue),
        top(yValue),
        bottom(yValue + heightValue),
        right(xValue + widthValue),
        left(xValue) {}

  // Strictly inside: a point on an edge is outside.
  bool ContainsPoint(double px, double py) const;
};

}  // namespace Billiards
