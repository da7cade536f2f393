#pragma once
// A point or velocity on the table plane. A reference object with public
// mutable fields: most operations change the receiver in place, the few that
// say so return a new object.

#include <memory>

namespace Billiards {

class Number2D {
 public:
  static constexpr double RADTODEG = 57.2957795130823;
  static constexpr double DEGTORAD = 0.0174532925199433;

  double x = 0.0;
  double y = 0.0;

  constexpr Number2D() = default;
  constexpr Number2D(double xValue, double yValue) : x(xValue), y(yValue) {}

  void Reset(double newX, double newY);
  void CopyTo(Number2D& another) const;
  void CopyFrom(const Number2D& another);
  std::shared_ptr<Number2D> Clone() const;

  void Add(double addX, double addY);
  void PlusEq(const Number2D& v);
  void minusEq(const Number2D& v);
  void MultiplyEq(double d);
  void Scale(double value);
  void DivideEq(double d);
  // Sign flip: (0, 0) becomes (-0, -0).
  void Reverse();
  // Divides by the length with no guard: (0, 0) becomes (NaN, NaN).
  void Normalise();
  // Counter-clockwise in an x-right, y-up frame.
  void Rotate(double angle);

  double Angle() const;
  double ModuloSquared() const;
  double Modulo() const;
  double Length() const;
  bool IsModuloGreaterThan(double v) const;
  bool IsModuloEqualTo(double v) const;
  bool IsModuloLessThan(double v) const;

  static double Dot(const Number2D& v, const Number2D& w);
  // v.x*w.y + v.y*w.x: a sum, not the usual difference; scripts rely on it.
  static double Cross(const Number2D& v, const Number2D& w);
};

}  // namespace Billiards
