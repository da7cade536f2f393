#pragma once
// The engine's one font: 5 × 7 pixel glyphs of printable ASCII in cells of
// 6 × 9 pixels (a column of spacing, a row above the capitals and a
// descender row below the baseline). Drawn at any size by scaling the cell
// to the font size in height, each output pixel covered by the share of the
// glyph's pixels under it, so small and large text stay smooth and exact.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::BitmapFont {

inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 9;
// Rows of the cell below the baseline.
inline constexpr int kDescent = 1;

// The glyph's pixel at column x (0..4, left to right) and row y (0..8 from
// the cell's top); characters outside printable ASCII show as '?'.
bool GlyphPixel(char c, int x, int y);

// The characters a UTF-8 text shows: each multi-byte sequence (and each
// invalid byte) becomes one '?'.
void Decode(std::string_view utf8, std::string& out);

// The share (0..1) of the cell's area inside [x0, x1) × [y0, y1), in cell
// pixels from the cell's top-left corner, that the glyph covers.
float Coverage(char c, double x0, double y0, double x1, double y1);

}  // namespace engine::BitmapFont
