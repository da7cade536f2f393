#pragma once
// The result of every file-system call of ours: success, or why it failed,
// as "call 'path': system text" with the errno value.
//
// It has no conversion to bool on purpose: std::error_code, which it
// replaces, reads true on failure while a status reads naturally as success,
// and code written against one would compile against the other inverted.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class [[nodiscard]] FileStatus {
 public:
  FileStatus() = default;  // success
  // The failure that errno describes right after `call` on `path`.
  static FileStatus FromErrno(std::string_view call, std::string_view path);
  static FileStatus FromCode(std::string_view call, std::string_view path, int code);
  static FileStatus Failed(std::string text, int code = 0);

  bool ok() const { return !text_; }
  bool failed() const { return text_.has_value(); }
  // "write '/data/x.tmp-1': No space left on device"; empty on success.
  const std::string& text() const;
  // The system's text alone ("No space left on device"), for log lines that
  // name the path themselves; the whole text for failures made by Failed.
  std::string reason() const;
  // The errno value, 0 on success or when none applies.
  int code() const { return code_; }

 private:
  std::optional<std::string> text_;
  int code_ = 0;
  bool from_code_ = false;
};

}  // namespace engine
