// The engine's remaining maths types, in the table "Engine": 4D vector,
// quaternion, colour, bounds and the maths helper, and the rotation of a
// transform.

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "binding/namespace.h"
#include "engine/bounds.h"
#include "engine/color.h"
#include "engine/mathf.h"
#include "engine/quaternion.h"
#include "engine/transform.h"
#include "engine/vector3.h"
#include "engine/vector4.h"
#include "exposure/Exposure.h"

namespace exposure {
namespace {

using engine::Bounds;
using engine::Color;
using engine::Quaternion;
using engine::Vector3;
using engine::Vector4;

// Equality goes through a lambda that applies the engine's own operator==, so Equals in a script
// and == in the engine give the same answer. magnitude, sqrMagnitude and normalized get a getter
// and no setter, because they follow from x, y, z and w, which are the parts to change.
void RegisterVector4(const binding::Namespace& ns) {
  ns.Class<Vector4>("Vector4")
      .Constructor<>()
      .Constructor<float, float>()
      .Constructor<float, float, float>()
      .Constructor<float, float, float, float>()
      .Field("x", &Vector4::x)
      .Field("y", &Vector4::y)
      .Field("z", &Vector4::z)
      .Field("w", &Vector4::w)
      .Property("magnitude", &Vector4::magnitude)
      .Property("sqrMagnitude", &Vector4::sqrMagnitude)
      .Property("normalized", &Vector4::normalized)
      .Method("Equals", [](const Vector4& a, const Vector4& b) { return a == b; })
      .StaticProperty("zero", [] { return Vector4::zero(); })
      .StaticProperty("one", [] { return Vector4::one(); })
      .StaticFunction("Dot", &Vector4::Dot)
      .StaticFunction("Distance", &Vector4::Distance)
      .StaticFunction("Lerp", &Vector4::Lerp)
      .StaticFunction("Scale", &Vector4::Scale);
}

// Euler is registered twice under one name, for three separate angles and for one Vector3, so the
// two lambdas must keep distinct parameter lists. The two forms of operator* get names of their
// own instead: Multiply yields a Quaternion, MultiplyVector a Vector3. eulerAngles has no setter
// here; a rotation is built from angles with Euler.
void RegisterQuaternion(const binding::Namespace& ns) {
  ns.Class<Quaternion>("Quaternion")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Property("eulerAngles", &Quaternion::eulerAngles)
      .Property("normalized", &Quaternion::normalized)
      .Method("Equals", [](const Quaternion& a, const Quaternion& b) { return a == b; })
      .StaticProperty("identity", [] { return Quaternion::identity(); })
      .StaticFunction("Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); })
      .StaticFunction("Euler", [](const Vector3& degrees) { return Quaternion::Euler(degrees); })
      .StaticFunction("AngleAxis", &Quaternion::AngleAxis)
      .StaticFunction("Inverse", &Quaternion::Inverse)
      .StaticFunction("Dot", &Quaternion::Dot)
      .StaticFunction("Angle", &Quaternion::Angle)
      .StaticFunction("Normalize", &Quaternion::Normalize)
      // a * b turns by b, then by a; a vector is turned by the rotation.
      .StaticFunction("Multiply", [](const Quaternion& a, const Quaternion& b) { return a * b; })
      .StaticFunction("MultiplyVector", [](const Quaternion& q, const Vector3& v) { return q * v; });
}

// The named colours are lambdas that ask the engine for the value when they run, so no colour is
// stored here. Multiply and Equals pass through the engine's operators, which keeps their results
// the same as in native code.
void RegisterColor(const binding::Namespace& ns) {
  ns.Class<Color>("Color")
      .Constructor<>()
      .Constructor<float, float, float>()
      .Constructor<float, float, float, float>()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .Method("Equals", [](const Color& x, const Color& y) { return x == y; })
      .StaticProperty("white", [] { return Color::white(); })
      .StaticProperty("black", [] { return Color::black(); })
      .StaticProperty("clear", [] { return Color::clear(); })
      .StaticProperty("red", [] { return Color::red(); })
      .StaticProperty("green", [] { return Color::green(); })
      .StaticProperty("blue", [] { return Color::blue(); })
      .StaticFunction("Lerp", &Color::Lerp)
      .StaticFunction("Multiply", [](const Color& x, const Color& y) { return x * y; });
}

// Every write to the box's dimensions goes through SetSize, which takes a full size, so the
// extents setter doubles its argument: extents of (1, 2, 3) are handed on as a size of (2, 4, 6).
// Without the doubling, reading extents back would not give what was written. Encapsulate has two
// forms, one growing the box by a point and one by another box, told apart by the argument type.
void RegisterBounds(const binding::Namespace& ns) {
  ns.Class<Bounds>("Bounds")
      .Constructor<>()
      .Constructor<Vector3, Vector3>()
      .Field("center", &Bounds::center)
      .Property(
          "extents", [](const Bounds& b) { return b.extents; },
          [](Bounds& b, const Vector3& e) { b.SetSize(e * 2.0f); })
      .Property("size", &Bounds::size, [](Bounds& b, const Vector3& size) { b.SetSize(size); })
      .Property("min", &Bounds::min)
      .Property("max", &Bounds::max)
      .Method("SetMinMax", &Bounds::SetMinMax)
      .Method("Contains", &Bounds::Contains)
      .Method("Intersects", &Bounds::Intersects)
      .Method("Encapsulate", [](Bounds& b, const Vector3& p) { b.Encapsulate(p); })
      .Method("Encapsulate", [](Bounds& b, const Bounds& other) { b.Encapsulate(other); })
      .Method("Expand", &Bounds::Expand)
      .Method("ClosestPoint", &Bounds::ClosestPoint)
      .Method("Equals", [](const Bounds& a, const Bounds& b) { return a == b; });
}

// Single precision throughout, as the engine's types compute.
float Clamp(float value, float min, float max) { return value < min ? min : value > max ? max : value; }

// A whole number from a rounded one; beyond the integers (or not a number) it
// is an error, not a wrapped value.
lua_Integer ToInteger(float rounded) {
  // As a power of two the limit is exact in a float. The next float below it is 2^63 - 2^39, so
  // every float that passes the test fits in the 64-bit integer.
  constexpr float kLimit = 9.2233720368547758e18f;  // 2^63
  // The range test is negated on purpose: a NaN makes both comparisons false and so reaches the
  // throw, whereas testing for "too small or too large" would let it through to the cast. The
  // bounds are uneven because -2^63 is a valid integer and 2^63 is not. Both infinities fail as
  // well.
  if (!(rounded >= -kLimit && rounded < kLimit))
    throw std::invalid_argument(std::to_string(rounded) + " is beyond the whole numbers");
  // The cast drops any fraction toward zero, so the caller has to round first. FloorToInt of -2.5
  // arrives here as -3; passed unrounded it would come out as -2.
  return static_cast<lua_Integer>(rounded);
}

// A lambda with a float parameter selects the float overload of each std function, which the bare
// name of an overloaded function cannot do. Clamp is shared by Clamp01, Lerp, InverseLerp, Repeat
// and PingPong, and ToInteger by the three ToInt functions, so a change to either reaches all of
// those.
void RegisterMathf(const binding::Namespace& ns) {
  // Several entries settle an edge case in their expression. Sign gives 1 for zero. InverseLerp
  // answers 0 when a equals b, which avoids dividing by zero; otherwise 15 between 10 and 20 gives
  // 0.5. Lerp limits t first, so t = 1.5 counts as 1. Repeat floors instead of truncating, so
  // negative input wraps upward: t = -1 with length 3 gives 2. IsPowerOfTwo clears the lowest set
  // bit, 8 & 7 being 0 and 6 & 5 being 4; its value > 0 test comes first because zero would pass
  // otherwise.
  ns.StaticClass("Mathf")
      .Constant("PI", engine::Mathf::PI)
      .Constant("Deg2Rad", engine::Mathf::Deg2Rad)
      .Constant("Rad2Deg", engine::Mathf::Rad2Deg)
      .Constant("Infinity", std::numeric_limits<float>::infinity())
      .Constant("NegativeInfinity", -std::numeric_limits<float>::infinity())
      .Constant("Epsilon", std::numeric_limits<float>::denorm_min())
      .Function("Abs", [](float f) { return std::fabs(f); })
      .Function("Sign", [](float f) { return f >= 0.0f ? 1.0f : -1.0f; })
      .Function("Min", [](float a, float b) { return a < b ? a : b; })
      .Function("Max", [](float a, float b) { return a > b ? a : b; })
      .Function("Clamp", Clamp)
      .Function("Clamp01", [](float value) { return Clamp(value, 0.0f, 1.0f); })
      .Function("Lerp", [](float a, float b, float t) { return a + (b - a) * Clamp(t, 0.0f, 1.0f); })
      .Function("LerpUnclamped", &engine::Mathf::LerpUnclamped)
      .Function("InverseLerp",
                [](float a, float b, float value) { return a == b ? 0.0f : Clamp((value - a) / (b - a), 0.0f, 1.0f); })
      .Function("MoveTowards",
                [](float current, float target, float maxDelta) {
                  // A target within reach is returned itself, so repeated steps end exactly on it
                  // and do not swing around it. With maxDelta 3, 0 moves toward 10 as 3, 6, 9 and
                  // then 10. A negative maxDelta moves away from the target: 0 toward 10 with -3
                  // gives -3.
                  return std::fabs(target - current) <= maxDelta ? target
                                                                 : current + (target > current ? maxDelta : -maxDelta);
                })
      .Function("Repeat",
                [](float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); })
      .Function("PingPong",
                [](float t, float length) {
                  // Wraps t into one full there-and-back cycle of twice the length. The clamp
                  // catches a result that float rounding has pushed just outside the cycle.
                  const float r = Clamp(t - std::floor(t / (length * 2.0f)) * length * 2.0f, 0.0f, length * 2.0f);
                  // Folds the second half of the cycle back. With length 3, t = 4 gives r = 4 and
                  // 3 - |4 - 3| = 2; t = -1 gives r = 5 and 3 - |5 - 3| = 1.
                  return length - std::fabs(r - length);
                })
      .Function("Approximately", &engine::Mathf::Approximately)
      .Function("Sqrt", [](float f) { return std::sqrt(f); })
      .Function("Pow", [](float f, float p) { return std::pow(f, p); })
      .Function("Exp", [](float f) { return std::exp(f); })
      .Function("Log", [](float f) { return std::log(f); })
      .Function("Log", [](float f, float base) { return std::log(f) / std::log(base); })
      .Function("Log10", [](float f) { return std::log10(f); })
      .Function("Sin", [](float f) { return std::sin(f); })
      .Function("Cos", [](float f) { return std::cos(f); })
      .Function("Tan", [](float f) { return std::tan(f); })
      .Function("Asin", [](float f) { return std::asin(f); })
      .Function("Acos", [](float f) { return std::acos(f); })
      .Function("Atan", [](float f) { return std::atan(f); })
      .Function("Atan2", [](float y, float x) { return std::atan2(y, x); })
      .Function("Floor", [](float f) { return std::floor(f); })
      .Function("Ceil", [](float f) { return std::ceil(f); })
      // Halves go to the even neighbour, as the engine rounds.
      .Function("Round", [](float f) { return std::nearbyint(f); })
      .Function("FloorToInt", [](float f) { return ToInteger(std::floor(f)); })
      .Function("CeilToInt", [](float f) { return ToInteger(std::ceil(f)); })
      .Function("RoundToInt", [](float f) { return ToInteger(std::nearbyint(f)); })
      .Function("DeltaAngle",
                [](float current, float target) {
                  // Flooring brings the difference into one turn from 0 up to 360 whatever its
                  // sign: from 350 to 10 it is -340, which becomes 20.
                  float delta = target - current - std::floor((target - current) / 360.0f) * 360.0f;
                  // More than half a turn is shorter the other way round: from 10 to 350 the 340
                  // becomes -20. Exactly 180 stays positive.
                  if (delta > 180.0f) delta -= 360.0f;
                  return delta;
                })
      .Function("IsPowerOfTwo", [](lua_Integer value) { return value > 0 && (value & (value - 1)) == 0; })
      .Function("NextPowerOfTwo", [](lua_Integer value) {
        // Doubles from 1 until the value is reached, so 5 gives 8, 8 stays 8, and zero or a
        // negative value gives 1. The second condition stops at 2^62, since one more shift would
        // run into the sign bit.
        lua_Integer power = 1;
        while (power < value && power < (lua_Integer{1} << 62)) power <<= 1;
        // For a value above 2^62 this is 2^62, which is then smaller than the value asked for.
        return power;
      });
}

// Adds to the class "Transform", which the engine core entry makes; that entry stands before the
// maths entry in GameGenConfig. The members sit here because they deal in Quaternion as well as
// Vector3. lossyScale has a getter alone, while rotations and angles can be set in both world and
// local form.
void AddTransformRotation(const binding::Namespace& ns) {
  using engine::Transform;
  ns.Class<Transform>("Transform")
      .Property("rotation", &Transform::rotation, [](Transform& t, const Quaternion& q) { t.SetRotation(q); })
      .Property(
          "localRotation", [](Transform& t) { return t.localRotation(); },
          [](Transform& t, const Quaternion& q) { t.SetLocalRotation(q); })
      .Property("eulerAngles", &Transform::eulerAngles, [](Transform& t, const Vector3& e) { t.SetEulerAngles(e); })
      .Property("localEulerAngles", &Transform::localEulerAngles,
                [](Transform& t, const Vector3& e) { t.SetLocalEulerAngles(e); })
      .Property("lossyScale", &Transform::lossyScale)
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Method("Translate", &Transform::Translate);
}

}  // namespace

// One Namespace object serves all the helpers, so their types land in the same table. Vector3,
// which several of these signatures use, is registered by the engine core entry and not here.
void RegisterEngineMath(const Env& env) {
  binding::Namespace ns(env, "Engine");
  RegisterVector4(ns);
  RegisterQuaternion(ns);
  RegisterColor(ns);
  RegisterBounds(ns);
  RegisterMathf(ns);
  AddTransformRotation(ns);
}

}  // namespace exposure
