/*
 * Plain component arithmetic on a 2D vector, done in place without allocating; only Clone makes a
 * new object, which shares nothing with its source.
 */
#include "billiards/Number2D.h"

#include <cmath>

namespace Billiards {

void Number2D::Reset(double newX, double newY) {
  x = newX;
  y = newY;
}

void Number2D::CopyTo(Number2D& another) const {
  another.x = x;
  another.y = y;
}

void Number2D::CopyFrom(const Number2D& another) {
  x = another.x;
  y = another.y;
}

std::shared_ptr<Number2D> Number2D::Clone() const { return std::make_shared<Number2D>(x, y); }

void Number2D::Add(double addX, double addY) {
  x = x + addX;
  y = y + addY;
}

void Number2D::PlusEq(const Number2D& v) {
  x = x + v.x;
  y = y + v.y;
}

void Number2D::minusEq(const Number2D& v) {
  x = x - v.x;
  y = y - v.y;
}

void Number2D::MultiplyEq(double d) {
  x = x * d;
  y = y * d;
}

void Number2D::Scale(double value) { MultiplyEq(value); }

// No guard for d = 0: a nonzero component becomes infinite and a zero one NaN.
void Number2D::DivideEq(double d) {
  x = x / d;
  y = y / d;
}

void Number2D::Reverse() {
  x = -x;
  y = -y;
}

void Number2D::Normalise() {
  const double m = Modulo();
  x = x / m;
  y = y / m;
}

// Both old values are saved because the y line still needs x from before the turn. Rotating (1, 0)
// by pi/2 gives (0, 1) up to rounding.
void Number2D::Rotate(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double oldX = x;
  const double oldY = y;
  x = oldX * c - oldY * s;
  y = oldY * c + oldX * s;
}

// Radians from -pi to pi, measured from the x axis; (0, 0) gives 0.
double Number2D::Angle() const { return std::atan2(y, x); }

double Number2D::ModuloSquared() const { return x * x + y * y; }

double Number2D::Modulo() const { return std::sqrt(x * x + y * y); }

double Number2D::Length() const { return Modulo(); }

// This and the next two tests compare squares, which saves the square root; the sign of v is
// therefore lost, and -5 acts as 5. For (3, 4) and v = 5 both sides are 25, so only
// IsModuloEqualTo holds, and it allows no tolerance.
bool Number2D::IsModuloGreaterThan(double v) const { return x * x + y * y > v * v; }

bool Number2D::IsModuloEqualTo(double v) const { return x * x + y * y == v * v; }

bool Number2D::IsModuloLessThan(double v) const { return x * x + y * y < v * v; }

double Number2D::Dot(const Number2D& v, const Number2D& w) { return v.x * w.x + v.y * w.y; }

double Number2D::Cross(const Number2D& v, const Number2D& w) { return v.x * w.y + v.y * w.x; }

}  // namespace Billiards
