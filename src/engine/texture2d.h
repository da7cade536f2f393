#pragma once
// A texture of 32-bit pixels (red, green, blue, alpha bytes).
//
// Pixel arrays run row by row from the bottom row up, left to right, as
// textures address them (x to the right, y up). The texture keeps two copies:
// the pixels that Set* calls change, and the uploaded pixels that drawing
// reads; Apply copies the first to the second, as an upload to the graphics
// device would. New textures start fully transparent, uploaded.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/color.h"
#include "engine/color32.h"
#include "engine/object.h"

namespace engine {

enum class TextureFormat { RGBA32 };

class Texture2D final : public Object {
  ENGINE_OBJECT_TYPE(Texture2D, Object, "Engine.Texture2D")

 public:
  static constexpr int kMaxSize = 16384;

  // Throws std::invalid_argument for a side outside 1..kMaxSize. The
  // mipmap flag is accepted for the callers' sake; textures have one level.
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mip_chain = false);

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return TextureFormat::RGBA32; }
  int mipmapCount() const { return 1; }

  std::vector<Color32> GetPixels32() const { return pixels_; }
  const std::vector<Color32>& pixels() const { return pixels_; }
  // Throws std::invalid_argument unless there are exactly width × height pixels.
  void SetPixels32(std::span<const Color32> pixels);
  // Coordinates outside the texture are clamped to its edge.
  Color32 GetPixel32(int x, int y) const;
  Color GetPixel(int x, int y) const { return GetPixel32(x, y).ToColor(); }
  // Pixels outside the texture are ignored.
  void SetPixel32(int x, int y, const Color32& color);
  void SetPixel(int x, int y, const Color& color) { SetPixel32(x, y, Color32::FromColor(color)); }

  // Uploads the pixels; drawing sees changes only after this.
  void Apply(bool update_mipmaps = true);
  const std::vector<Color32>& uploadedPixels() const { return uploaded_; }
  // Counts uploads (Apply, LoadImage, Reinitialize).
  std::uint64_t uploadCount() const { return upload_count_; }

  // New size, pixels cleared to transparent; false (unchanged) for a bad size.
  bool Reinitialize(int width, int height);

  // The pixels (not the uploaded copy) as a PNG file's bytes. Throws
  // std::runtime_error if the encoder fails.
  std::vector<std::uint8_t> EncodeToPNG() const;
  // Replaces size and pixels with a decoded PNG image and uploads it. Bad
  // data leaves the texture as it was and returns false, with the reason in
  // `error` ("not a PNG file", "PNG data ends early", ...).
  bool LoadImage(std::span<const std::uint8_t> png, std::string* error = nullptr);

 private:
  int width_;
  int height_;
  std::vector<Color32> pixels_;
  std::vector<Color32> uploaded_;
  std::uint64_t upload_count_ = 0;
};

}  // namespace engine
