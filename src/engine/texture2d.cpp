/*
 * Edits go to pixels_ and reach uploaded_ only when Apply copies the whole array and raises the
 * count; Reinitialize and LoadImage call Apply themselves. Whatever changes the size also replaces
 * pixels_, so it keeps holding width × height entries, which the index arithmetic relies on.
 */
#include "engine/texture2d.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "engine/detail/png_codec.h"

namespace engine {
namespace {

bool ValidSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= Texture2D::kMaxSize && height <= Texture2D::kMaxSize;
}

}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat, bool) : width_(width), height_(height) {
  if (!ValidSize(width, height))
    throw std::invalid_argument(
        fmt::format("Texture2D size[{} x {}] error[each side must be 1 to {}]", width, height, kMaxSize));
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32{});
  // Copied directly, not through Apply, so a new texture's upload count is 0.
  uploaded_ = pixels_;
}

void Texture2D::SetPixels32(std::span<const Color32> pixels) {
  if (pixels.size() != pixels_.size())
    throw std::invalid_argument(fmt::format("SetPixels32 pixels[{}] error[the texture has {} x {} = {} pixels]",
                                            pixels.size(), width_, height_, pixels_.size()));
  std::copy(pixels.begin(), pixels.end(), pixels_.begin());
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  // The upper bound is never below 0, as both sides are at least 1.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  // In a texture 4 wide, (2, 1) is entry 1 × 4 + 2 = 6.
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Texture2D::SetPixel32(int x, int y, const Color32& color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
}

void Texture2D::Apply(bool) {
  uploaded_ = pixels_;
  ++upload_count_;
}

// The pixels are cleared even when the size stays the same.
bool Texture2D::Reinitialize(int width, int height) {
  if (!ValidSize(width, height)) return false;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32{});
  Apply();
  return true;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const { return detail::EncodePng(pixels_, width_, height_); }

bool Texture2D::LoadImage(std::span<const std::uint8_t> png, std::string* error) {
  // Decoding into a local image keeps the members untouched until it has succeeded.
  detail::DecodedImage image;
  std::string reason;
  if (!detail::DecodePng(png, kMaxSize, image, reason)) {
    if (error) *error = reason;
    return false;
  }
  width_ = image.width;
  height_ = image.height;
  pixels_ = std::move(image.pixels);
  Apply();
  return true;
}

}  // namespace engine
