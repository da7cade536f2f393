/*
 * Vector arithmetic in three dimensions, in two styles: the member operations change the receiver
 * in place, while the static ones leave their operands alone and hand back a result object. Length
 * and Normalise go through the kernels that also serve ball rotation. The three axis rotations
 * share the static scratch vector temp, so they must not run on two threads at once.
 */
#include "billiards/Number3D.h"

#include <cmath>

#include "billiards/VectorKernels.h"

namespace Billiards {

double Number3D::toDEGREES = 57.2957795130823;
double Number3D::toRADIANS = 0.0174532925199433;
Number3D Number3D::temp{0.0, 0.0, 0.0};

void Number3D::Reset(double newx, double newy, double newz) {
  x = newx;
  y = newy;
  z = newz;
}

void Number3D::CopyTo(Number3D& another) const {
  another.x = x;
  another.y = y;
  another.z = z;
}

void Number3D::CopyFrom(const Number3D& another) {
  x = another.x;
  y = another.y;
  z = another.z;
}

std::shared_ptr<Number3D> Number3D::Clone() const { return std::make_shared<Number3D>(x, y, z); }

void Number3D::Add(double addX, double addY, double addZ) {
  x = x + addX;
  y = y + addY;
  z = z + addZ;
}

void Number3D::PlusEq(const Number3D& v) {
  x = x + v.x;
  y = y + v.y;
  z = z + v.z;
}

void Number3D::MinusEq(const Number3D& v) {
  x = x - v.x;
  y = y - v.y;
  z = z - v.z;
}

void Number3D::MultiplyEq(double n) {
  x = x * n;
  y = y * n;
  z = z * n;
}

void Number3D::Reverse() {
  x = -x;
  y = -y;
  z = -z;
}

void Number3D::Normalise() { kernels::Normalise(*this); }

// Unlike Normalise, this works without the kernel: a zero vector stays zero, and one whose
// computed length is exactly 1 keeps its bits. Otherwise it multiplies by the reciprocal, which
// can differ in the last bit from dividing each component.
void Number3D::Normalize() {
  const double m = std::sqrt((x * x + y * y) + z * z);
  if (m == 0.0 || m == 1.0) return;
  const double k = 1.0 / m;
  x = x * k;
  y = y * k;
  z = z * k;
}

// The three rotations are right-handed and take radians. Each copies the vector to temp first,
// because the second line needs the component the first has already replaced. Here (0, 1, 0)
// turned by pi/2 goes to (0, 0, 1).
void Number3D::RotateX(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  temp.CopyFrom(*this);
  y = c * temp.y - s * temp.z;
  z = s * temp.y + c * temp.z;
}

// The sine signs are swapped compared with RotateX and RotateZ, as right-handedness about y
// demands: pi/2 takes (0, 0, 1) to (1, 0, 0).
void Number3D::RotateY(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  temp.CopyFrom(*this);
  x = c * temp.x + s * temp.z;
  z = c * temp.z - s * temp.x;
}

void Number3D::RotateZ(double angle) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  temp.CopyFrom(*this);
  x = c * temp.x - s * temp.y;
  y = s * temp.x + c * temp.y;
}

double Number3D::Modulo() const { return kernels::Modulo(*this); }

double Number3D::ModuloSquared() const { return (x * x + y * y) + z * z; }

bool Number3D::IsModuloGreaterThan(double v) const { return ModuloSquared() > v * v; }

bool Number3D::IsModuloEqualTo(double v) const { return ModuloSquared() == v * v; }

bool Number3D::IsModuloLessThan(double v) const { return ModuloSquared() < v * v; }

// A new object on each call, so the caller may change it freely.
std::shared_ptr<Number3D> Number3D::ZERO() { return std::make_shared<Number3D>(0.0, 0.0, 0.0); }

std::shared_ptr<Number3D> Number3D::Sub(const Number3D& v, const Number3D& w) {
  return std::make_shared<Number3D>(v.x - w.x, v.y - w.y, v.z - w.z);
}

std::shared_ptr<Number3D> Number3D::AddEp(const Number3D& v, const Number3D& w) {
  return std::make_shared<Number3D>(v.x + w.x, v.y + w.y, v.z + w.z);
}

std::shared_ptr<Number3D> Number3D::Scale(const Number3D& v, double scale) {
  return std::make_shared<Number3D>(v.x * scale, v.y * scale, v.z * scale);
}

// Normalises a clone, so v keeps its length.
std::shared_ptr<Number3D> Number3D::Unit(const Number3D& v) {
  auto unit = v.Clone();
  unit->Normalise();
  return unit;
}

double Number3D::Dot(const Number3D& v, const Number3D& w) { return (v.x * w.x + v.y * w.y) + v.z * w.z; }

// The result is w x v in the usual notation: v = (1, 0, 0) and w = (0, 1, 0) give (0, 0, -1). A
// supplied targetN is filled and returned, which avoids an allocation. It must be neither v nor w,
// since t.x is written before the later lines read the operands' x.
std::shared_ptr<Number3D> Number3D::Cross(const Number3D& v, const Number3D& w, std::shared_ptr<Number3D> targetN) {
  if (!targetN) targetN = ZERO();
  Number3D& t = *targetN;
  t.x = w.y * v.z - w.z * v.y;
  t.y = w.z * v.x - w.x * v.z;
  t.z = w.x * v.y - w.y * v.x;
  return targetN;
}

}  // namespace Billiards
