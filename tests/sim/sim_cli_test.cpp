// The orv-sim binary's server-side commands on real files: batch, verify,
// the answers against the JSON Schema of docs/ and a second JSON reader, the
// long-step set-ups, and inputs refused before they are read.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "reference_cases.h"
#include "shot_service.h"
#include "sim_test_support.h"

namespace {

using orv::test::ReadFile;
using orv::test::TempDir;
using orv::test::WriteFile;
using sim_test::DataPath;
using sim_test::RunSim;

const char* const kGolden[] = {"break_1700_offset", "random_many_2",  "random_many_33", "random_many_5",
                               "random_seed_1077",  "random_seed_11", "random_seed_3",  "random_seed_4096",
                               "random_seed_555",   "random_seed_77"};

// getline drops each newline, so a final newline adds no empty entry: "a\nb\n" and "a\nb" both
// give two lines. An empty line in the middle is kept as an empty string and would show up in a
// size check.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Only one trailing newline is dropped, so the text can be compared byte for byte with an entry
// from Lines, which has none either.
std::string Golden(const char* name) {
  std::string text = ReadFile(DataPath(std::string("sim/") + name + ".expected.json"));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(BatchTest, AnswersEveryLineInOrderAndGoesOnAfterBadOnes) {
  TempDir dir;
  std::string input;
  for (const char* name : kGolden)
    input += sim_test::OneLine(DataPath(std::string("sim/") + name + ".input.json")) + "\n";
  // The comma before the closing brace is what makes this line invalid JSON.
  input += "{\"balls\": [{\"x\": 1,}]}\n";                                            // line 11: malformed
  input += "\n   \n";                                                                 // blank lines are skipped
  // The padding alone is 1048576 bytes, so the JSON around it takes the line past the limit while
  // it stays well formed.
  input += "{\"id\": \"big\", \"balls\": [{}]," + std::string(1 << 20, ' ') + "}\n";  // line 14: over the byte limit
  input += "{\"id\": 42, \"time\": 5, \"balls\": [{}]}\n";                            // line 15: over the step limit
  // The missing newline checks that the last shot is still answered when the input ends in the
  // middle of a line.
  input += "{\"id\": \"last\", \"maxCalls\": 3, \"balls\": [{\"vx\": 10}]}";          // line 16, no newline at the end
  WriteFile(dir / "shots.jsonl", input);

  // One run gets the file as an argument and the other on standard input, so the comparison below
  // covers both ways in as well as the job counts.
  const auto one = RunSim({"batch", (dir / "shots.jsonl").string(), "--jobs", "1"});
  const auto many = RunSim({"batch", "--jobs", "8"}, (dir / "shots.jsonl").string());
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(many.exitCode, 0) << many.err;
  EXPECT_EQ(one.out, many.out) << "the order and the bits do not depend on the threads";
  EXPECT_NE(many.err.find("orv-sim batch: 14 shots (3 refused) in "), std::string::npos) << many.err;
  EXPECT_NE(many.err.find(" shots/s on 8 jobs"), std::string::npos) << many.err;

  const auto lines = Lines(many.out);
  // This has to be fatal, because the checks below index up to lines[13].
  ASSERT_EQ(lines.size(), 14u);
  // This compares text, not numbers: a change in field order or in how a double is written fails
  // here even when the values are equal.
  for (std::size_t i = 0; i < std::size(kGolden); ++i) EXPECT_EQ(lines[i], Golden(kGolden[i])) << kGolden[i];
  EXPECT_NE(lines[10].find("\"line\":11,\"error\":\"malformed JSON at offset"), std::string::npos) << lines[10];
  EXPECT_NE(lines[11].find("\"line\":14,"), std::string::npos) << lines[11];
  EXPECT_NE(lines[11].find("the limit is 1048576 bytes"), std::string::npos) << lines[11];
  EXPECT_NE(lines[12].find("{\"format\":1,\"id\":42,\"line\":15,\"error\":\"time: a step of at most 0.1 s"),
            std::string::npos)
      << lines[12];
  // rfind with position 0 can match only at the start, so this is a prefix test. With maxCalls 3
  // the shot stops after three calls with the ball still moving, hence finished is false.
  EXPECT_EQ(lines[13].rfind("{\"format\":1,\"id\":\"last\",\"calls\":3,\"finished\":false,", 0), 0u) << lines[13];
  // Indices 10 to 12 are the refusals and must fit the error schema; the others must fit the
  // result schema.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(sim_test::MatchesSchema(lines[i], i >= 10 && i < 13 ? "error" : "result")) << "line " << i;
  // Each answer is the one the core gives in process.
  EXPECT_EQ(lines[13], orvsim::AnswerShot("{\"id\": \"last\", \"maxCalls\": 3, \"balls\": [{\"vx\": 10}]}",
                                          orvsim::ServiceOptions{.checks = false})
                           .json);
}

// The same ball at x 600 is played to its end by default and refused as implausible with --checks.
TEST(BatchTest, ChecksAreOffUnlessAskedFor) {
  TempDir dir;
  WriteFile(dir / "outside.jsonl", "{\"balls\": [{\"x\": 600, \"vx\": -100}]}\n");
  const auto played = RunSim({"batch", (dir / "outside.jsonl").string()});
  EXPECT_NE(played.out.find("\"finished\":true"), std::string::npos) << played.out;
  const auto checked = RunSim({"batch", "--checks", (dir / "outside.jsonl").string()});
  // In a batch a refused shot is reported in its answer line, not in the exit code, so the command
  // still ends with 0.
  EXPECT_EQ(checked.exitCode, 0);
  EXPECT_NE(checked.out.find("\"kind\":\"implausible\""), std::string::npos) << checked.out;
}

TEST(SchemaTest, InputsAndOutputsMatchTheDocumentedSchema) {
  for (const char* name : kGolden) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sim_test::MatchesSchema(ReadFile(DataPath(std::string("sim/") + name + ".input.json")), "shot"));
    EXPECT_TRUE(sim_test::MatchesSchema(Golden(name), "result"));
  }
  // A traced run must still leave standard output as one document that fits the result schema.
  const auto traced = RunSim({"--trace", DataPath("sim/random_many_33.input.json").string()});
  EXPECT_TRUE(sim_test::MatchesSchema(traced.out, "result"));
  // The schema is not a formality: a result without "finished" is not one.
  std::string broken = Golden("random_many_2");
  // 16 is the length of the text being cut, from its opening quote to the comma, so what remains
  // is valid JSON that only lacks the field. If the golden file did not hold the text, find would
  // give npos and replace would throw.
  broken.replace(broken.find("\"finished\":true,"), 16, "");
  EXPECT_FALSE(sim_test::MatchesSchema(broken, "result"));
}

