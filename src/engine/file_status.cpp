/*
 * Builds failure values from errno codes or free text. Both code-based factories end in Failed,
 * which fills the optional text whose presence marks a status as failed.
 */
#include "engine/file_status.h"

#include <cerrno>
#include <system_error>

namespace engine {

FileStatus FileStatus::FromErrno(std::string_view call, std::string_view path) { return FromCode(call, path, errno); }

FileStatus FileStatus::FromCode(std::string_view call, std::string_view path, int code) {
  FileStatus status =
      Failed(std::string(call) + " '" + std::string(path) + "': " + std::generic_category().message(code), code);
  // Lets reason() rebuild the system's text from the code alone, without call and path.
  status.from_code_ = true;
  return status;
}

FileStatus FileStatus::Failed(std::string text, int code) {
  FileStatus status;
  status.text_ = std::move(text);
  status.code_ = code;
  return status;
}

const std::string& FileStatus::text() const {
  static const std::string kNone;
  return text_ ? *text_ : kNone;
}

std::string FileStatus::reason() const {
  if (!text_) return {};
  return from_code_ ? std::generic_category().message(code_) : *text_;
}

}  // namespace engine
