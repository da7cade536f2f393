/*
 * Converts the file manifest between JSON text and objects, and looks for paths in it that would
 * escape their folder. Reading is event-driven: Parse checks the size, then RapidJSON calls
 * ManifestReader, whose state decides which event is acceptable next and where a value is stored.
 * Finished entries move into the manifest when their object or array closes. Writing walks the
 * same structure through WriteManifest, so member names there and in ManifestReader::Key have to
 * stay in step. FindUnsafePath is a separate step that parsing does not run.
 */
#include "update/OrvDownloadFileManifest.h"

#include <limits>

#include "assets/JsonReading.h"
#include "base/ContainedPath.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kWhat = "OrvDownloadFileManifest: ";

// Binds the manifest's members while RapidJSON reads the text (iteratively,
// so nesting costs no stack); each handler answers false to stop the parse
// with an error. Scalars go through one slot: the state names the slot's
// type and resume_ the state to return to once it is filled.
class ManifestReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ManifestReader> {
 public:
  explicit ManifestReader(OrvDownloadFileManifest& manifest) : manifest_(manifest) {}

  // Empty until a handler refuses an event, so after a failed parse an empty text means that the
  // refusal did not come from this reader.
  const std::string& error() const { return error_; }

  // Null is accepted only for the optional text members, where it also erases a value set by an
  // earlier duplicate of the member. Numbers, objects and arrays refuse it.
  bool Null() {
    if (skip_.Active()) return skip_.Scalar(state_);
    if (state_ == State::Text) {
      text_->reset();
      return Resume();
    }
    return WrongType("null");
  }
  bool Bool(bool) { return skip_.Active() ? skip_.Scalar(state_) : WrongType("a boolean"); }
  bool Int(int v) { return Integer(v); }
  bool Uint(unsigned v) { return Integer(v); }
  bool Int64(std::int64_t v) { return Integer(v); }
  // RapidJSON reports non-negative numbers too big for 32 bits here, so a Size of 5000000000 takes
  // this path and is passed on as signed. 9223372036854775808 is one past the signed maximum and
  // is refused before the cast could turn it negative.
  bool Uint64(std::uint64_t v) {
    if (skip_.Active()) return skip_.Scalar(state_);
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return WrongType("a larger number");
    return Integer(static_cast<std::int64_t>(v));
  }
  // Whole values written as 1.0 or 1e3 arrive as doubles too and are refused, so no size is ever
  // rounded.
  bool Double(double) {
    return skip_.Active() ? skip_.Scalar(state_) : WrongType("a number with a fraction or exponent");
  }

  bool String(const char* str, rapidjson::SizeType length, bool) {
    if (skip_.Active()) return skip_.Scalar(state_);
    if (state_ != State::Text) return WrongType("a string");
    text_->emplace(str, length);
    return Resume();
  }

  bool StartObject() {
    // Depth is counted before the skip test, so nesting inside ignored members is limited as well.
    if (!Deeper()) return false;
    if (skip_.Active()) return skip_.Open();
    switch (state_) {
      case State::Root: state_ = State::TopKeys; return true;
      case State::PackagesValue:
        // A repeated "Packages" member starts over, so the last one wins instead of merging with
        // the first. "Details" does the same below.
        manifest_.Packages.Clear();
        state_ = State::PackagesKeys;
        return true;
      case State::DetailsValue:
        manifest_.Details.Clear();
        state_ = State::DetailsKeys;
        return true;
      case State::PackageItems:
        // Starting from a fresh entry keeps members missing from this object at their defaults;
        // otherwise they would carry over from the entry before. It also restores the object after
        // EndObject has moved from it.
        in_package_ = OrvInPackageFileInfo();
        state_ = State::InPackageKeys;
        return true;
      case State::EntryValue:
        entry_ = OrvDownloadFileInfo();
        state_ = State::EntryKeys;
        return true;
      default: return WrongType("an object");
    }
  }