// Python's json module read "-0" as the integer 0 and "1" as an integer; the
// answers must give every reader the same double.
TEST(SchemaTest, PythonsJsonModuleReadsEveryDoubleBackBitForBit) {
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  TempDir dir;
  const std::string out = Golden("random_many_5");
  // Without a negative zero in the data the sign comparison at the end would prove nothing.
  ASSERT_NE(out.find("-0.0"), std::string::npos) << "the case should hold a negative zero";
  WriteFile(dir / "result.json", out);
  // The script prints one line per number in the order x, y, vx, vy, w, rotation. The C++ loop
  // below must walk the fields in the same order, since the two lists are matched by index. A
  // value that Python reads as an integer has no hex form here and is printed as "not a float"
  // instead.
  WriteFile(dir / "read.py", R"(import json, sys
d = json.load(open(sys.argv[1]))
for b in d["balls"]:
    for v in [b["x"], b["y"], b["vx"], b["vy"], b["w"]["x"], b["w"]["y"], b["w"]["z"]] + b["rotation"]:
        print(v.hex() if isinstance(v, float) else "not a float: %r" % v)
)");
  const auto r = orv::test::RunProcess(python, {(dir / "read.py").string(), (dir / "result.json").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  rapidjson::Document doc;
  // Numbers are kept as their text, so strtod does the conversion below and rapidjson's own number
  // parsing plays no part in the comparison.
  doc.Parse<rapidjson::kParseNumbersAsStringsFlag>(out.c_str());
  std::vector<std::string> ours;
  for (const auto& b : doc["balls"].GetArray()) {
    std::vector<const rapidjson::Value*> fields = {&b["x"],      &b["y"],      &b["vx"],    &b["vy"],
                                                   &b["w"]["x"], &b["w"]["y"], &b["w"]["z"]};
    for (const auto& m : b["rotation"].GetArray()) fields.push_back(&m);
    for (const auto* f : fields) {
      const double d = std::strtod(f->GetString(), nullptr);
      // Python's float.hex: "0x1.8p+3", "-0x0.0p+0", "0x0.0000000000001p-1022".
      char text[64];
      // %a prints zero without the fraction that Python writes. The sign has to come from signbit,
      // because -0.0 == 0.0 is true and both zeros take this branch.
      if (d == 0.0) {
        std::snprintf(text, sizeof text, "%s0x0.0p+0", std::signbit(d) ? "-" : "");
      } else if (std::fpclassify(d) == FP_SUBNORMAL) {
        // Thirteen digits are asked for so that a subnormal keeps the leading zeros of its
        // fraction, as in Python's form.
        std::snprintf(text, sizeof text, "%.13a", d);
      } else {
        std::snprintf(text, sizeof text, "%a", d);
      }
      ours.push_back(text);
    }
  }
  const auto theirs = Lines(r.out);
  // Both lists are indexed together below, so a differing count must stop the test here.
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // printf drops trailing zeros of the fraction and Python keeps 13 digits: compare the doubles.
    EXPECT_EQ(std::strtod(theirs[i].c_str(), nullptr), std::strtod(ours[i].c_str(), nullptr)) << theirs[i];
    // -0.0 and 0.0 compare equal as doubles, so a lost sign is caught only by this look at the
    // first character.
    EXPECT_EQ(theirs[i].front() == '-', ours[i].front() == '-') << theirs[i] << " / " << ours[i];
    // strtod turns "not a float: 0" into 0.0, which would equal a real zero in our list and pass
    // the checks above. This line catches it.
    EXPECT_EQ(theirs[i].find("not a float"), std::string::npos) << theirs[i];
  }
}

// The exit code carries the verdict: 0 for identical, 1 for a difference, 2 for a request that was
// not compared.
TEST(VerifyCommandTest, ExitsZeroWhenIdenticalOneWhenNotTwoWhenRefused) {
  TempDir dir;
  const std::string shot = sim_test::OneLine(DataPath("sim/random_many_2.input.json"));
  const std::string result = Golden("random_many_2");
  // The 8 skips the text "balls": with its quotes and colon. The 9 is those 8 plus the closing
  // brace of the result, so this works only while balls is the last field.
  const std::string balls = result.substr(result.find("\"balls\":") + 8, result.size() - result.find("\"balls\":") - 9);
  auto write = [&](const std::string& name, const std::string& claim) {
    // The shot's last closing brace is cut off, the id and the claim are added, and a new brace
    // closes the object.
    WriteFile(dir / name, shot.substr(0, shot.rfind('}')) + ",\"id\":\"c-1\",\"claim\":" + claim + "}");
    return (dir / name).string();
  };
  const auto same = RunSim({"verify", write("same.json", "{\"balls\":" + balls + "}")});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.out.rfind("{\"format\":1,\"id\":\"c-1\",\"identical\":true,\"calls\":", 0), 0u) << same.out;
  EXPECT_TRUE(sim_test::MatchesSchema(same.out, "verifyAnswer"));
  // The balls are still right and only the first collision differs, so the answer must name that
  // quantity. The claim before it left the quantity out and was identical: what a claim omits is
  // not compared.
  const auto other = RunSim({"verify", write("other.json", "{\"balls\":" + balls + ",\"firstCollistionBall\":0}")});
  EXPECT_EQ(other.exitCode, 1) << other.err;
  EXPECT_NE(other.out.find("\"difference\":{\"quantity\":\"firstCollistionBall\",\"claimed\":0,"), std::string::npos)
      << other.out;
  const auto refused = RunSim({"verify", write("bad.json", "{\"balls\":[]}")});
  EXPECT_EQ(refused.exitCode, 2);
  // A refusal goes to standard error alone, so a caller reading standard output never takes it for
  // a verdict.
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("claim.balls: expected a list of"), std::string::npos) << refused.err;
  // The checks are on by default and can be turned off.
  WriteFile(dir / "fast.json", "{\"balls\":[{\"vx\":20000}],\"claim\":{\"balls\":[{}]}}");
  // The speed of 20000 is over the cap, so the request is refused although its claim, one ball
  // with no fields, could not differ.
  const auto fast = RunSim({"verify", (dir / "fast.json").string()});
  EXPECT_EQ(fast.exitCode, 2);
  EXPECT_NE(fast.err.find("beyond the cap"), std::string::npos) << fast.err;
  // A claim of no quantity is identical to anything.
  EXPECT_EQ(RunSim({"verify", "--no-checks", (dir / "fast.json").string()}).exitCode, 0);
}

