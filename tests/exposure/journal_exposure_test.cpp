// OrvFileHelper and the journal types called from real Lua: folder operations
// compared with the same C++ calls on a twin tree, the journal written and
// read back through scripts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "exposure_test_support.h"
#include "journal/OrvFileHelper.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ExposedLuaTest;
using ::testing::HasSubstr;

// Relative path -> file content, or "<dir>" for a folder; {"<missing>"} when root is not there.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // An empty folder gives an empty map, so without this marker a deleted root would look the same
  // as an emptied one. The iterator below would also throw on a missing path.
  if (!fs::exists(root)) return {{"", "<missing>"}};
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Paths are kept relative so that trees under different roots compare equal: lua/a/top.txt and
    // cpp/a/top.txt both become a/top.txt.
    const std::string rel = fs::relative(entry.path(), root).string();
    tree[rel] = entry.is_directory() ? "<dir>" : orv::test::ReadFile(entry.path());
  }
  return tree;
}

// Gives folder a a nested file, a binary file and an empty subfolder, since each can be lost in a
// different way by a copy or move. Folder b already holds a file, so operations onto b meet an
// existing target.
void MakeSourceTree(const fs::path& root) {
  orv::test::WriteFile(root / "a" / "top.txt", "top");
  // The length is given because the first byte is zero; built from the plain literal, the string
  // would be empty.
  orv::test::WriteFile(root / "a" / "sub" / "inner.bin", std::string("\0\1\2", 3));
  fs::create_directories(root / "a" / "empty");
  orv::test::WriteFile(root / "b" / "kept.txt", "kept");
}

// Replaces the root path in each logged error with ROOT, so that messages about the two twin trees
// can be compared word for word.
std::vector<std::string> ErrorsWithRoot(const orv::test::LogCapture& log, const std::string& root) {
  std::vector<std::string> lines;
  for (std::string line : log.Errors()) {
    // The search starts from the beginning after each replacement, so a line naming two paths has
    // both replaced. It ends only if root is not empty and does not occur in the word ROOT.
    for (std::size_t at; (at = line.find(root)) != std::string::npos;) line.replace(at, root.size(), "ROOT");
    lines.push_back(line);
  }
  return lines;
}

class JournalExposureTest : public ExposedLuaTest {
 protected:
  fs::path Persistent() const { return app_.PersistentPath(); }
  // Reads the journal under its default name and folder, where the helper puts it when a call
  // names neither.
  std::string JournalText() const { return orv::test::ReadFile(Persistent() / "OrvIORecord.txt"); }

  // Provides the persistent folder that both the tests and OrvFileHelper use. As a member it is
  // made anew for each test.
  orv::test::AppScope app_;
};

