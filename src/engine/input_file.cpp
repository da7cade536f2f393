/*
 * Reads recorded input, one JSON object per line, into events sorted by frame, writes single
 * events back in the same form, and replays a list of them. ReadInputFile checks the file and
 * hands its text to ParseInputEvents, which splits it into lines and lets ParseLine judge each
 * one. The first bad line ends the parse with its number in the error, and no events are returned.
 * SendUpTo passes events on to Input::Send and relies on their frame order.
 */
#include "engine/input_file.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

bool IsPointerKind(InputEventKind kind) {
  return kind == InputEventKind::PointerDown || kind == InputEventKind::PointerMove ||
         kind == InputEventKind::PointerUp;
}

// One line into `out`; the reason otherwise.
std::optional<std::string> ParseLine(std::string_view line, const InputFileLimits& limits, TimedInputEvent& out) {
  rapidjson::Document doc;
  // Iterative: nesting depth costs no stack, and the line's length bounds the rest.
  doc.Parse<rapidjson::kParseIterativeFlag>(line.data(), line.size());
  // The whole line must be a single JSON value, so a second object on the same line ends here.
  if (doc.GetParseError() == rapidjson::kParseErrorDocumentRootNotSingular) return std::string("text after the object");
  if (doc.HasParseError()) return std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError());
  if (!doc.IsObject()) return std::string("not a JSON object");
  // These flags tell a missing member from one whose value is 0.
  bool has_frame = false, has_kind = false, has_x = false, has_y = false, has_key = false;
  double x = 0, y = 0;
  // Members may come in any order, so the checks that depend on the kind wait until after the
  // loop. A repeated member overwrites the earlier value.
  for (const auto& m : doc.GetObject()) {
    const std::string_view name(m.name.GetString(), m.name.GetStringLength());
    if (name == "frame") {
      // IsInt refuses 2.0 and numbers outside the range of int, so GetInt loses nothing.
      if (!m.value.IsInt() || m.value.GetInt() < 1) return std::string("\"frame\" must be a whole number from 1");
      out.frame = m.value.GetInt();
      has_frame = true;
    } else if (name == "kind") {
      if (!m.value.IsString() ||
          !InputEventKindFromName({m.value.GetString(), m.value.GetStringLength()}, out.event.kind))
        return std::string("\"kind\" must be one of press, move, release, key_down, key_up");
      has_kind = true;
    } else if (name == "x" || name == "y") {
      // The range is checked on the double, before the narrowing to float further down.
      if (!m.value.IsNumber() || !std::isfinite(m.value.GetDouble()) ||
          std::fabs(m.value.GetDouble()) > limits.maxCoordinate)
        return "\"" + std::string(name) + "\" must be a number of pixels within " +
               std::to_string(static_cast<long long>(limits.maxCoordinate));
      (name == "x" ? x : y) = m.value.GetDouble();
      (name == "x" ? has_x : has_y) = true;
    } else if (name == "key") {
      if (!m.value.IsString() || !Input::IsKeyName({m.value.GetString(), m.value.GetStringLength()}))
        return std::string("\"key\" must be a key name (lower case, 1 to ") + std::to_string(Input::kMaxKeyNameLength) +
               " printable characters)";
      out.event.key.assign(m.value.GetString(), m.value.GetStringLength());
      has_key = true;
    } else {
      // Cut to 40 bytes, so that a long name does not swell the message.
      return "unknown member \"" + std::string(name.substr(0, 40)) + "\"";
    }
  }
  if (!has_frame) return std::string("\"frame\" is missing");
  if (!has_kind) return std::string("\"kind\" is missing");
  if (IsPointerKind(out.event.kind)) {
    if (!has_x || !has_y) return std::string("a pointer event needs \"x\" and \"y\"");
    if (has_key) return std::string("a pointer event takes no \"key\"");
    out.event.position = {static_cast<float>(x), static_cast<float>(y)};
  } else {
    if (!has_key) return std::string("a key event needs \"key\"");
    if (has_x || has_y) return std::string("a key event takes no \"x\" or \"y\"");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<TimedInputEvent>> ParseInputEvents(std::string_view text, std::string& error,
                                                             const InputFileLimits& limits) {
  // Checked here as well as in ReadInputFile, because text can come straight from a caller and a
  // file's size may be unknown.
  if (text.size() > limits.maxBytes) {
    error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
    return std::nullopt;
  }
  std::vector<TimedInputEvent> events;
  std::size_t line_number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Steps over the newline. With two one-letter lines split by a newline, 3 bytes in all, start
    // goes 0, 2, 4 and the loop ends.
    start = end + 1;
    // Blank lines are counted too, so the number in an error matches the line in the file.
    ++line_number;
    // Accepts files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    if (line.size() > limits.maxLineBytes) {
      error = where + "longer than " + std::to_string(limits.maxLineBytes) + " bytes";
      return std::nullopt;
    }
    // Tested before parsing: exactly maxEvents events pass, and the next line that is not blank is
    // refused.
    if (events.size() >= limits.maxEvents) {
      error = where + "more than " + std::to_string(limits.maxEvents) + " events";
      return std::nullopt;
    }
    TimedInputEvent event;
    if (auto why = ParseLine(line, limits, event)) {
      error = where + *why;
      return std::nullopt;
    }
    events.push_back(std::move(event));
  }
  // Lines may come in any frame order. The stable sort keeps events of one frame in file order, so
  // a press stays ahead of the release written after it.
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedInputEvent& a, const TimedInputEvent& b) { return a.frame < b.frame; });
  return events;
}

std::optional<std::vector<TimedInputEvent>> ReadInputFile(const std::string& path, std::string& error,
                                                          const InputFileLimits& limits) {
  std::error_code ec;
  // The overloads with an error_code report trouble through it instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = std::filesystem::exists(path, ec) ? "not a file" : "no such file";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > limits.maxBytes) {
    error = "larger than " + std::to_string(limits.maxBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    // Inserting a stream buffer that yields no characters sets the failbit of the output stream,
    // so an empty file ends up here and counts as no events.
    if (size == 0 && in) return std::vector<TimedInputEvent>{};
    error = "cannot be read";
    return std::nullopt;
  }
  return ParseInputEvents(text.str(), error, limits);
}

std::string FormatInputEvent(const TimedInputEvent& e) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  // Further decimals are cut off, so a position can change slightly on its way through a file:
  // 1.23456 is written as 1.234.
  w.SetMaxDecimalPlaces(3);
  w.StartObject();
  w.Key("frame");
  w.Int(e.frame);
  w.Key("kind");
  const std::string_view kind = InputEventKindName(e.event.kind);
  w.String(kind.data(), static_cast<rapidjson::SizeType>(kind.size()));
  if (IsPointerKind(e.event.kind)) {
    w.Key("x");
    w.Double(e.event.position.x);
    w.Key("y");
    w.Double(e.event.position.y);
  } else {
    w.Key("key");
    w.String(e.event.key.c_str(), static_cast<rapidjson::SizeType>(e.event.key.size()));
  }
  w.EndObject();
  return buffer.GetString();
}

// Sends what is due by this frame, including events of frames that were passed over, and moves
// next_ on so that none goes out twice. With events at frames 1, 3, 3 and 7 and next_ at 0,
// SendUpTo(3) sends three and leaves next_ at 3. The loop stops at the first later event, which is
// why the list must be sorted.
void InputPlayback::SendUpTo(int frame) {
  while (next_ < events_.size() && events_[next_].frame <= frame) Input::Send(events_[next_++].event);
}

}  // namespace engine
