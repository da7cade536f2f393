// orv-sim, the real binary, on files in a temp folder.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "reference_cases.h"
#include "test_support.h"

namespace {

using billiards_test::BitsEqual;
using billiards_test::DataPath;
using billiards_test::Hex;
using billiards_test::Json;
using orv::test::ReadFile;
using orv::test::TempDir;
using orv::test::WriteFile;

// A shell word for path.
std::string Quote(const std::string& path) {
  // Within single quotes the shell expands nothing, so spaces and dollar signs in the path reach
  // the program unchanged. The path must not contain a single quote of its own.
  std::string word(1, '\'');
  word += path;
  word += '\'';
  return word;
}

struct SimResult {
  // Stays at -1 when no normal exit code could be read, which matches none of the codes the tests
  // expect.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs orv-sim with args, standard input from stdinFile (or nothing).
SimResult RunSim(const TempDir& dir, const std::string& args, const std::string& stdinFile = "/dev/null") {
  // The output files have fixed names in dir and are overwritten by each run. Their text is read
  // before returning, so a test can call this several times with one folder and still compare the
  // results.
  const std::string binary = ORV_SIM_BINARY;
  const std::string out = (dir / "stdout.txt").string();
  const std::string err = (dir / "stderr.txt").string();
  std::string command = Quote(binary);
  command += ' ';
  // Added without quoting so that it can hold several words or none. Callers must quote any path
  // they put in it.
  command += args;
  // Standard input is always redirected. With /dev/null a program that reads it gets end of file
  // at once and does not wait on the terminal.
  command += " <" + Quote(stdinFile) + " >" + Quote(out) + " 2>" + Quote(err);
  const int status = std::system(command.c_str());
  SimResult result;
  // The value from system is a wait status and not the exit code. On Linux an exit with 2 arrives
  // as 512, so it has to be unpacked before it is compared.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// Numbers kept as their text, so each reads back exactly through strtod.
rapidjson::Document ParseOutput(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str(), text.size());
  // The ASSERT macros need a function returning void, so a parse error is only recorded here.
  // Callers that go on to read fields have to check the document themselves.
  EXPECT_FALSE(doc.HasParseError()) << text.substr(0, 200);
  return doc;
}

double Num(const Json& v) { return Hex(v); }  // strtod reads decimal text too
// With numbers kept as strings GetInt cannot be used on this output, so the text is converted
// here. The reference files are read the normal way and do use GetInt.
int Int(const Json& v) { return std::atoi(v.GetString()); }

class OrvSimGoldenTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OrvSimGoldenTest, OutputIsTheGoldenFileAndTheReferenceBits) {
  TempDir dir;
  // One name selects three files: the input and the expected output under sim, and the engine's
  // reference result under reference with the prefix shot_.
  const std::string name = GetParam();
  // A copy in a temp folder, so the binary reads a real file of its own.
  const auto input = dir / "shot.json";
  WriteFile(input, ReadFile(DataPath("sim/" + name + ".input.json")));
  const SimResult result = RunSim(dir, Quote(input.string()));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // This comparison covers the text, including field order and number format. The checks after it
  // compare values with a separate file, so replacing the golden file after an engine change would
  // not hide a changed result.
  EXPECT_EQ(result.out, ReadFile(DataPath("sim/" + name + ".expected.json")));