TEST_F(JournalExposureTest, FolderOperationsMatchTheCppCalls) {
  struct Case {
    const char* name;
    const char* lua;  // `root` is the twin tree's root folder
    std::function<bool(const std::string& root)> cpp;
  };
  using H = OrvFileHelper;
  // Each case pairs a Lua call with the same call in C++. The sibling case matters because the
  // text of root/ab begins with root/a although it is not inside that folder, so a check on bare
  // string prefixes would wrongly take it for a copy into itself.
  const std::vector<Case> cases = {
      {"clean", "OrvFileHelper.CleanDirectory(root .. '/a')",
       [](const std::string& r) { return H::CleanDirectory(r + "/a"); }},
      {"clean missing", "OrvFileHelper.CleanDirectory(root .. '/none')",
       [](const std::string& r) { return H::CleanDirectory(r + "/none"); }},
      {"copy", "OrvFileHelper.CopyDirectory(root .. '/a', root .. '/b')",
       [](const std::string& r) { return H::CopyDirectory(r + "/a", r + "/b"); }},
      {"copy to a sibling with a longer name", "OrvFileHelper.CopyDirectory(root .. '/a', root .. '/ab')",
       [](const std::string& r) { return H::CopyDirectory(r + "/a", r + "/ab"); }},
      {"copy into itself", "OrvFileHelper.CopyDirectory(root .. '/a', root .. '/a/c')",
       [](const std::string& r) { return H::CopyDirectory(r + "/a", r + "/a/c"); }},
      {"copy onto itself", "OrvFileHelper.CopyDirectory(root .. '/a', root .. '/a')",
       [](const std::string& r) { return H::CopyDirectory(r + "/a", r + "/a"); }},
      {"copy a missing folder", "OrvFileHelper.CopyDirectory(root .. '/none', root .. '/b')",
       [](const std::string& r) { return H::CopyDirectory(r + "/none", r + "/b"); }},
      {"move", "OrvFileHelper.MoveDirectory(root .. '/a', root .. '/b')",
       [](const std::string& r) { return H::MoveDirectory(r + "/a", r + "/b"); }},
      {"move a missing folder", "OrvFileHelper.MoveDirectory(root .. '/none', root .. '/b')",
       [](const std::string& r) { return H::MoveDirectory(r + "/none", r + "/b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The twins lie in the data folder: the helper acts on the app's folders only.
    const fs::path luaRoot = Persistent() / "lua", cppRoot = Persistent() / "cpp";
    // The operations change or remove the trees, so both twins are rebuilt for each case and no
    // case depends on the one before.
    fs::remove_all(luaRoot);
    fs::remove_all(cppRoot);
    MakeSourceTree(luaRoot);
    MakeSourceTree(cppRoot);

    orv::test::LogCapture luaLog;
    SetGlobal("root", luaRoot.string());
    const bool fromLua = Eval<bool>(c.lua);
    // The errors are copied out before the C++ call runs, so its messages cannot mix with those of
    // the Lua call.
    const auto luaErrors = ErrorsWithRoot(luaLog, luaRoot.string());

    orv::test::LogCapture cppLog;
    const bool fromCpp = c.cpp(cppRoot.string());

    EXPECT_EQ(fromLua, fromCpp);
    // The return value alone is not enough: the trees must also match in names, folders and file
    // contents.
    EXPECT_EQ(Snapshot(luaRoot), Snapshot(cppRoot));
    EXPECT_EQ(luaErrors, ErrorsWithRoot(cppLog, cppRoot.string()));
    // The logs are already known to be equal, so checking the Lua side covers both.
    if (!fromCpp) {
      EXPECT_FALSE(luaErrors.empty()) << "a failure is logged";
    }
  }
}

TEST_F(JournalExposureTest, ScriptsWriteTheSameJournalAsCpp) {
  const fs::path cppFolder = Persistent() / "cpp";
  const std::string data = Persistent().string();
  const std::string src = data + "/UpdatesTemporary", target = data + "/Updates", y = data + "/y";
  SetGlobal("src", src);
  SetGlobal("target", target);
  SetGlobal("x", data + "/x");
  SetGlobal("y", y);
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RecordIOOperation(src, target, OrvIOOperations.MOVEFROM)"));
  // The C++ call records the same operation in a journal of its own folder, so the two files can
  // be compared byte for byte.
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(src, target, OrvIOOperations::MOVEFROM, cppFolder.string()));
  EXPECT_EQ(JournalText(), orv::test::ReadFile(cppFolder / "OrvIORecord.txt"));
  // Pins the exact text: the target folder is the key and is repeated as TargetDir, and MOVEFROM
  // is written as the number 1.
  EXPECT_EQ(JournalText(), R"({"OpInfoDict":{")" + target + R"(":{"TargetDir":")" + target + R"(","SrcDir":")" + src +
                               R"(","Op":1}}})");

  // The same target again keeps one entry, holding the second operation.
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RecordIOOperation(target, target, OrvIOOperations.REMOVE)"));
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RecordIOOperation(x, y, 7)"));
  // TryGetValue returns two values to Lua, a found flag and the entry. Everything is collected in
  // one return, so the indexes of r below follow the order of that list.
  const auto r =
      Run("local record = OrvFileHelper.ReadIOOperationRecord()\n"
          "local dict = record.OpInfoDict\n"
          "local found, entry = dict:TryGetValue(target)\n"
          "local missing, none = dict:TryGetValue('/nowhere')\n"
          "return dict.Count, dict.Keys[0], dict.Keys[1], found, entry.TargetDir, entry.SrcDir, entry.Op,\n"
          "       missing, none, dict:Get(y).Op, dict:ContainsKey(y), dict:ContainsKey(y:upper()), #dict.Values");
  // This must stop the test on a wrong size, because the lines below index up to r[12].
  ASSERT_EQ(r.size(), 13u);
  // Three calls were recorded but two of them share a target, so the dictionary holds two entries.
  EXPECT_EQ(r[0].As<int>(), 2);
  EXPECT_EQ(r[1].As<std::string>(), target);
  EXPECT_EQ(r[2].As<std::string>(), y);
  EXPECT_TRUE(r[3].As<bool>());
  EXPECT_EQ(r[4].As<std::string>(), target);
  // The first call stored src here. Reading target shows that the second call replaced the whole
  // entry and not just its operation.
  EXPECT_EQ(r[5].As<std::string>(), target);
  EXPECT_EQ(r[6].As<int>(), 2);
  EXPECT_FALSE(r[7].As<bool>());
  // For a key that is not there, the second result is nil and not an empty entry.
  EXPECT_TRUE(r[8].IsNil());
  EXPECT_EQ(r[9].As<int>(), 7) << "an unknown operation is kept as it is";
  EXPECT_TRUE(r[10].As<bool>());
  // The key differs from y in letter case alone, so keys are compared with case.
  EXPECT_FALSE(r[11].As<bool>());
  EXPECT_EQ(r[12].As<int>(), 2);
  // Reading the same journal from C++ confirms that the two entries are in the file and not just
  // in the script's objects.
  const auto fromCpp = OrvFileHelper::ReadIOOperationRecord();
  ASSERT_TRUE(fromCpp);
  EXPECT_EQ(fromCpp->OpInfoDict.size(), 2u);

  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RemoveIOOperationRecord(target)"));
  const std::string afterRemove = JournalText();
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RemoveIOOperationRecord('/not/recorded')"));
  EXPECT_EQ(JournalText(), afterRemove) << "removing a record that is not there leaves the file alone";
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RemoveIOOperationRecord(y)"));
  // Removing the last entry leaves a journal with an empty dictionary; the file is not deleted.
  EXPECT_EQ(JournalText(), R"({"OpInfoDict":{}})");
  EXPECT_EQ(Eval<int>("OrvFileHelper.ReadIOOperationRecord().OpInfoDict.Count"), 0);
}

