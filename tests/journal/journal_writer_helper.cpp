// Records COUNT journal entries, one call each, into the journal of the app
// laid out in DATA_DIR, as a second process writing the same journal would.
// Prints how many calls answered false.
//
//   orv_journal_writer_helper DATA_DIR NAME COUNT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "journal/OrvFileHelper.h"
#include "journal_test_support.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orv_journal_writer_helper DATA_DIR NAME COUNT\n");
    return 2;
  }
  const std::string data = argv[1], name = argv[2];
  const int count = std::atoi(argv[3]);
  orv::test::journal::ScopedAppLayout layout(data);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string folder = data + "/" + name + "-" + std::to_string(i);
    if (!OrvFileHelper::RecordIOOperation(folder, folder, OrvIOOperations::NONE)) ++failed;
  }
  std::printf("%d\n", failed);
  return 0;
}
