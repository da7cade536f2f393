// The journal "OrvIORecord.txt", as a crash or another program may leave it.
// What parses must write back to a text that parses to the same record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "journal/OrvIORecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OrvIORecord record;
  try {
    record = OrvIORecord::FromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const OrvIORecordParseError&) {
    return 0;
  }
  const OrvIORecord again = OrvIORecord::FromJSON(record.ToJSON());
  ORV_FUZZ_CHECK(again == record);
  return 0;
}