  bool Key(const char* str, rapidjson::SizeType length, bool) {
    if (skip_.Active()) return true;
    const std::string_view key(str, length);
    switch (state_) {
      case State::TopKeys:
        key_.assign(key);
        if (key == "serializedVersion") return Slot(&manifest_.serializedVersion);
        if (key == "Version") return Slot(&manifest_.Version);
        if (key == "Hash") return Slot(&manifest_.Hash);
        if (key == "TotalSize") return Slot(&manifest_.TotalSize);
        if (key == "Packages") return state_ = State::PackagesValue, true;
        if (key == "Details") return state_ = State::DetailsValue, true;
        // An unknown member is not an error: skip_ takes its value, whatever its shape, while the
        // other handlers stand aside. Manifests with added members therefore still load.
        return skip_.Start(state_), true;
      case State::PackagesKeys:
      case State::DetailsKeys:
        // In these two objects the keys are data, not fixed member names. The name is kept because
        // the value can only be stored under it once its array or object has closed.
        owner_.assign(key);
        state_ = state_ == State::PackagesKeys ? State::PackageListValue : State::EntryValue;
        return true;
      case State::InPackageKeys:
        key_.assign(key);
        if (key == "File") return Slot(&in_package_.File);
        if (key == "Hash") return Slot(&in_package_.Hash);
        if (key == "Size") return Slot(&in_package_.Size);
        if (key == "SHA256") return Slot(&in_package_.SHA256);
        return skip_.Start(state_), true;
      case State::EntryKeys:
        key_.assign(key);
        if (key == "File") return Slot(&entry_.File);
        if (key == "Hash") return Slot(&entry_.Hash);
        if (key == "Size") return Slot(&entry_.Size);
        if (key == "Type") return Slot(&entry_.Type);
        if (key == "Status") return Slot(&entry_.Status);
        if (key == "SHA256") return Slot(&entry_.SHA256);
        return skip_.Start(state_), true;
      default: return WrongType("a member");
    }
  }

  bool EndObject(rapidjson::SizeType) {
    // Undoes the increment made by Deeper in StartObject, for skipped objects too, so siblings do
    // not add up as depth.
    --depth_;
    if (skip_.Active()) return skip_.Close(state_);
    switch (state_) {
      case State::TopKeys: state_ = State::Done; return true;
      case State::PackagesKeys:
      case State::DetailsKeys: state_ = State::TopKeys; return true;
      case State::InPackageKeys:
        list_.push_back(std::move(in_package_));
        state_ = State::PackageItems;
        return true;
      case State::EntryKeys:
        // The entry is stored only now that all its members are read, under its key in "Details";
        // its own File member plays no part in that.
        manifest_.Details.Set(owner_, std::move(entry_));
        state_ = State::DetailsKeys;
        return true;
      default: return WrongType("the end of an object");
    }
  }