TEST_F(JournalExposureTest, AnotherFolderAndFileName) {
  const fs::path folder = Persistent() / "journals";
  SetGlobal("folder", folder.string());
  SetGlobal("s", (Persistent() / "s").string());
  SetGlobal("t", (Persistent() / "t").string());
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RecordIOOperation(s, t, OrvIOOperations.REMOVE, folder, 'j.txt')"));
  EXPECT_TRUE(fs::exists(folder / "j.txt"));
  // The default journal must not appear as well when a folder and a name are given.
  EXPECT_FALSE(fs::exists(Persistent() / "OrvIORecord.txt"));
  // Folder and file name are looked up together: the folder exists and holds j.txt, but asking
  // without a name still means OrvIORecord.txt.
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.ReadIOOperationRecord(folder) == nil"))
      << "no journal of the default name there";
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.ReadIOOperationRecord(folder, 'j.txt').OpInfoDict:Get(t).SrcDir == s"));

  // No folder but a file name: the default folder.
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RecordIOOperation(s, t, OrvIOOperations.NONE, nil, 'other.txt')"));
  EXPECT_TRUE(fs::exists(Persistent() / "other.txt"));
  // A nil folder has to mean the same default for removal as it did for recording, or the entry
  // would not be found.
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RemoveIOOperationRecord(t, nil, 'other.txt')"));
  EXPECT_EQ(orv::test::ReadFile(Persistent() / "other.txt"), R"({"OpInfoDict":{}})");
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.RemoveIOOperationRecord(t, folder, 'j.txt')"));

  // Nothing outside the app's folders is journalled, from scripts either.
  orv::test::TempDir outside;
  SetGlobal("outside", outside.str());
  // A refused folder gives false rather than a Lua error, so scripts must look at the result.
  EXPECT_FALSE(Eval<bool>("OrvFileHelper.RecordIOOperation(s, t, OrvIOOperations.REMOVE, outside)"));
  EXPECT_FALSE(Eval<bool>("OrvFileHelper.CleanDirectory(outside)"));
  EXPECT_FALSE(fs::exists(outside / "OrvIORecord.txt"));
}

