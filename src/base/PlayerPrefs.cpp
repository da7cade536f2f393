/*
 * Keeps typed values in one process-wide store that is filled from a JSON file and written back on
 * request. Getters, setters, deletions and Save reach the store through Loaded(), which reads the
 * file the first time a path is seen. Changes touch memory only and raise a dirty flag; Save
 * serialises the whole map when that flag is set. Parse and Serialize must agree on the format,
 * one object per key that names the value's kind, such as {"lives": {"int": 3}}.
 */
#include "base/PlayerPrefs.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <variant>

#include "base/DurableFile.h"
#include "base/OrvLogHelper.h"
#include "engine/application.h"

namespace orv {
namespace {

constexpr std::string_view TAG = "PlayerPrefs";

using Value = std::variant<int, float, std::string>;

struct Store {
  // None until the first access. Loaded() compares it with the current path to decide whether the
  // values in memory still belong to that file.
  std::optional<std::string> loaded_from;  // the file the values came from
  bool dirty = false;
  std::map<std::string, Value, std::less<>> values;
};

// The function-local static is built on first call, so the store also works for callers that run
// during static initialisation.
Store& store() {
  static Store s;
  return s;
}

// Why the file's text cannot be taken, or none; fills `values`.
std::optional<std::string> Parse(const std::string& text, std::map<std::string, Value, std::less<>>& values) {
  rapidjson::Document doc;
  // Iterative: nesting costs no stack, whatever the file holds.
  doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (doc.HasParseError())
    return std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " at offset " +
           std::to_string(doc.GetErrorOffset());
  // A valid document may still be a bare array or number, and GetObject() below requires an
  // object.
  if (!doc.IsObject()) return std::string("not a JSON object");
  for (const auto& member : doc.GetObject()) {
    const std::string key(member.name.GetString(), member.name.GetStringLength());
    const auto& entry = member.value;
    // One bad entry refuses the whole file, so the caller never works with part of it.
    if (!entry.IsObject() || entry.MemberCount() != 1) return "the value of key [" + key + "] is not one typed value";
    const auto& typed = *entry.MemberBegin();
    const std::string_view kind(typed.name.GetString(), typed.name.GetStringLength());
    // IsInt() holds only for whole numbers that fit an int: 3000000000 or 1.5 under "int" falls
    // through to the error. The float branch takes any number, so {"float": 1} loads as 1.0f.
    if (kind == "int" && typed.value.IsInt())
      values[key] = typed.value.GetInt();
    else if (kind == "float" && typed.value.IsNumber())
      values[key] = static_cast<float>(typed.value.GetDouble());
    else if (kind == "string" && typed.value.IsString())
      values[key] = std::string(typed.value.GetString(), typed.value.GetStringLength());
    else
      return "the value of key [" + key + "] is not an int, a float or a string";
  }
  return std::nullopt;
}

// Moves the file away from the path that Save writes to. The rename replaces an earlier file of
// the same name, so only the latest one is kept. The error code overload is used so that a failed
// rename ends up in the log line instead of throwing.
void SetAside(const std::string& path, const std::string& why) {
  const std::string aside = path + ".unreadable";
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  OrvLogHelper::LogError(
      TAG, "Load path[" + path + "] error[" + why + "]" +
               (ec ? " (it could not be set aside: " + ec.message() + ")" : "; it is kept as [" + aside + "]"));
}

// Returns the store for the current path. When the path has changed, the values in memory are
// dropped, unsaved ones included, and the new file is read.
Store& Loaded() {
  Store& s = store();
  const std::string path = PlayerPrefs::FilePath();
  if (s.loaded_from == path) return s;
  s = Store{};
  // Set before reading, so a load that fails leaves an empty store for this path and is not
  // repeated, with its log line, on every access.
  s.loaded_from = path;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // No file is the normal state of a first run, so nothing is logged.
  if (!std::filesystem::exists(status)) return s;
  if (!std::filesystem::is_regular_file(status)) {
    OrvLogHelper::LogError(TAG, "Load path[" + path + "] error[not a regular file]");
    return s;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > PlayerPrefs::kMaxFileBytes) {
    SetAside(path, ec ? ec.message() : "larger than " + std::to_string(PlayerPrefs::kMaxFileBytes) + " bytes");
    return s;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  // A short read sets the fail bit, so a file that shrank after its size was taken is not parsed
  // in part. An empty file passes here and is refused by Parse.
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    OrvLogHelper::LogError(TAG, "Load path[" + path + "] error[the file cannot be read]");
    return s;
  }
  // Parse fills a local map because it may fail after storing some entries; the store then stays
  // empty.
  std::map<std::string, Value, std::less<>> values;
  if (auto why = Parse(text, values)) {
    SetAside(path, *why);
    return s;
  }
  s.values = std::move(values);
  return s;
}

template <class T>
T Get(const std::string& key, T defaultValue) {
  const Store& s = Loaded();
  const auto it = s.values.find(key);
  if (it == s.values.end()) return defaultValue;
  // The kinds are not converted into each other: after SetInt("a", 3), GetFloat("a", 1.5f) returns
  // 1.5f.
  const T* value = std::get_if<T>(&it->second);
  return value ? *value : defaultValue;
}

void Set(const std::string& key, Value value) {
  Store& s = Loaded();
  // Passing value as an lvalue copies it, so it is still intact for the comparison and the move
  // below when the key exists.
  auto [it, added] = s.values.try_emplace(key, value);
  if (!added) {
    // Storing an equal value leaves the flag alone and spares Save a write. Variants of different
    // kinds compare unequal, so replacing int 1 with float 1 counts as a change.
    if (it->second == value) return;
    it->second = std::move(value);
  }
  s.dirty = true;
}

// The map is ordered by key, so equal contents give the same text whatever order they were set in.
std::string Serialize(const std::map<std::string, Value, std::less<>>& values) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 2);
  writer.StartObject();
  for (const auto& [key, value] : values) {
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.StartObject();
    if (const int* i = std::get_if<int>(&value)) {
      writer.Key("int");
      writer.Int(*i);
    } else if (const float* f = std::get_if<float>(&value)) {
      writer.Key("float");
      // Widening to double is exact, so Parse's cast back yields the same float, although 0.1f
      // appears in the file as 0.10000000149011612.
      writer.Double(static_cast<double>(*f));
    } else {
      const std::string& text = std::get<std::string>(value);
      writer.Key("string");
      writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    writer.EndObject();
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace

std::string PlayerPrefs::FilePath() {
  return (std::filesystem::path(engine::Application::persistentDataPath()) / kFileName).string();
}

void PlayerPrefs::SetInt(const std::string& key, int value) { Set(key, value); }
int PlayerPrefs::GetInt(const std::string& key, int defaultValue) { return Get<int>(key, defaultValue); }
void PlayerPrefs::SetFloat(const std::string& key, float value) { Set(key, value); }
float PlayerPrefs::GetFloat(const std::string& key, float defaultValue) { return Get<float>(key, defaultValue); }
void PlayerPrefs::SetString(const std::string& key, std::string value) { Set(key, std::move(value)); }
std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  return Get<std::string>(key, defaultValue);
}
// True for a value of whichever kind, so GetInt can still return its default for a key that
// exists.
bool PlayerPrefs::HasKey(const std::string& key) { return Loaded().values.count(key) > 0; }

void PlayerPrefs::DeleteKey(const std::string& key) {
  Store& s = Loaded();
  if (s.values.erase(key) > 0) s.dirty = true;
}

void PlayerPrefs::DeleteAll() {
  Store& s = Loaded();
  if (s.values.empty()) return;
  s.values.clear();
  s.dirty = true;
}

bool PlayerPrefs::Save() {
  Store& s = Loaded();
  if (!s.dirty) return true;
  const std::string path = FilePath();
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::error_code ec;
  // A folder that already exists is no error; a failure here skips the write and is reported as
  // its own step.
  std::filesystem::create_directories(folder, ec);
  const FileStatus written =
      ec ? FileStatus::FromCode("mkdir", folder, ec.value()) : WriteFileDurably(path, Serialize(s.values));
  if (written.failed()) {
    OrvLogHelper::LogError(TAG, "Save path[" + path + "] error[" + written.reason() + "]");
    return false;
  }
  // Cleared only after a successful write, so a failed Save is tried again by the next one.
  s.dirty = false;
  return true;
}

// Also clears loaded_from, so the next access reads the file again even when the path is the same.
void PlayerPrefs::Reset() { store() = Store{}; }

}  // namespace orv