  bool StartArray() {
    if (!Deeper()) return false;
    if (skip_.Active()) return skip_.Open();
    if (state_ != State::PackageListValue) return WrongType("an array");
    list_.clear();
    state_ = State::PackageItems;
    return true;
  }

  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (skip_.Active()) return skip_.Close(state_);
    if (state_ != State::PackageItems) return WrongType("the end of an array");
    // The whole list is handed over at once. An empty array still registers its package, with no
    // files.
    manifest_.Packages.Set(owner_, std::move(list_));
    list_ = {};
    state_ = State::PackagesKeys;
    return true;
  }

 private:
  // The Value states wait for an object or array to open, the Keys states expect a member name or
  // the end of the object, and Text, Int32 and Int64 wait for one scalar. Done accepts nothing
  // further.
  enum class State {
    Root,
    TopKeys,
    Text,
    Int32,
    Int64,
    PackagesValue,
    PackagesKeys,
    PackageListValue,
    PackageItems,
    InPackageKeys,
    DetailsValue,
    DetailsKeys,
    EntryValue,
    EntryKeys,
    Done,
  };

  // The overload chosen by the member's type fixes which JSON values will be accepted. The stored
  // pointer aims into the manifest or one of this reader's own entries, all of which stay in place
  // until the value arrives.
  bool Slot(std::optional<std::string>* text) {
    text_ = text;
    return Await(State::Text);
  }
  bool Slot(std::int32_t* number) {
    int32_ = number;
    return Await(State::Int32);
  }
  bool Slot(std::int64_t* number) {
    int64_ = number;
    return Await(State::Int64);
  }
  bool Await(State slot) {
    // One saved state is enough, because a scalar cannot contain another slot.
    resume_ = state_;
    state_ = slot;
    return true;
  }
  bool Resume() {
    state_ = resume_;
    return true;
  }

  // All integer events end here, so range checks live in one place. For example, 2147483648 is
  // stored when the member is Size but refused when it is Type, since it does not fit 32 bits.
  // Negative values within range are accepted.
  bool Integer(std::int64_t v) {
    if (skip_.Active()) return skip_.Scalar(state_);
    if (state_ == State::Int64) {
      *int64_ = v;
      return Resume();
    }
    if (state_ == State::Int32) {
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return WrongType("a number beyond 32 bits");
      *int32_ = static_cast<std::int32_t>(v);
      return Resume();
    }
    return WrongType("a number");
  }

  bool Deeper() {
    if (++depth_ <= OrvDownloadFileManifest::kMaxJSONDepth) return true;
    error_ = "the text nests deeper than " + std::to_string(OrvDownloadFileManifest::kMaxJSONDepth) + " levels";
    return false;
  }

  // The message is built from the current state, so this has to be called before the state
  // changes. With "Size": "12" in the entry "a.zip", the state is Int64 and the result reads:
  // expected an integer for "Size" of the entry "a.zip", found a string.
  bool WrongType(std::string_view found) {
    std::string expected;
    switch (state_) {
      case State::Root: expected = "a JSON object"; break;
      case State::Text: expected = "a string or null for " + Member(); break;
      case State::Int32:
      case State::Int64: expected = "an integer for " + Member(); break;
      case State::PackagesValue: expected = "an object for \"Packages\""; break;
      case State::DetailsValue: expected = "an object for \"Details\""; break;
      case State::PackageListValue: expected = "an array for the package \"" + owner_ + "\""; break;
      case State::PackageItems: expected = "an object in the package \"" + owner_ + "\""; break;
      case State::EntryValue: expected = "an object for the entry \"" + owner_ + "\""; break;
      default: expected = "nothing more"; break;
    }
    error_ = "expected " + expected + ", found " + std::string(found);
    return false;
  }

  std::string Member() const {
    const std::string name = "\"" + key_ + "\"";
    // While a slot is being filled, resume_ still tells which kind of object the member belongs
    // to. Top-level members have no owner and are named alone.
    if (resume_ == State::EntryKeys) return name + " of the entry \"" + owner_ + "\"";
    if (resume_ == State::InPackageKeys) return name + " in the package \"" + owner_ + "\"";
    return name;
  }

  OrvDownloadFileManifest& manifest_;
  State state_ = State::Root;
  State resume_ = State::Root;
  orv::SkippedValue<State> skip_;
  int depth_ = 0;
  std::string key_;
  std::string owner_;  // the package or entry being read
  OrvDownloadFileInfo entry_;
  OrvInPackageFileInfo in_package_;
  std::vector<OrvInPackageFileInfo> list_;
  std::optional<std::string>* text_ = nullptr;
  std::int32_t* int32_ = nullptr;
  std::int64_t* int64_ = nullptr;
  std::string error_;
};