  const auto reference = billiards_test::LoadJson(DataPath("reference/shot_" + name + ".json"));
  const Json& expected = reference["expected"];
  const auto doc = ParseOutput(result.out);
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(Int(doc["calls"]), expected["calls"].GetInt());
  EXPECT_STREQ(doc["returns"].GetString(), expected["returns"].GetString());
  EXPECT_EQ(Int(doc["firstCollistionBall"]), expected["first_collision_ball"].GetInt());
  const Json& balls = doc["balls"];
  ASSERT_EQ(balls.Size(), expected["balls"].Size());
  for (rapidjson::SizeType i = 0; i < balls.Size(); ++i) {
    SCOPED_TRACE("ball " + std::to_string(i));
    const Json& b = balls[i];
    const Json& e = expected["balls"][i];
    EXPECT_EQ(Int(b["number"]), e["number"].GetInt());
    EXPECT_EQ(Int(b["state"]), e["state"].GetInt());
    EXPECT_EQ(Int(b["pocketNum"]), e["pocketNum"].GetInt());
    // The two files are laid out differently: x and y here are elements 0 and 1 of position there,
    // vx and vy those of velocity, and the spin is an object here but a list there.
    EXPECT_PRED_FORMAT2(BitsEqual, Num(b["x"]), Hex(e["position"][0]));
    EXPECT_PRED_FORMAT2(BitsEqual, Num(b["y"]), Hex(e["position"][1]));
    EXPECT_PRED_FORMAT2(BitsEqual, Num(b["vx"]), Hex(e["velocity"][0]));
    EXPECT_PRED_FORMAT2(BitsEqual, Num(b["vy"]), Hex(e["velocity"][1]));
    EXPECT_PRED_FORMAT2(BitsEqual, Num(b["w"]["x"]), Hex(e["w"][0]));
    EXPECT_PRED_FORMAT2(BitsEqual, Num(b["w"]["y"]), Hex(e["w"][1]));
    EXPECT_PRED_FORMAT2(BitsEqual, Num(b["w"]["z"]), Hex(e["w"][2]));
    for (rapidjson::SizeType k = 0; k < 9; ++k)
      EXPECT_PRED_FORMAT2(BitsEqual, Num(b["rotation"][k]), Hex(e["rotation"][k])) << "rotation " << k;
  }
}

// The lambda names each test after its shot. Test names may hold only letters, digits and
// underscores, so a new shot's file name has to keep to those.
INSTANTIATE_TEST_SUITE_P(Shots, OrvSimGoldenTest,
                         ::testing::Values("break_1700_offset", "random_many_2", "random_many_33", "random_many_5",
                                           "random_seed_1077", "random_seed_11", "random_seed_3", "random_seed_4096",
                                           "random_seed_555", "random_seed_77"),
                         [](const auto& info) { return std::string(info.param); });

TEST(OrvSimTest, TraceGivesEveryCallsPositionsAndStates) {
  TempDir dir;
  const std::string input = DataPath("sim/random_many_33.input.json").string();
  // The shot comes through standard input with no file argument, so this also covers the option
  // used without a path.
  const SimResult result = RunSim(dir, "--trace", input);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto doc = ParseOutput(result.out);
  const Json& trace = doc["trace"];
  // There is one entry per call, including the last one, which returned false.
  ASSERT_EQ(static_cast<int>(trace.Size()), Int(doc["calls"]));
  const auto reference = billiards_test::LoadJson(DataPath("reference/shot_random_many_33.json"));
  for (const auto& checkpoint : reference["expected"]["checkpoints"].GetArray()) {
    const int call = checkpoint["after_calls"].GetInt();
    SCOPED_TRACE("after call " + std::to_string(call));
    // Calls are counted from 1 and the list from 0, so the state after call 5 is trace[4].
    const Json& entry = trace[static_cast<rapidjson::SizeType>(call - 1)];
    EXPECT_EQ(Int(entry["call"]), call);
    for (rapidjson::SizeType i = 0; i < entry["balls"].Size(); ++i) {
      const Json& b = entry["balls"][i];
      const Json& e = checkpoint["balls"][i];
      EXPECT_PRED_FORMAT2(BitsEqual, Num(b[0]), Hex(e[0]));
      EXPECT_PRED_FORMAT2(BitsEqual, Num(b[1]), Hex(e[1]));
      // A traced ball is a short list of x, y and state, while a checkpoint ball holds more values
      // and has its state at index 7.
      EXPECT_EQ(Int(b[2]), e[7].GetInt());
    }
  }
  // Without --trace the rest of the output is the same.
  const SimResult plain = RunSim(dir, Quote(input));
  // The last two characters of the plain output close the document, at the point where the traced
  // output goes on with its list. They are left out and only the common beginning is compared.
  EXPECT_EQ(result.out.substr(0, plain.out.size() - 2), plain.out.substr(0, plain.out.size() - 2));
}

TEST(OrvSimTest, SameInputSameBytesFromFileAndStdin) {
  TempDir dir;
  const auto input = dir / "shot.json";
  WriteFile(input, ReadFile(DataPath("sim/break_1700_offset.input.json")));
  const SimResult first = RunSim(dir, Quote(input.string()));
  const SimResult second = RunSim(dir, Quote(input.string()));
  // No argument and a single dash must both read standard input, and both must give the same bytes
  // as naming the file.
  const SimResult piped = RunSim(dir, "", input.string());
  const SimResult dash = RunSim(dir, "-", input.string());
  ASSERT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.out, piped.out);
  EXPECT_EQ(first.out, dash.out);
}

