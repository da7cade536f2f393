/*
 * Encodes RGBA frames as PNG with libpng and runs that work on one background thread. Write puts a
 * frame into a bounded queue, Run takes it out and encodes it with the mutex released, and Finish
 * waits until the queue is empty and no frame is being encoded. One condition variable serves all
 * waiters, so changes are announced with notify_all and each waiter rechecks its own condition.
 */
#include "engine/frame_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

struct WriteState {
  // A plain array, so the error handler can fill it and then jump without skipping a destructor.
  char message[200] = {};
};

void OnWriteError(png_structp png, png_const_charp message) {
  auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "PNG error");
  // libpng requires that an error handler does not return. During encoding the jump lands in the
  // setjmp branch of WriteWithLibpng.
  png_longjmp(png, 1);
}

void OnWriteWarning(png_structp, png_const_charp) {}

// Only plain C values live between setjmp and the jumps back to it; the row
// pointers are the caller's.
bool WriteWithLibpng(std::FILE* file, png_bytep* rows, int width, int height, int level, WriteState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnWriteError, OnWriteWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An encoding error comes back here with a nonzero value. The structs are freed, but the file
  // stays open for the caller to close.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, level);
  // One filter for every row: choosing per row costs more than it saves at fast levels.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> WritePngFile(const std::string& path, const std::vector<Color32>& pixels, int width,
                                        int height, int compression_level) {
  if (width < 1 || height < 1 || pixels.size() != static_cast<std::size_t>(width) * height)
    return "cannot write [" + path + "]: the pixels do not make a " + std::to_string(width) + " x " +
           std::to_string(height) + " image";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot write [" + path + "]: " + std::strerror(errno);
  // PNG rows run top first; the pixels bottom first.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  // With width 4 and height 3, row 0 starts at pixel 8 and row 2 at pixel 0.
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] =
        reinterpret_cast<png_bytep>(const_cast<Color32*>(&pixels[static_cast<std::size_t>(height - 1 - y) * width]));
  WriteState state;
  const bool encoded = WriteWithLibpng(file, rows.data(), width, height, compression_level, state);
  const bool flushed = std::fflush(file) == 0;
  // Saved because the fclose below may change errno.
  const int flush_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!encoded) return "cannot write [" + path + "]: " + (state.message[0] ? state.message : "out of memory");
  if (!flushed || !closed) return "cannot write [" + path + "]: " + std::strerror(flushed ? errno : flush_errno);
  return std::nullopt;
}

FrameWriter::FrameWriter(Options options) : options_(options) {
  // With a limit of 0 the wait in Write could never end, as no queue size is below 0.
  if (options_.max_queued == 0) options_.max_queued = 1;
  thread_ = std::thread([this] { Run(); });
}

FrameWriter::~FrameWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Run returns only once the queue is empty, so the join also waits for frames still queued.
  thread_.join();
}

void FrameWriter::Write(std::string path, std::vector<Color32> pixels, int width, int height) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < options_.max_queued; });
  // After a failure the frame is dropped without a sign; the caller learns of it from error().
  if (error_) return;
  queue_.push_back({std::move(path), std::move(pixels), width, height});
  lock.unlock();
  changed_.notify_all();
}

void FrameWriter::Finish() {
  std::unique_lock lock(mutex_);
  // busy_ covers the frame that has left the queue but is not finished yet.
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

std::size_t FrameWriter::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::optional<std::string> FrameWriter::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void FrameWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything is written
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // After a failure the remaining frames are still taken out, unwritten, so that Write and
    // Finish do not wait forever.
    const bool skip = error_.has_value();
    lock.unlock();
    // The pop freed a place, so a blocked Write can go on while this frame is encoded.
    changed_.notify_all();
    std::optional<std::string> failure;
    if (!skip) failure = WritePngFile(frame.path, frame.pixels, frame.width, frame.height, options_.compression_level);
    lock.lock();
    busy_ = false;
    if (failure && !error_) error_ = std::move(failure);
    if (!failure && !skip) ++written_;
    changed_.notify_all();
  }
}

}  // namespace engine
