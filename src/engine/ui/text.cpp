/*
 * Lays out decoded text as a block of equal cells and paints it by coverage. PaintRect splits the
 * text into lines, places the block by its alignment, then works backwards from each local point
 * to a line, a character and a position in its cell. The preferred sizes use the same line split
 * and scale, so they agree with the block that is painted.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/detail/ui_paint.h"
#include "engine/ui/bitmap_font.h"

namespace engine {
namespace {

// The views point into `chars`, which must outlive them unchanged. There is one more line than
// there are line breaks: an empty string gives one empty line, and "a\n" gives "a" and an empty
// line.
std::vector<std::string_view> Lines(const std::string& chars) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = chars.find('\n', start);
    lines.emplace_back(chars.data() + start, (end == std::string::npos ? chars.size() : end) - start);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

std::size_t LongestLine(const std::vector<std::string_view>& lines) {
  std::size_t longest = 0;
  for (auto line : lines) longest = std::max(longest, line.size());
  return longest;
}

// Column and Row rely on TextAnchor listing its values row by row, three to a row. MiddleRight is
// 5, so its column is 2 and its row is 1.
int Column(TextAnchor a) { return static_cast<int>(a) % 3; }  // 0 left, 1 centre, 2 right
int Row(TextAnchor a) { return static_cast<int>(a) / 3; }     // 0 upper, 1 middle, 2 lower

}  // namespace

void Text::SetFontSize(int size) { font_size_ = std::clamp(size, 1, kMaxFontSize); }

float Text::preferredWidth() const {
  std::string chars;
  BitmapFont::Decode(text_, chars);
  const double scale = static_cast<double>(font_size_) / BitmapFont::kCellHeight;
  return static_cast<float>(LongestLine(Lines(chars)) * BitmapFont::kCellWidth * scale);
}

float Text::preferredHeight() const {
  std::string chars;
  BitmapFont::Decode(text_, chars);
  return static_cast<float>(Lines(chars).size() * static_cast<std::size_t>(font_size_));
}

void Text::PaintRect(const UIPaintTarget& target, const UIQuad& quad, const Rect& rect, Color32 tint) {
  std::string chars;
  BitmapFont::Decode(text_, chars);
  if (chars.empty() || tint.a == 0) return;
  const std::vector<std::string_view> lines = Lines(chars);
  const double size = font_size_;
  const double scale = size / BitmapFont::kCellHeight;  // local units per cell pixel
  const double advance = BitmapFont::kCellWidth * scale;
  const double block_height = lines.size() * size;
  const double block_width = LongestLine(lines) * advance;

  // Unrotated text starts on whole frame pixels, so glyph edges stay sharp.
  const bool upright = quad.xy == 0.0 && quad.yx == 0.0 && quad.xx != 0.0 && quad.yy != 0.0;
  // Rounds in frame pixels, then maps back to local units. With ox 10.3 and xx 2, x 1 lands on
  // 12.3, rounds to 12 and comes back as 0.85. The `upright` test also rules out a zero divisor.
  auto snap_x = [&](double x) { return upright ? (std::round(quad.ox + quad.xx * x) - quad.ox) / quad.xx : x; };
  auto snap_y = [&](double y) { return upright ? (std::round(quad.oy + quad.yy * y) - quad.oy) / quad.yy : y; };
  const double top = snap_y(Row(alignment_) == 0   ? rect.yMax()
                            : Row(alignment_) == 1 ? rect.center().y + block_height / 2.0
                                                   : rect.yMin() + block_height);
  // Lines are aligned one by one, each by its own width.
  auto line_left = [&](std::size_t line) {
    const double width = lines[line].size() * advance;
    return snap_x(Column(alignment_) == 0   ? static_cast<double>(rect.xMin())
                  : Column(alignment_) == 1 ? rect.center().x - width / 2.0
                                            : rect.xMax() - width);
  };
  double left = 1e300;
  // The box must start at the leftmost line, which for centred or right-aligned text need not be
  // the first.
  for (std::size_t i = 0; i < lines.size(); ++i) left = std::min(left, line_left(i));
  const Rect box(static_cast<float>(left), static_cast<float>(top - block_height), static_cast<float>(block_width),
                 static_cast<float>(block_height));

  // One frame pixel's footprint in cell pixels.
  const double foot_x = 1.0 / (quad.ScaleX() * scale), foot_y = 1.0 / (quad.ScaleY() * scale);
  detail::PaintQuad(target, quad, box, [&](double lx, double ly) {
    const double down = top - ly;
    const auto line = static_cast<std::size_t>(std::max(0.0, std::floor(down / size)));
    if (line >= lines.size()) return Color32{};
    const double along = lx - line_left(line);
    if (along < 0.0) return Color32{};
    const auto index = static_cast<std::size_t>(along / advance);
    if (index >= lines[line].size()) return Color32{};
    const double cx = along / scale - static_cast<double>(index) * BitmapFont::kCellWidth;
    const double cy = (down - static_cast<double>(line) * size) / scale;
    // The footprint is centred on the sample, so a pixel that straddles a glyph's edge gets
    // partial cover.
    const float cover =
        BitmapFont::Coverage(lines[line][index], cx - foot_x / 2, cy - foot_y / 2, cx + foot_x / 2, cy + foot_y / 2);
    Color32 out = tint;
    // Cover scales alpha alone: alpha 200 at cover 0.5 becomes 100.
    out.a = static_cast<std::uint8_t>(std::lround(tint.a * cover));
    return out;
  });
}

}  // namespace engine