// The engine keeps nothing between calls but the balls and firstCollistionBall,
// so a shot stopped after some calls and fed back in from orv-sim's own output
// must end exactly where the whole shot ends: the printed numbers lose no bit.
TEST(OrvSimTest, OutputFedBackContinuesTheShotExactly) {
  TempDir dir;
  const std::string input = DataPath("sim/random_many_5.input.json").string();
  const SimResult whole = RunSim(dir, Quote(input));
  ASSERT_EQ(whole.exitCode, 0);

  std::string firstPart = ReadFile(input);
  const std::size_t limit = firstPart.find("\"maxCalls\": 20000");
  // The limit is found by its exact text, so a change to the spacing or value in the input file
  // stops the test here and not with a garbled input later.
  ASSERT_NE(limit, std::string::npos);
  // The 17 skipped characters are the length of the text searched for: 10 for the quoted name, 2
  // for the colon and space, 5 for 20000.
  firstPart = firstPart.substr(0, limit) + "\"maxCalls\": 100" + firstPart.substr(limit + 17);
  WriteFile(dir / "first.json", firstPart);
  const SimResult head = RunSim(dir, Quote((dir / "first.json").string()));
  ASSERT_EQ(head.exitCode, 0) << head.err;
  // Exactly 100 calls shows that the limit cut the shot short. A shot that had already ended would
  // leave nothing to continue.
  ASSERT_EQ(Int(ParseOutput(head.out)["calls"]), 100);

  // The output, with the step length added, is the next input.
  const std::string next = std::string("{\"time\":0.015,") + head.out.substr(1);
  WriteFile(dir / "next.json", next);
  const SimResult rest = RunSim(dir, Quote((dir / "next.json").string()));
  ASSERT_EQ(rest.exitCode, 0) << rest.err;
  // The output's own counters are not input fields. They must bring a warning and not an error, or
  // output could not be fed back as it is.
  EXPECT_NE(rest.err.find("warning: calls is not a known field"), std::string::npos) << rest.err;
  const auto a = ParseOutput(whole.out);
  const auto b = ParseOutput(rest.out);
  EXPECT_EQ(Int(a["calls"]), 100 + Int(b["calls"]));
  // Only the text from the balls on is compared, because the fields before it count calls and list
  // returns, which differ between a whole shot and its second part.
  const std::string wholeBalls = whole.out.substr(whole.out.find("\"balls\""));
  const std::string restBalls = rest.out.substr(rest.out.find("\"balls\""));
  EXPECT_EQ(wholeBalls, restBalls);
}

