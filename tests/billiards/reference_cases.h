#pragma once
// Reading the bit-exact reference cases: doubles are C hex-float strings
// ("0x1.8p+3", "-0x0.0p+0", "inf", "nan"), compared by bit pattern (+0 and -0
// differ, any NaN equals any NaN).

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/Number2D.h"
#include "billiards/Number3D.h"

namespace billiards_test {

using Json = rapidjson::Value;

// tests/data/billiards/<rel> in the source tree.
std::filesystem::path DataPath(std::string_view rel);
rapidjson::Document LoadJson(const std::filesystem::path& path);

double Hex(const Json& value);
std::string HexOf(double value);
bool SameBits(double a, double b);

Billiards::Number2D Vec2(const Json& value);
Billiards::Number3D Vec3(const Json& value);
// Nine numbers, row by row.
Billiards::Matrix3D Mat(const Json& value);
// {"state", "radius", "position", "velocity", "w", "rotation"?, "pocketNum"?}.
std::shared_ptr<Billiards::LogicalBall> Ball(const Json& value);

::testing::AssertionResult BitsEqual(const char* actualExpr, const char* expectedExpr, double actual, double expected);
::testing::AssertionResult Vec2Equal(const char* actualExpr, const char* expectedExpr,
                                     const Billiards::Number2D& actual, const Json& expected);
::testing::AssertionResult Vec3Equal(const char* actualExpr, const char* expectedExpr,
                                     const Billiards::Number3D& actual, const Json& expected);
::testing::AssertionResult MatEqual(const char* actualExpr, const char* expectedExpr, const Billiards::Matrix3D& actual,
                                    const Json& expected);
// Compares the fields the expected object carries.
::testing::AssertionResult BallEqual(const char* actualExpr, const char* expectedExpr,
                                     const Billiards::LogicalBall& actual, const Json& expected);

// A hash of the bits of every ball's state, for determinism checks.
std::uint64_t HashBall(std::uint64_t seed, const Billiards::LogicalBall& ball);

}  // namespace billiards_test
