// The simulation must round every product and sum separately. A compiler
// allowed to use FMA instructions fuses some of them even with
// -ffp-contract=off (GCC's SLP vectoriser), so the built library itself is
// disassembled and searched for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string Disassemble(const std::string& file) {
  const std::string command = "objdump -d --no-show-raw-insn '" + file + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return {};
  std::string out;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
  return out;
}

TEST(NoFusedMultiplyAddTest, SimulationLibraryHasNoFmaInstructions) {
  const std::string code = Disassemble(ORV_BILLIARDS_ARCHIVE);
  // Proof that real code of the simulation was read.
  ASSERT_NE(code.find("BallBallCollisionTime"), std::string::npos) << code.substr(0, 500);
  ASSERT_NE(code.find("mulsd"), std::string::npos);
  std::size_t found = 0;
  std::string first;
  for (std::size_t pos = 0; (pos = code.find("\n", pos)) != std::string::npos;) {
    const std::size_t end = code.find('\n', pos + 1);
    const std::string line = code.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    for (const char* op : {"vfmadd", "vfmsub", "vfnmadd", "vfnmsub"}) {
      if (line.find(op) != std::string::npos) {
        if (found++ == 0) first = line;
      }
    }
    pos = end == std::string::npos ? code.size() : end;
  }
  EXPECT_EQ(found, 0u) << "first: " << first;
}

}  // namespace
