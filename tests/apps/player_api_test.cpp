// orv-player api: the listing of the script interface, as text and as JSON.

#include <gtest/gtest.h>

#include <string>

#include "run_process.h"

namespace {

// Both forms are requested without a package or a script, and each must end within 30 seconds.
TEST(PlayerApiTest, ListsEveryClassWithItsMembersInBothForms) {
  const auto text = orv::test::RunProcess("timeout", {"30", ORV_PLAYER_EXE, "api"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Leading spaces and the final newline are part of each search, so indentation and line ends are
  // checked as well as the names.
  for (const char* line :
       {"  class Billiards.Number2D\n", "    constructor (number, number): Number2D  [2 parameters]\n",
        "    field Modulo: number (read-only)\n", "  static class OrvHashHelper\n",
        "== callback shapes (MarnocCallLua)\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line;

  // The JSON is not parsed: an opening brace and a few keys and values are looked for as plain
  // text.
  const auto json = orv::test::RunProcess("timeout", {"30", ORV_PLAYER_EXE, "api", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(json.out.front(), '{');
  for (const char* part : {"\"name\": \"Billiards.Number2D\"", "\"list\": \"CustomLuaCallMarnoc\"",
                           "\"readOnly\": true", "\"callbackShapes\"", "\"blackList\""})
    EXPECT_NE(json.out.find(part), std::string::npos) << part;
}

}  // namespace
