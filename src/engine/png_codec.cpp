#include "engine/detail/png_codec.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace engine::detail {
namespace {

// Decoding allocates before the compressed rows are read, so a tiny file
// claiming a huge image is refused up front: 32 M pixels (128 MB) at most.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 25;

// State reached from libpng's callbacks. It lives in the caller of the
// function that calls setjmp, so a longjmp never skips its destructor.
struct ReadState {
  std::span<const std::uint8_t> data;
  std::size_t offset = 0;
  char message[200] = {};
  std::vector<png_bytep> rows;
  DecodedImage image;
};

void OnReadError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void OnReadWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (state->data.size() - state->offset < count) png_error(png, "PNG data ends early");
  std::memcpy(out, state->data.data() + state->offset, count);
  state->offset += count;
}

// Only plain C values are used between setjmp and the jumps back to it.
bool ReadWithLibpng(ReadState& state, int max_side) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnReadError, OnReadWarning);
  if (!png) {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state, ReadBytes);
  png_set_user_limits(png, static_cast<png_uint_32>(max_side), static_cast<png_uint_32>(max_side));
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int color_type = png_get_color_type(png, info);
  if (static_cast<std::uint64_t>(width) * height > kMaxPixels) png_error(png, "image too large");
  png_set_expand(png);
  png_set_strip_16(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(color_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unsupported PNG layout");

  state.image.width = static_cast<int>(width);
  state.image.height = static_cast<int>(height);
  state.image.pixels.assign(static_cast<std::size_t>(width) * height, Color32{});
  state.rows.resize(height);
  // PNG rows run top first; texture arrays bottom first.
  for (png_uint_32 y = 0; y < height; ++y)
    state.rows[y] = reinterpret_cast<png_bytep>(&state.image.pixels[static_cast<std::size_t>(height - 1 - y) * width]);
  png_read_image(png, state.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool DecodePng(std::span<const std::uint8_t> data, int max_side, DecodedImage& out, std::string& error) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  // Sides are checked here, from the header chunk that must come first, so the
  // refusal names them; libpng would only say "Invalid IHDR data".
  auto big_endian = [&](std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 | std::uint32_t{data[at + 2]} << 8 |
           std::uint32_t{data[at + 3]};
  };
  if (data.size() >= 24 && std::memcmp(data.data() + 12, "IHDR", 4) == 0) {
    const std::uint32_t width = big_endian(16), height = big_endian(20);
    const auto limit = static_cast<std::uint32_t>(max_side);
    if (width > limit || height > limit) {
      error = "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than " +
              std::to_string(max_side) + " x " + std::to_string(max_side);
      return false;
    }
  }
  ReadState state;
  state.data = data;
  if (!ReadWithLibpng(state, max_side)) {
    error = state.message;
    return false;
  }
  out = std::move(state.image);
  return true;
}

std::vector<std::uint8_t> EncodePng(const std::vector<Color32>& pixels, int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // A negative stride tells libpng the buffer holds the bottom row first.
  const auto stride = -static_cast<png_int_32>(width) * 4;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), stride, nullptr))
    throw std::runtime_error(std::string("EncodeToPNG error[") + image.message + "]");
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), stride, nullptr))
    throw std::runtime_error(std::string("EncodeToPNG error[") + image.message + "]");
  bytes.resize(size);
  return bytes;
}

}  // namespace engine::detail
