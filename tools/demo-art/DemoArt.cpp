/*
 * Draws each image pixel by pixel into a Texture2D and ends with Apply. The mask, the number strip
 * and the soft discs are computed with y counted from the top and go through SetTop, which flips
 * the row for the texture's bottom-up storage. Table instead fills a bottom-up pixel buffer
 * directly, using the cushion and pocket coordinates of BallEngineConfig. AllImages gathers the
 * results under their file names.
 */
#include "DemoArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "billiards/BallEngineConfig.h"

namespace demoart {
namespace {

using engine::Color32;
using engine::Texture2D;

constexpr int kSub = 4;  // subsamples per pixel side for smooth edges

// Scales a sample count to 0..255, rounded to nearest: 8 of 16 gives (2040 + 8) / 16 = 128, and 16
// of 16 gives exactly 255. inside must lie in 0..total to fit the byte.
std::uint8_t Coverage(int inside, int total) { return static_cast<std::uint8_t>((inside * 255 + total / 2) / total); }

// Sets pixel (x, y), y counted from the top.
void SetTop(Texture2D& t, int x, int y, Color32 c) { t.SetPixel32(x, t.height() - 1 - y, c); }

// 3 x 5 digit shapes, one row per string, '#' ink.
constexpr std::array<std::array<const char*, 5>, 10> kDigits = {{
    {"###", "#.#", "#.#", "#.#", "###"},
    {".#.", "##.", ".#.", ".#.", "###"},
    {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"},
    {"#.#", "#.#", "###", "..#", "..#"},
    {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"},
    {"###", "..#", ".#.", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
}};

}  // namespace

std::shared_ptr<Texture2D> BallMask() {
  constexpr int kSize = 64;
  auto mask = std::make_shared<Texture2D>(kSize, kSize);
  mask->SetName("BallMask");
  // In subsample units of a 64 * kSub grid centred on the image: the number
  // disc has a radius of 0.42 of the half width, the stripe half the height.
  constexpr int kGrid = kSize * kSub;
  constexpr int kHalf = kGrid / 2;
  // Integer division makes the radius 128 * 42 / 100 = 53 subsamples, so kDisc is 2809.
  constexpr long long kDisc = (kHalf * 42 / 100) * (kHalf * 42 / 100);
  constexpr int kBand = kHalf / 2;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      int solid = 0, stripe = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          // Offsets are doubled so that subsample centres, which lie on half units, stay whole:
          // they run over the odd numbers from -255 to 255. That is why the limits below are 4 *
          // kDisc for a squared distance and 2 * kBand for a plain one.
          const long long dx = 2LL * (x * kSub + sx) + 1 - kGrid, dy = 2LL * (y * kSub + sy) + 1 - kGrid;
          const bool disc = dx * dx + dy * dy <= 4 * kDisc;
          solid += !disc;
          // Only samples already outside the disc count, so green never exceeds blue. The band
          // takes |dy| up to 127, which is pixel rows 16 to 47.
          stripe += !disc && std::llabs(dy) <= 2LL * kBand;
        }
      SetTop(*mask, x, y, {0, Coverage(stripe, kSub * kSub), Coverage(solid, kSub * kSub), 255});
    }
  mask->Apply(false);
  return mask;
}

std::shared_ptr<Texture2D> BallNumbers() {
  constexpr int kCell = 22;
  constexpr int kScale = 3;  // a digit is 9 x 15 pixels
  auto strip = std::make_shared<Texture2D>(kCell, kCell * 15);
  strip->SetName("BallNumbers");
  // Clears the strip to transparent first, because the loops below write only the ink pixels.
  strip->SetPixels32(std::vector<Color32>(static_cast<std::size_t>(kCell) * kCell * 15, Color32(0, 0, 0, 0)));
  for (int number = 1; number <= 15; ++number) {
    const std::vector<int> digits = number < 10 ? std::vector<int>{number} : std::vector<int>{number / 10, number % 10};
    // Digits are 9 pixels wide with a gap of 2. One digit starts at (22 - 9) / 2 = 6, two digits
    // are 20 wide and start at 1, so both fit the cell.
    const int width = static_cast<int>(digits.size()) * 3 * kScale + (static_cast<int>(digits.size()) - 1) * 2;
    const int left = (kCell - width) / 2;
    const int top = kCell * (number - 1) + (kCell - 5 * kScale) / 2;
    for (std::size_t d = 0; d < digits.size(); ++d)
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col) {
          if (kDigits[digits[d]][row][col] != '#') continue;
          for (int py = 0; py < kScale; ++py)
            for (int px = 0; px < kScale; ++px)
              SetTop(*strip, left + static_cast<int>(d) * (3 * kScale + 2) + col * kScale + px, top + row * kScale + py,
                     {0, 0, 255, 255});
        }
  }
  strip->Apply(false);
  return strip;
}

namespace {

// A soft disc: alpha falls from `peak` at (cx, cy) to 0 at `radius`, in
// quarter pixels, with colour `color`.
std::shared_ptr<Texture2D> SoftDisc(const char* name, int size, int cx4, int cy4, int radius4, int peak,
                                    Color32 color) {
  auto t = std::make_shared<Texture2D>(size, size);
  t->SetName(name);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // A pixel's centre is half a pixel in, which is 2 quarter pixels.
      const long long dx = 4LL * x + 2 - cx4, dy = 4LL * y + 2 - cy4;
      const long long d2 = dx * dx + dy * dy, r2 = 1LL * radius4 * radius4;
      // The fall-off is linear in the squared distance. For Highlight the pixels nearest the
      // centre have d2 = 8 and r2 = 400, giving 210 * 392 / 400 = 205. Without the test for d2 >=
      // r2 the value would go negative and wrap in the byte.
      const int alpha = d2 >= r2 ? 0 : static_cast<int>(peak * (r2 - d2) / r2);
      SetTop(*t, x, y, {color.r, color.g, color.b, static_cast<std::uint8_t>(alpha)});
    }
  t->Apply(false);
  return t;
}

// Even-odd test: counts the outline edges crossed to the right of the point, with j trailing i so
// the closing edge is included. Comparing both ends with > counts a shared corner once and skips
// horizontal edges, which would divide by zero.
bool InsideCushions(double x, double y) {
  const auto& p = Billiards::BallEngineConfig::TABLE_POINTS;
  bool inside = false;
  for (std::size_t i = 0, j = std::size(p) - 1; i < std::size(p); j = i++) {
    if ((p[i][1] > y) != (p[j][1] > y) && x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
      inside = !inside;
  }
  return inside;
}

// Projects the point on the line through a and b and clamps t to 0..1, so beyond an end the
// distance is to that end point. a and b must differ, or the division has a zero divisor.
double SegmentDistance(double x, double y, const double* a, const double* b) {
  const double vx = b[0] - a[0], vy = b[1] - a[1];
  const double t = std::clamp(((x - a[0]) * vx + (y - a[1]) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  const double dx = x - (a[0] + t * vx), dy = y - (a[1] + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

std::shared_ptr<Texture2D> Highlight() {
  return SoftDisc("Highlight", 23, 4 * 8, 4 * 8, 4 * 5, 210, {255, 255, 255, 0});
}

// The disc reaches from 13 - 10 = 3 to 13 + 10 = 23, the image's far edge, so it isn't cut off.
std::shared_ptr<Texture2D> Shadow() { return SoftDisc("Shadow", 23, 4 * 13, 4 * 13, 4 * 10, 120, {0, 0, 0, 0}); }

std::shared_ptr<Texture2D> Table() {
  constexpr int kWidth = 900, kHeight = 500;
  auto table = std::make_shared<Texture2D>(kWidth, kHeight);
  table->SetName("Table");
  const auto& points = Billiards::BallEngineConfig::TABLE_POINTS;
  const auto& pockets = Billiards::BallEngineConfig::POCKET_POS;
  std::vector<Color32> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) {
      // Stored bottom row first with y up: the pixel's centre in table units.
      const double x = col - kWidth / 2 + 0.5, y = row - kHeight / 2 + 0.5;
      // Each later test overwrites the colour, so the order is the layering: rail or outer cloth,
      // inner cloth, cushion line, and pockets on top.
      Color32 c = std::abs(x) > 440 || std::abs(y) > 240 ? Color32(92, 52, 24, 255) : Color32(24, 96, 48, 255);
      if (InsideCushions(x, y)) c = {30, 122, 62, 255};
      double edge = 1e9;
      for (std::size_t k = 0; k < std::size(points); ++k)
        edge = std::min(edge, SegmentDistance(x, y, points[k], points[(k + 1) % std::size(points)]));
      if (edge < 1.5) c = {200, 220, 200, 255};
      for (const auto& p : pockets)
        if ((x - p[0]) * (x - p[0]) + (y - p[1]) * (y - p[1]) <= 17.0 * 17.0) c = {10, 10, 10, 255};
      pixels[static_cast<std::size_t>(row) * kWidth + col] = c;
    }
  table->SetPixels32(pixels);
  table->Apply(false);
  return table;
}

// Draws every image afresh on each call. The names are the files the command-line tool writes.
std::vector<NamedImage> AllImages() {
  return {{"BallMask.png", BallMask()},
          {"BallNumbers.png", BallNumbers()},
          {"Highlight.png", Highlight()},
          {"Shadow.png", Shadow()},
          {"Table.png", Table()}};
}

}  // namespace demoart