// The set-ups whose one step needs far more passes than usual, through the binary.
TEST(LongStepTest, TheFiniteOneKeepsItsBitsAndTheEndlessOnesEnd) {
  TempDir dir;
  std::string lines;
  // The order matters below: answer 0 is the finite set-up, answers 1 and 2 are the endless ones.
  for (const char* name : {"finite_64162_passes", "endless_jaw_pull_never_ends", "endless_snap_treadmill_a"}) {
    rapidjson::Document doc;
    const std::string text = ReadFile(DataPath(std::string("long-steps/") + name + ".json"));
    doc.Parse(text.c_str());
    const std::string file = ReadFile(DataPath(std::string("long-steps/") + name + ".json"));
    // The "input" object, verbatim, keeps every number's text.
    const auto start = file.find("\"input\": ") + 9;
    // The cut relies on the layout of the fixture: "expected" must follow "input" directly, on a
    // new line indented by one space.
    const auto end = file.find(",\n \"expected\"");
    std::string input = file.substr(start, end - start);
    std::string line;
    for (const char c : input)
      if (c != '\n') line += c;
    // The treadmill's file plays one call; let it play on to its end.
    if (const auto at = line.find("\"maxCalls\": 1,"); at != std::string::npos)
      line.replace(at, 14, "\"maxCalls\": 20,");
    // Batch takes one shot per line, so the newlines inside the fixture's object were dropped
    // above and one is added here to end the shot.
    lines += line + "\n";
  }
  WriteFile(dir / "long.jsonl", lines);
  const auto r = RunSim({"batch", (dir / "long.jsonl").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto answers = Lines(r.out);
  ASSERT_EQ(answers.size(), 3u);

  const auto fixture = billiards_test::LoadJson(DataPath("long-steps/finite_64162_passes.json"));
  const auto& expected = fixture["expected"];
  rapidjson::Document finite;
  // With numbers kept as text, the doubles go through strtod and can be compared bit for bit, and
  // GetString works on every number, calls included.
  finite.Parse<rapidjson::kParseNumbersAsStringsFlag>(answers[0].c_str());
  EXPECT_STREQ(finite["calls"].GetString(), std::to_string(expected["calls"].GetInt()).c_str());
  EXPECT_STREQ(finite["returns"].GetString(), expected["returns"].GetString());
  for (rapidjson::SizeType i = 0; i < expected["balls"].Size(); ++i) {
    const auto& e = expected["balls"][i];
    const auto& b = finite["balls"][i];
    for (const char* q : {"x", "y", "vx", "vy"})
      EXPECT_PRED_FORMAT2(billiards_test::BitsEqual, std::strtod(b[q].GetString(), nullptr), billiards_test::Hex(e[q]))
          << "ball " << i << " " << q;
  }
  // The second and third answers must end as finished within three calls, although the treadmill
  // was allowed twenty.
  for (std::size_t k = 1; k < 3; ++k) {
    EXPECT_NE(answers[k].find("\"finished\":true"), std::string::npos) << answers[k].substr(0, 200);
    rapidjson::Document d;
    d.Parse(answers[k].c_str());
    EXPECT_LE(d["calls"].GetInt(), 3) << answers[k].substr(0, 200);
  }
  // How the endless steps were ended is told on standard error, by a capture in one message and by
  // bringing both balls to rest in the other.
  EXPECT_NE(r.err.find("ball 0 captured by pocket 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ball 0 brought to rest, ball 1 brought to rest"), std::string::npos) << r.err;
}

TEST(InputSizeTest, FoldersDevicesAndOversizedFilesAreRefusedBeforeTheyAreRead) {
  TempDir dir;
  // One byte over the limit, 1048577, which the expected message repeats.
  WriteFile(dir / "huge.json", std::string((1 << 20) + 1, ' '));
  // The case file itself is small and valid JSON; what must be refused is the device that it names
  // as an image.
  WriteFile(dir / "case.json", "{\"mask\": \"/dev/zero\", \"glyphs\": \"/dev/zero\", \"type\": 1}");
  struct Case {
    std::vector<std::string> args;
    std::string stdinFile;
    const char* says;
  };
  // A regular file is refused with its exact size, while /dev/zero has no end to measure and can
  // only be reported as more than the limit. The last case names an output folder that does not
  // exist in the fresh temporary folder.
  const Case cases[] = {
      {{dir.str()}, "/dev/null", "is a folder, not a file"},
      {{"verify", dir.str()}, "/dev/null", "is a folder, not a file"},
      {{"batch", dir.str()}, "/dev/null", "is a folder, not a file"},
      {{"render", dir.str(), "--out", (dir / "o.png").string()}, "/dev/null", "is a folder, not a file"},
      {{(dir / "huge.json").string()}, "/dev/null", "1048577 bytes; the limit is 1048576 bytes"},
      {{"/dev/zero"}, "/dev/null", "more than 1048576 bytes; the limit is 1048576 bytes"},
      {{"-"}, "/dev/zero", "more than 1048576 bytes"},
      {{"render", (dir / "case.json").string(), "--out", (dir / "o.png").string()},
       "/dev/null",
       "/dev/zero: not a PNG file"},
      {{"render", DataPath("../render/cli/ball09_turned.json").string(), "--out", (dir / "no/such/o.png").string()},
       "/dev/null",
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.says);
    const auto started = std::chrono::steady_clock::now();
    const auto r = RunSim(c.args, c.stdinFile);
    // The bound is far above what a refusal needs. It is there to notice a command that goes on
    // reading a device that never ends.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(VersionTest, EveryCommandAnswersVersionAndHelp) {
  const auto v = RunSim({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out.rfind("orv-sim ", 0), 0u);
  EXPECT_NE(v.out.find("(shot format 1)"), std::string::npos) << v.out;
  // serve is included: with --help it must print its usage and exit, not start listening.
  for (const char* command : {"batch", "verify", "serve", "render"}) {
    const auto h = RunSim({command, "--help"});
    EXPECT_EQ(h.exitCode, 0) << command;
    EXPECT_NE(h.out.find("Usage:"), std::string::npos) << command;
  }
  // Option values that cannot be used, no jobs at all or an address that is none, end with the
  // same exit code 2 as refused input.
  EXPECT_EQ(RunSim({"batch", "--jobs", "0"}).exitCode, 2);
  EXPECT_EQ(RunSim({"serve", "--listen", "nowhere"}).exitCode, 2);
}

}  // namespace
