// Performs one journalled folder operation on the app laid out in a data
// folder, and stops itself with SIGKILL just before its Nth file-system call
// that changes the disk (a write is cut in half first). With N = 0 it runs to
// the end and prints how many such calls it made.
//
//   orv_journal_crash_helper move|clean|startup DATA_DIR N

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "journal/OrvJournalledIO.h"
#include "journal/OrvStartupRepair.h"
#include "journal_test_support.h"

namespace {

using namespace orv::test::journal;

class KillingFileOps final : public CountingFileOps {
 public:
  explicit KillingFileOps(int killAt) : killAt_(killAt) {}

  ssize_t Write(int fd, const void* buf, size_t count) override {
    if (calls() + 1 == killAt_ && count > 1) {
      orv::FileOps::Write(fd, buf, count / 2);
      Die();
    }
    return CountingFileOps::Write(fd, buf, count);
  }

 protected:
  int Before(int n, MutatingCall) override {
    if (n == killAt_) Die();
    return 0;
  }

 private:
  [[noreturn]] static void Die() {
    ::kill(::getpid(), SIGKILL);
    std::abort();
  }
  int killAt_;
};

int Usage() {
  std::fprintf(stderr, "usage: orv_journal_crash_helper move|clean|startup DATA_DIR KILL_AT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string scenario = argv[1];
  char* end = nullptr;
  const long killAt = std::strtol(argv[3], &end, 10);
  if (*end != '\0' || killAt < 0) return Usage();

  ScopedAppLayout layout(argv[2]);
  const std::string updates = OrvStartupRepair::UpdateDataPath();
  const std::string temporary = std::string(argv[2]) + "/OrvGame/UpdatesTemporary";
  KillingFileOps ops(static_cast<int>(killAt));
  {
    orv::ScopedFileOps installed(ops);
    if (scenario == "move")
      OrvJournalledIO::Move(temporary, updates);
    else if (scenario == "clean")
      OrvJournalledIO::Clean(updates);
    else if (scenario == "startup")
      OrvStartupRepair::Run(FileVersionHooks(updates, "2.0.1"));
    else
      return Usage();
  }
  std::printf("%d\n", ops.calls());
  return 0;
}