TEST(OrvSimTest, BadInputsNameTheFieldAndPrintNothing) {
  struct Case {
    const char* input;
    const char* message;
  };
  // Each message starts with the path of the field, with balls counted from 0. NaN and -Infinity
  // must get past the parser to be refused by name. An empty ball object is valid, so the cases
  // with [{}] fail only on their other field. 3000000000 is there because it does not fit a 32-bit
  // int.
  const Case cases[] = {
      {"{\"balls\": [{\"x\": 1,}]}", "malformed JSON at offset"},
      {"", "malformed JSON at offset 0"},
      {"[1, 2]", "(document): expected an object"},
      {"{\"time\": 0.015}", "balls: missing"},
      {"{\"balls\": {}}", "balls: expected a list"},
      {"{\"balls\": []}", "balls: must hold at least one ball"},
      {"{\"balls\": [1]}", "balls[0]: expected an object"},
      {"{\"balls\": [{\"vx\": \"12\"}]}", "balls[0].vx: expected a number"},
      {"{\"balls\": [{}, {\"y\": null}]}", "balls[1].y: expected a number"},
      {"{\"balls\": [{\"vx\": NaN}]}", "balls[0].vx: must be a finite number"},
      {"{\"balls\": [{\"w\": {\"z\": -Infinity}}]}", "balls[0].w.z: must be a finite number"},
      {"{\"balls\": [{\"w\": [1, 2, 3]}]}", "balls[0].w: expected an object"},
      {"{\"balls\": [{\"state\": 0}]}", "balls[0].state: must be 1, 2 or 3"},
      {"{\"balls\": [{\"state\": 4}]}", "balls[0].state: must be 1, 2 or 3"},
      {"{\"balls\": [{\"state\": 1.5}]}", "balls[0].state: expected an integer"},
      {"{\"balls\": [{\"rotation\": [1, 0, 0]}]}", "balls[0].rotation: expected 9 numbers"},
      {"{\"balls\": [{\"rotation\": [1, 0, 0, 0, 1, 0, 0, 0, true]}]}", "balls[0].rotation[8]: expected a number"},
      {"{\"balls\": [{\"radius\": 0}]}", "balls[0].radius: must be positive"},
      {"{\"balls\": [{}, {\"number\": 0}]}", "balls[1].number: must be 1"},
      {"{\"balls\": [{\"pocketNum\": 3000000000}]}", "balls[0].pocketNum: must be from"},
      {"{\"time\": -0.015, \"balls\": [{}]}", "time: must be positive"},
      {"{\"time\": \"fast\", \"balls\": [{}]}", "time: expected a number"},
      {"{\"maxCalls\": 0, \"balls\": [{}]}", "maxCalls: must be from 1"},
      {"{\"firstCollistionBall\": 1.25, \"balls\": [{}]}", "firstCollistionBall: expected an integer"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto file = dir / "bad.json";
    WriteFile(file, c.input);
    const SimResult result = RunSim(dir, Quote(file.string()));
    EXPECT_EQ(result.exitCode, 2);
    // Nothing may be printed before the whole input is accepted, so a program reading the output
    // never receives part of a result.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The first newline must also be the last character, which allows exactly one line. For an
    // empty text both sides would be the largest size value and match, so the message check above
    // is needed too.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
  const SimResult missing = RunSim(dir, Quote((dir / "none.json").string()));
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
  // An unknown option ends with the same exit code as a bad input file.
  const SimResult badOption = RunSim(dir, "--frobnicate");
  EXPECT_EQ(badOption.exitCode, 2);
  EXPECT_EQ(badOption.out, "");
}

TEST(OrvSimTest, HelpDescribesTheFormats) {
  TempDir dir;
  const SimResult help = RunSim(dir, "--help");
  EXPECT_EQ(help.exitCode, 0);
  // Only key words are looked for, so the help text can be reworded as long as these names stay in
  // it.
  for (const char* part : {"SHOT", "--trace", "firstCollistionBall", "maxCalls", "rotation", "Exit codes"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
}

TEST(OrvSimTest, AStepEndedByThePassLimitIsReportedAndTheShotEnds) {
  TempDir dir;
  // The ball starts about 13.6 from pocket 4 at (0, 215), where the pull holds it and its step
  // makes no progress. No time is given, so the 0.015 in the expected message is the default step.
  WriteFile(dir / "held.json",
            "{\"maxCalls\": 3, \"balls\": [{\"x\": 6.421900221366819, \"y\": 202.98439422356074, "
            "\"vx\": -5.5785002204557275, \"vy\": 4.054429062237018}]}");
  const SimResult result = RunSim(dir, Quote((dir / "held.json").string()));
  // Reaching the pass limit is reported on standard error but is not a failure, so the exit code
  // stays 0 and the result is still printed.
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("[CollisionEngine]:RunBallCollision time[0.015] passes[1000000]"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("ball 0 captured by pocket 4"), std::string::npos) << result.err;
  // The first call captures the ball and returns true, and the second finds nothing moving and
  // returns false, hence "10". Two calls are below the limit of 3, so the shot ended by itself and
  // counts as finished.
  EXPECT_NE(result.out.find("\"calls\":2,\"finished\":true,\"returns\":\"10\""), std::string::npos) << result.out;
}

}  // namespace