TEST_F(JournalExposureTest, NoJournalIsNilAndABrokenOneAnError) {
  EXPECT_TRUE(Eval<bool>("OrvFileHelper.ReadIOOperationRecord() == nil"));
  // The text stops in the middle of an entry, as after an interrupted write. Such a file raises an
  // error while an absent one gives nil, so scripts can tell damage from a first start.
  orv::test::WriteFile(Persistent() / "OrvIORecord.txt", R"({"OpInfoDict":{"/a":{"TargetDir":"/a","Op":)");
  EXPECT_THAT(ErrorOf("OrvFileHelper.ReadIOOperationRecord()"),
              HasSubstr("OrvFileHelper.ReadIOOperationRecord: OrvIORecord parse error"));
}

TEST_F(JournalExposureTest, ConstantsAndTheDefaultFolder) {
  EXPECT_EQ(Eval<std::string>("OrvFileHelper.TAG"), "OrvFileHelper");
  EXPECT_EQ(Eval<std::string>("OrvFileHelper.DefaultOrvIORecordName"), "OrvIORecord.txt");
  EXPECT_EQ(Eval<std::string>("OrvFileHelper.DefaultOrvIORecordFolder"), OrvFileHelper::DefaultOrvIORecordFolder());
  // The default folder follows the running app's persistent path and is not a fixed string.
  EXPECT_EQ(Eval<std::string>("OrvFileHelper.DefaultOrvIORecordFolder"), Persistent().string());
  EXPECT_THAT(ErrorOf("OrvFileHelper.TAG = 'x'"), HasSubstr("cannot set read-only 'OrvFileHelper.TAG'"));
  EXPECT_THAT(ErrorOf("OrvFileHelper.DefaultOrvIORecordFolder = '/tmp'"),
              HasSubstr("cannot set read-only 'OrvFileHelper.DefaultOrvIORecordFolder'"));
}

TEST_F(JournalExposureTest, TheOperationsEnumHoldsEveryValue) {
  // The order of pairs is not defined, so the names are sorted before joining. Comparing the whole
  // text also fails on an extra value, not just on a missing one.
  const auto r =
      Run("local names = {}\n"
          "for name, value in pairs(OrvIOOperations) do names[#names + 1] = name .. '=' .. value end\n"
          "table.sort(names)\n"
          "return table.concat(names, ' ')");
  EXPECT_EQ(r.at(0).As<std::string>(), "MOVEFROM=1 NONE=0 REMOVE=2");
}

