// Folder copy, move and clean and the journal of folder operations, as the
// scripts' hot-update flow uses them, with the journal's types.
//
// The journal's dictionary holds its entries in a vector, so scripts get
// copies of entries, never references into it: a reference would dangle once
// the dictionary grows. Changing an entry means Set(key, entry) again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/lua_error.h"
#include "binding/namespace.h"
#include "exposure/Exposure.h"
#include "journal/OrvFileHelper.h"
#include "journal/OrvIOEntry.h"
#include "journal/OrvIOOperations.h"
#include "journal/OrvIORecord.h"

namespace exposure {
namespace {

using Dictionary = OrvIOEntryDictionary;
using OptionalText = std::optional<std::string>;

// The file name is the only argument given a default here: nil becomes DefaultOrvIORecordName,
// since the helper's calls take a plain string. An empty string counts as given and passes through
// unchanged. The folder path stays optional and is handed on as it came, so the helper itself
// decides what a missing folder means.
std::string FileNameOr(const OptionalText& fileName) {
  return fileName ? *fileName : std::string(OrvFileHelper::DefaultOrvIORecordName);
}

// Binds the operation names, the entry, the dictionary and the record that holds it. The
// dictionary is bound by lambdas, not by its own members, so that nothing handed to a script
// points into its storage.
void RegisterTypes(const binding::Namespace& ns) {
  ns.Enum<OrvIOOperations>("OrvIOOperations")
      .Value("NONE", OrvIOOperations::NONE)
      .Value("MOVEFROM", OrvIOOperations::MOVEFROM)
      .Value("REMOVE", OrvIOOperations::REMOVE);

  ns.Class<OrvIOEntry>("OrvIOEntry")
      .Constructor<>()
      .Field("TargetDir", &OrvIOEntry::TargetDir)
      .Field("SrcDir", &OrvIOEntry::SrcDir)
      .Field("Op", &OrvIOEntry::Op);

  // The type of OrvIORecord.OpInfoDict: target folder -> entry, in file order.
  ns.Class<Dictionary>("OrvIOEntryDictionary")
      .Constructor<>()
      .Property("Count", [](const Dictionary& d) { return static_cast<std::int64_t>(d.size()); })
      .Property("Keys",
                [](const Dictionary& d) {
                  // Built anew on each read, so a script may add or remove entries while it walks
                  // the list; the list does not follow those changes. Reading Keys inside a loop
                  // copies all keys on each turn.
                  std::vector<std::string> keys;
                  for (const auto& [key, entry] : d) keys.push_back(key);
                  return keys;
                })
      .Property("Values",
                [](const Dictionary& d) {
                  // Walks the dictionary just as Keys does, so the two lists match position by
                  // position as long as nothing changes between the two reads. The entries are
                  // copies, and editing one leaves the journal as it was.
                  std::vector<OrvIOEntry> values;
                  for (const auto& [key, entry] : d) values.push_back(entry);
                  return values;
                })
      .Method("ContainsKey", [](const Dictionary& d, std::string_view key) { return d.Find(key) != nullptr; })
      // (found, entry or nil), the out parameter as the second result.
      .Method("TryGetValue",
              [](const Dictionary& d, std::string_view key, std::optional<OrvIOEntry>& value) {
                // The pointer from Find is good only until the dictionary next changes, so the
                // entry is copied before the call returns. On a miss the value is left empty and
                // the script gets false and nil.
                const OrvIOEntry* entry = d.Find(key);
                if (entry) value = *entry;
                return entry != nullptr;
              })
      .Method("Get",
              [](const Dictionary& d, std::string_view key) -> std::optional<OrvIOEntry> {
                // A missing key is no error here: the script gets nil, without the separate flag
                // of TryGetValue.
                if (const OrvIOEntry* entry = d.Find(key)) return *entry;
                return std::nullopt;
              })
      .Method("Set", [](Dictionary& d, std::string key, const OrvIOEntry& entry) { d.Set(std::move(key), entry); })
      .Method("Add",
              [](Dictionary& d, std::string key, const OrvIOEntry& entry) {
                // Looked up first because Set puts the new entry in place of one that has the same
                // key. With Add a second use of a target folder raises an error and leaves the
                // first entry untouched.
                if (d.Find(key))
                  throw binding::ScriptError("OrvIOEntryDictionary.Add: an entry with the key [" + key +
                                             "] already exists");
                // The key may be moved only now, as the error text above still reads it.
                d.Set(std::move(key), entry);
              })
      .Method("Remove", [](Dictionary& d, std::string_view key) { return d.Remove(key); });

  // The field has the dictionary type bound above, so scripts reach a record's entries through
  // that class's members.
  ns.Class<OrvIORecord>("OrvIORecord").Constructor<>().Field("OpInfoDict", &OrvIORecord::OpInfoDict);
}

// Binds the static helper. The wrappers fill in the file name through FileNameOr and return the
// helper's results unchanged.
void RegisterFileHelper(const binding::Namespace& ns) {
  // The three properties are getters, run on each read and not fixed at registration, so the
  // default folder is asked for anew every time.
  ns.StaticClass("OrvFileHelper")
      .Property("TAG", [] { return std::string(OrvFileHelper::TAG); })
      .Property("DefaultOrvIORecordName", [] { return std::string(OrvFileHelper::DefaultOrvIORecordName); })
      .Property("DefaultOrvIORecordFolder", [] { return OrvFileHelper::DefaultOrvIORecordFolder(); })
      .Function("CleanDirectory", [](std::string dir) { return OrvFileHelper::CleanDirectory(dir); })
      .Function("CopyDirectory", [](std::string srcDir,
                                    std::string targetDir) { return OrvFileHelper::CopyDirectory(srcDir, targetDir); })
      .Function("MoveDirectory", [](std::string srcDir,
                                    std::string targetDir) { return OrvFileHelper::MoveDirectory(srcDir, targetDir); })
      .Function("RecordIOOperation",
                [](std::string srcDir, std::string targetDir, OrvIOOperations op, OptionalText folderPath,
                   OptionalText fileName) {
                  // The folder and file name choose the journal. A script that records under its
                  // own names must pass the same two values when it reads the journal or removes
                  // an entry, or it addresses another one.
                  return OrvFileHelper::RecordIOOperation(srcDir, targetDir, op, folderPath, FileNameOr(fileName));
                })
      .Function("RemoveIOOperationRecord",
                [](std::string targetDir, OptionalText folderPath, OptionalText fileName) {
                  // No source folder is needed: the journal's entries are keyed by target folder,
                  // which alone picks the entry.
                  return OrvFileHelper::RemoveIOOperationRecord(targetDir, folderPath, FileNameOr(fileName));
                })
      .Function("ReadIOOperationRecord", [](OptionalText folderPath, OptionalText fileName) {
        return OrvFileHelper::ReadIOOperationRecord(folderPath, FileNameOr(fileName));
      });
}

}  // namespace

// The namespace is opened without a table name, so these types and OrvFileHelper become globals,
// unlike the classes kept in tables such as "Engine".
void RegisterJournal(const Env& env) {
  binding::Namespace globals(env);
  RegisterTypes(globals);
  RegisterFileHelper(globals);
}

}  // namespace exposure
