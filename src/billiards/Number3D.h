#pragma once
// An angular velocity or rotation axis. A reference object with public mutable
// fields, declared in the order z, x, y; most operations change the receiver in
// place, the class operations below return new objects.

#include <memory>

namespace Billiards {

class Number3D {
 public:
  // Carried for scripts; no operation applies them.
  static double toDEGREES;
  static double toRADIANS;

  double z = 0.0;
  double x = 0.0;
  double y = 0.0;

  constexpr Number3D() = default;
  constexpr Number3D(double xValue, double yValue, double zValue) : z(zValue), x(xValue), y(yValue) {}

  void Reset(double newx, double newy, double newz);
  void CopyTo(Number3D& another) const;
  void CopyFrom(const Number3D& another);
  std::shared_ptr<Number3D> Clone() const;

  void Add(double addX, double addY, double addZ);
  void PlusEq(const Number3D& v);
  void MinusEq(const Number3D& v);
  void MultiplyEq(double n);
  void Reverse();
  // Divides by the length; a zero vector stays (0, 0, 0).
  void Normalise();
  // Multiplies by 1/length, skipped when the length is exactly 0 or 1.
  void Normalize();
  void RotateX(double angle);
  void RotateY(double angle);
  void RotateZ(double angle);

  double Modulo() const;
  double ModuloSquared() const;
  bool IsModuloGreaterThan(double v) const;
  bool IsModuloEqualTo(double v) const;
  bool IsModuloLessThan(double v) const;

  // A new (0, 0, 0) on every read.
  static std::shared_ptr<Number3D> ZERO();
  static std::shared_ptr<Number3D> Sub(const Number3D& v, const Number3D& w);
  static std::shared_ptr<Number3D> AddEp(const Number3D& v, const Number3D& w);
  static std::shared_ptr<Number3D> Scale(const Number3D& v, double scale);
  static std::shared_ptr<Number3D> Unit(const Number3D& v);
  static double Dot(const Number3D& v, const Number3D& w);
  // Writes w x v (the negated usual cross product) into targetN, or into a new
  // vector when targetN is absent, and returns it. The fields are written one
  // after another, so a targetN that is also v or w sees its own new values.
  static std::shared_ptr<Number3D> Cross(const Number3D& v, const Number3D& w,
                                         std::shared_ptr<Number3D> targetN = nullptr);

 private:
  // Scratch shared by the three rotations: they read the old coordinates from it.
  static Number3D temp;
};

}  // namespace Billiards
