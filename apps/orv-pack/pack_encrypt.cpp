// orv-pack encrypt SRC OUT: copies a folder tree, encrypting every ".lua" file
// into the form the player's script loader decrypts. The tree is built beside
// OUT and moved into place at the end, so a failed run leaves no OUT behind.

#include <cstdio>
#include <fstream>
#include <memory>

#include "commands.h"
#include "pack_output.h"
#include "pack_source.h"
#include "pack_steps.h"
#include "scriptcrypto/LuaFileEncryptor.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

struct EncryptOptions {
  std::string source;
  std::string output;
  bool force = false;
};

bool IsScript(const fs::path& path) { return path.extension() == ".lua"; }

void CopyPermissions(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const auto perms = fs::status(from, ec).permissions();
  if (!ec) fs::permissions(to, perms, ec);
  if (ec) throw std::runtime_error("cannot set the permissions of " + to.string() + ": " + ec.message());
}

void CopyFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (ec) throw std::runtime_error("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

int RunEncrypt(const EncryptOptions& options) {
  StagedOutput out(options.output, StagedOutput::Kind::Folder,
                   OutputRules{"encrypt", IsEncryptedTree, options.force, {options.source}});
  const EncryptCounts counts = EncryptTree(options.source, "SRC", out.temp());
  out.Commit();
  std::printf("orv-pack encrypt: wrote %s (%zu scripts encrypted, %zu already encrypted, %zu other files copied)\n",
              options.output.c_str(), counts.encrypted, counts.already_encrypted, counts.copied);
  return 0;
}

}  // namespace

bool IsEncryptedTree(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  if (fs::is_empty(path, ec)) return true;
  // Only a tree whose scripts are all encrypted, with at least one, is taken for an earlier output.
  bool any = false;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || !IsScript(it->path())) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<std::uint8_t> head(64);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (!orv::LuaFileEncryptor::IsEncrypted(head)) return false;
    any = true;
  }
  return any && !ec;
}

EncryptCounts EncryptTree(const fs::path& source, const std::string& what, const fs::path& folder) {
  const SourceListing listing = ListSource(source, what, HiddenNames::Keep);
  Progress progress("orv-pack encrypt", listing.file_count, "files");
  EncryptCounts counts;
  std::error_code ec;
  for (const SourceEntry& entry : listing.entries) {
    const fs::path to = folder / entry.relative;
    if (entry.is_folder) {
      if (!fs::create_directory(to, ec) && ec)
        throw std::runtime_error("cannot create " + to.string() + ": " + ec.message());
      continue;
    }
    if (IsScript(entry.relative)) {
      const auto plain = ReadInputFile(entry.file);
      // A script encrypted before is kept as it is, so a second run over a
      // packed tree does not wrap it twice.
      if (orv::LuaFileEncryptor::IsEncrypted(plain)) {
        WriteOutputFile(to, plain);
        ++counts.already_encrypted;
      } else {
        WriteOutputFile(to, orv::LuaFileEncryptor::Encrypt(plain));
        ++counts.encrypted;
      }
    } else {
      CopyFile(entry.file, to);
      ++counts.copied;
    }
    CopyPermissions(entry.file, to);
    progress.Step();
  }
  // Folders last, deepest first, so a read-only folder is filled before it is closed.
  for (auto it = listing.entries.rbegin(); it != listing.entries.rend(); ++it)
    if (it->is_folder) CopyPermissions(it->file, folder / it->relative);
  CopyPermissions(source, folder);
  return counts;
}

void AddEncryptCommand(orv::cli::Program& program) {
  auto options = std::make_shared<EncryptOptions>();
  CLI::App* command = program.AddCommand(
      "encrypt",
      "Copies the folder SRC to OUT, encrypting every .lua file with the player's built-in script key; "
      "other files are copied as they are and the tree is kept",
      [options] { return RunEncrypt(*options); });
  command->add_option("SRC", options->source, "folder of scripts to encrypt")->required();
  command
      ->add_option("OUT", options->output,
                   "folder to write; an earlier output of encrypt (a tree whose scripts are all encrypted) is "
                   "replaced, missing parent folders are created")
      ->required();
  command->add_flag("-f,--force", options->force, "replace OUT even when it is not an earlier output of encrypt");
}

}  // namespace orvpack
