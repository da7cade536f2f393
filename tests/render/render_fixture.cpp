/*
 * Turns files under the test data folder into JSON documents, pixel vectors and textures, and
 * gives each ball rendering test a clean set of static view settings. Broken input throws
 * std::runtime_error with a message, so a bad data file is reported instead of being compared.
 * Pixels keep storage order throughout, which lets a texture's contents be compared directly with
 * a case's hex text.
 */
#include "render_fixture.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "billiards/TableData.h"
#include "billiards/render/BallData.h"
#include "engine/game_object.h"
#include "test_support.h"

namespace render_test {

std::filesystem::path DataPath(std::string_view rel) { return orv::test::SourcePath("tests/data/render") / rel; }

// The parser copies strings into the document, so the result stays valid after text is gone.
rapidjson::Document LoadJson(const std::filesystem::path& path) {
  const std::string text = orv::test::ReadFile(path);
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError())
    throw std::runtime_error(path.string() + ": " + rapidjson::GetParseError_En(doc.GetParseError()));
  return doc;
}

std::vector<std::string> CaseFiles(std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(DataPath("")))
    if (const std::string name = entry.path().filename().string(); name.starts_with(prefix) && name.ends_with(".json"))
      names.push_back(name);
  // Directory iteration has no defined order; sorting gives the same case order on every machine.
  std::sort(names.begin(), names.end());
  return names;
}

// strtod also reads hexadecimal floating point, so "0x1.8p+1" gives exactly 3.0 with no decimal
// rounding. Text left over after the number is rejected.
double Hex(const rapidjson::Value& value) {
  if (!value.IsString()) throw std::runtime_error("hex double expected");
  char* end = nullptr;
  const double d = std::strtod(value.GetString(), &end);
  if (*end != '\0') throw std::runtime_error(std::string("bad hex double ") + value.GetString());
  return d;
}

std::shared_ptr<engine::Texture2D> LoadPng(const std::filesystem::path& path) {
  const std::string bytes = orv::test::ReadFile(path);
  // The 1 x 1 size is a placeholder; loading the image replaces it with the PNG's own size.
  auto texture = std::make_shared<engine::Texture2D>(1, 1);
  std::string error;
  if (!texture->LoadImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &error))
    throw std::runtime_error(path.string() + ": " + error);
  return texture;
}

Pixels PixelsFromHex(std::string_view hex) {
  if (hex.size() % 8 != 0) throw std::runtime_error("pixel text is not a whole number of pixels");
  auto byte = [&](std::size_t at) {
    return static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(at, 2)), nullptr, 16));
  };
  Pixels pixels(hex.size() / 8);
  // Eight digits make one pixel: "ff800010" becomes red 255, green 128, blue 0, alpha 16.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {byte(8 * i), byte(8 * i + 2), byte(8 * i + 4), byte(8 * i + 6)};
  return pixels;
}

std::string HexOfPixels(const Pixels& pixels) {
  std::string out;
  // Eight digits and the terminating zero.
  char buf[9];
  for (const auto& p : pixels) {
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", p.r, p.g, p.b, p.a);
    out += buf;
  }
  return out;
}

std::string FirstDifference(const Pixels& actual, const Pixels& expected, int width) {
  // Unequal sizes are reported first, so the loop below can index both vectors. With width 23,
  // index 25 is reported as column 2, stored row 1.
  if (actual.size() != expected.size())
    return std::to_string(actual.size()) + " pixels, expected " + std::to_string(expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i)
    if (!(actual[i] == expected[i]))
      return "first difference at storage index " + std::to_string(i) + " (column " + std::to_string(i % width) +
             ", stored row " + std::to_string(i / width) + "): " + HexOfPixels({actual[i]}) + " instead of " +
             HexOfPixels({expected[i]});
  return "equal";
}

// These fields are static and outlive a test, so a value left out here would leak from one test
// into the next.
void ResetViewSettings() {
  using Billiards::TableData;
  TableData::ScaleX = 0.0;
  TableData::ScaleY = 0.0;
  TableData::BallData_BallMaskTextureClass.reset();
  TableData::BallData_ballNumberClass.reset();
  TableData::HighlightClass.reset();
  TableData::ShadowBitmapClass.reset();
  TableData::BallLayer.reset();
  TableData::Ball_Layer = -0.5f;
  TableData::Cue_Layer = -1.0f;
  TableData::Shadow_Layer = -0.2f;
  TableData::Hight_Light_Layer = -0.9f;
  TableData::Aim_Layer = -1.0f;
  Billiards::BallData::backColor = 0xEEECD3;
}

void RenderTest::SetUp() {
  FreshEngineTest::SetUp();
  ResetViewSettings();
}

void RenderTest::TearDown() {
  // Runs before the base class's teardown, so the statics release their textures first.
  ResetViewSettings();
  FreshEngineTest::TearDown();
}

// Call after SetUp, which clears both fields.
void RenderTest::SetImages(std::string_view mask, std::string_view glyphs) {
  Billiards::TableData::BallData_BallMaskTextureClass = LoadPng(DataPath(mask));
  Billiards::TableData::BallData_ballNumberClass = LoadPng(DataPath(glyphs));
}

}  // namespace render_test
