#pragma once
// Folder operations wrapped in the default journal: record the operation,
// perform it, and remove the record only once it has succeeded. Whatever a
// crash or a failure leaves half done is then finished by the start-up repair.
// Each returns true when the operation itself succeeded; when its record could
// not be written the operation is not attempted and the result is false.

#include <string>

class OrvJournalledIO {
 public:
  static bool Move(const std::string& srcDir, const std::string& targetDir);
  static bool Clean(const std::string& dir);
  // Deletes dir itself with everything in it; a replay of its record after a
  // crash empties the folder instead.
  static bool Delete(const std::string& dir);
};