template <class Writer>
void WriteKey(Writer& w, std::string_view key) {
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

template <class Writer>
void WriteFileMembers(Writer& w, const std::optional<std::string>& file, const std::optional<std::string>& hash,
                      std::int64_t size) {
  w.Key("File");
  orv::WriteOptionalText(w, file);
  w.Key("Hash");
  orv::WriteOptionalText(w, hash);
  w.Key("Size");
  w.Int64(size);
}

// Written only when present, so readers of the older form see what they know.
template <class Writer>
void WriteDigest(Writer& w, const std::optional<std::string>& sha256) {
  if (!sha256) return;
  w.Key("SHA256");
  orv::WriteOptionalText(w, sha256);
}

// Members go out in a fixed order, with Type and Status as plain integers. A name changed here
// alone would be skipped as unknown on the next read, leaving that member at its default without
// any error.
template <class Writer>
void WriteManifest(Writer& w, const OrvDownloadFileManifest& m) {
  w.StartObject();
  w.Key("serializedVersion");
  w.Int(m.serializedVersion);
  w.Key("Version");
  orv::WriteOptionalText(w, m.Version);
  w.Key("Hash");
  orv::WriteOptionalText(w, m.Hash);
  w.Key("TotalSize");
  w.Int64(m.TotalSize);
  w.Key("Packages");
  w.StartObject();
  for (const auto& [key, files] : m.Packages) {
    WriteKey(w, key);
    w.StartArray();
    for (const OrvInPackageFileInfo& file : files) {
      w.StartObject();
      WriteFileMembers(w, file.File, file.Hash, file.Size);
      WriteDigest(w, file.SHA256);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  w.Key("Details");
  w.StartObject();
  for (const auto& [key, info] : m.Details) {
    WriteKey(w, key);
    w.StartObject();
    WriteFileMembers(w, info.File, info.Hash, info.Size);
    w.Key("Type");
    w.Int(info.Type);
    w.Key("Status");
    w.Int(info.Status);
    WriteDigest(w, info.SHA256);
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
}

OrvDownloadFileManifest Parse(std::string_view text) {
  // Oversized text is turned away before any of it is parsed.
  if (text.size() > OrvDownloadFileManifest::kMaxJSONBytes)
    throw orv::ManifestParseError(std::string(kWhat) + "the text of " + std::to_string(text.size()) +
                                      " bytes is larger than the limit of " +
                                      std::to_string(OrvDownloadFileManifest::kMaxJSONBytes),
                                  0);
  // Parsing fills a fresh manifest, so members absent from the text keep their defaults, and a
  // failure that throws leaves the caller with no half-filled object.
  OrvDownloadFileManifest manifest;
  ManifestReader handler(manifest);
  // The depth passed here is one more than Deeper allows, which makes the reader's own count the
  // stricter limit.
  orv::ParseJsonText(
      text, handler, kWhat,
      {.maxDepth = OrvDownloadFileManifest::kMaxJSONDepth + 1, .maxBytes = OrvDownloadFileManifest::kMaxJSONBytes});
  return manifest;
}

}  // namespace

OrvDownloadFileManifest OrvDownloadFileManifest::FromJSON(std::string_view jsonStr) {
  // Only one leading mark is removed, and it does not count towards the size limit.
  if (jsonStr.starts_with(kBom)) jsonStr.remove_prefix(kBom.size());
  return Parse(jsonStr);
}

// Unlike FromJSON, this refuses a byte-order mark instead of dropping it, so what is parsed is
// exactly the bytes given. They are viewed in place, and the reader copies the strings it keeps.
OrvDownloadFileManifest OrvDownloadFileManifest::FromJSONBytes(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(kBom))
    throw orv::ManifestParseError(std::string(kWhat) + "the bytes begin with a byte-order mark", 0);
  return Parse(text);
}

std::shared_ptr<const OrvDownloadFileManifest> OrvDownloadFileManifest::GetEmptyManifest() {
  // Built once, on first use, and shared by all callers; initialisation of a local static is
  // thread-safe. It is filled while still mutable and handed out as const, so no caller can change
  // it for the others.
  static const std::shared_ptr<const OrvDownloadFileManifest> empty = [] {
    auto manifest = std::make_shared<OrvDownloadFileManifest>();
    manifest->Version = "0.0.0";
    manifest->Hash = "";
    return manifest;
  }();
  return empty;
}

std::string OrvDownloadFileManifest::ToJSON(bool prettyPrint) const {
  // The lambda is generic so that one member list serves whichever writer prettyPrint selects.
  return orv::WriteJsonText(prettyPrint, [this](auto& writer) { WriteManifest(writer, *this); });
}

namespace {

// A NUL inside a path would cut the log line short.
std::string Printable(std::string_view path) {
  std::string text;
  for (const char c : path) text += c == '\0' ? std::string("\\0") : std::string(1, c);
  return text;
}

}  // namespace

// Returns a description of the first offending path, or nothing when none is found. Details are
// judged by their keys and package contents by their File, with a missing File tested as empty
// text. A caller that builds file paths from a parsed manifest has to ask for this check itself.
std::optional<std::string> OrvDownloadFileManifest::FindUnsafePath() const {
  for (const auto& [key, info] : Details)
    if (auto reason = WhyPathEscapes(key)) return "Details key[" + Printable(key) + "] " + *reason;
  for (const auto& [key, files] : Packages)
    for (const OrvInPackageFileInfo& file : files)
      if (auto reason = WhyPathEscapes(file.File.value_or("")))
        return "Packages[" + Printable(key) + "] File[" + Printable(file.File.value_or("")) + "] " + *reason;
  return std::nullopt;
}
