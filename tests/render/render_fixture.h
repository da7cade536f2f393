#pragma once
// Shared pieces of the ball rendering suites: a fresh engine and fresh view
// settings per test, images read from tests/data/render, and the reference
// cases' pixel texts.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/color32.h"
#include "engine/texture2d.h"
#include "test_support.h"

namespace render_test {

using Pixels = std::vector<engine::Color32>;

// tests/data/render/<rel> in the source tree.
std::filesystem::path DataPath(std::string_view rel);
rapidjson::Document LoadJson(const std::filesystem::path& path);
// Every reference case file whose name starts with prefix, sorted.
std::vector<std::string> CaseFiles(std::string_view prefix);

double Hex(const rapidjson::Value& value);
std::shared_ptr<engine::Texture2D> LoadPng(const std::filesystem::path& path);
// "rrggbbaa" bytes, storage order, to pixels and back.
Pixels PixelsFromHex(std::string_view hex);
std::string HexOfPixels(const Pixels& pixels);
// The first differing pixel, for failure messages.
std::string FirstDifference(const Pixels& actual, const Pixels& expected, int width);

// Resets the engine and every view setting of TableData before and after each test.
class RenderTest : public orv::test::FreshEngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets the mask and glyph strip from tests/data/render/<rel> files.
  void SetImages(std::string_view mask, std::string_view glyphs);
};

void ResetViewSettings();

}  // namespace render_test