TEST_F(JournalExposureTest, RecordsAndEntriesMadeByScripts) {
  // Follows one entry object through the dictionary. It is stored under /t and /u with operation
  // 1, then changed to 2 and set again under /t alone. The dictionary must stay usable after its
  // record has been given up for collection.
  const auto r =
      Run("local entry = OrvIOEntry()\n"
          "local defaults = entry.TargetDir .. '|' .. entry.SrcDir .. '|' .. entry.Op\n"
          "entry.TargetDir, entry.SrcDir, entry.Op = '/t', '/s', OrvIOOperations.MOVEFROM\n"
          "local dict = OrvIORecord().OpInfoDict\n"  // the record itself is garbage now
          "collectgarbage() collectgarbage()\n"
          "dict:Add('/t', entry)\n"
          "dict:Set('/u', entry)\n"
          "entry.Op = OrvIOOperations.REMOVE\n"
          "dict:Set('/t', entry)\n"
          "local copy = dict:Get('/u') copy.SrcDir = '/changed'\n"
          "local removed, again = dict:Remove('/u'), dict:Remove('/u')\n"
          "return defaults, dict.Count, dict:Get('/t').Op, removed, again, OrvIOEntryDictionary().Count");
  ASSERT_EQ(r.size(), 6u);
  // A new entry has two empty strings and operation 0, which join to the two bars and the zero.
  EXPECT_EQ(r[0].As<std::string>(), "||0");
  // /t remains after /u has been removed.
  EXPECT_EQ(r[1].As<int>(), 1);
  EXPECT_EQ(r[2].As<int>(), 2) << "Set replaces the entry";
  EXPECT_TRUE(r[3].As<bool>());
  // The second removal of /u finds nothing and answers false without raising an error.
  EXPECT_FALSE(r[4].As<bool>());
  EXPECT_EQ(r[5].As<int>(), 0);
  // The statements are wrapped in a function called on the spot, because Eval needs a single
  // expression. Changing the entry that Get returned must leave the stored one at /s; a script has
  // to call Set to store a change.
  EXPECT_EQ(Eval<std::string>("(function() local d = OrvIORecord().OpInfoDict local e = OrvIOEntry() e.SrcDir = '/s'\n"
                              "  d:Set('/k', e) d:Get('/k').SrcDir = '/changed' return d:Get('/k').SrcDir end)()"),
            "/s")
      << "entries reach scripts as copies";
}

TEST_F(JournalExposureTest, BadArgumentsNameTheMember) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Argument numbers count from 1. 2^31 is 2147483648, one more than a 32-bit int can hold, so it
  // is refused rather than wrapped. The last case calls Get with a dot instead of a colon, which
  // passes the key in the place of the object.
  const std::vector<Case> cases = {
      {"OrvFileHelper.RecordIOOperation('/a', '/b', 'MOVEFROM')",
       "bad argument #3 to 'RecordIOOperation' (number expected, got string)"},
      {"OrvFileHelper.RecordIOOperation('/a', '/b', 2^31)", "bad argument #3 to 'RecordIOOperation' (value"},
      {"OrvFileHelper.RecordIOOperation('/a', '/b')",
       "bad argument #3 to 'RecordIOOperation' (number expected, got no value)"},
      {"OrvFileHelper.RecordIOOperation('/a', '/b', 1, 5)",
       "bad argument #4 to 'RecordIOOperation' (string expected, got number)"},
      {"OrvFileHelper.RecordIOOperation('/a', '/b', 1, nil, 'j.txt', 1)",
       "wrong number of arguments to 'RecordIOOperation' (expected 3 to 5, got 6)"},
      {"OrvFileHelper.CleanDirectory(nil)", "bad argument #1 to 'CleanDirectory' (string expected, got nil)"},
      {"OrvFileHelper.CopyDirectory('/a')", "bad argument #2 to 'CopyDirectory' (string expected, got no value)"},
      {"OrvFileHelper.MoveDirectory('/a', {})", "bad argument #2 to 'MoveDirectory' (string expected, got table)"},
      {"OrvFileHelper.ReadIOOperationRecord(false)",
       "bad argument #1 to 'ReadIOOperationRecord' (string expected, got boolean)"},
      {"OrvIOEntry().Op = 'x'", "bad value for 'OrvIOEntry.Op'"},
      {"OrvIORecord().OpInfoDict:Set('/k', {})", "bad argument #2 to 'Set' (OrvIOEntry expected, got table)"},
      {"local d = OrvIORecord().OpInfoDict d:Add('/k', OrvIOEntry()) d:Add('/k', OrvIOEntry())",
       "OrvIOEntryDictionary.Add: an entry with the key [/k] already exists"},
      {"OrvIORecord().OpInfoDict.Get('/k')", "on bad self"},
  };
  // Matching a part of the message leaves room for the script position in front of it.
  for (const Case& c : cases) EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
}

}  // namespace
