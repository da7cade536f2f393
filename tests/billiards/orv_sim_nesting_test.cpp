// orv-sim's shot input nested far deeper than any shot: once a stack overflow,
// now malformed JSON like any other.

#include <gtest/gtest.h>

#include "hostile_inputs.h"
#include "run_process.h"
#include "test_support.h"

namespace {

TEST(OrvSimNestingTest, AShotNestedTooDeepIsMalformedJson) {
  orv::test::TempDir dir;
  const auto file = dir / "deep.json";
  orv::test::WriteFile(file, orv::test::NestedJsonArrays(orv::test::kHostileJsonDepth, R"({"balls":[{"x":)", "}]}"));
  const auto run = orv::test::RunProcess(ORV_SIM_BINARY, {file.string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("malformed JSON at offset 76: nesting deeper than 64 levels"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

}  // namespace
