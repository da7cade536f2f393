// orv-pack update SRC OUT --version V [--package KEY=DIR ...] [--sign KEY.pem]
//
// Builds the update server's folder: every file below SRC under its path
// (its key), each package folder DIR as a zip archive under KEY, and the file
// manifest "OrvProjectMainManifest.json" with every entry's MD5, SHA-256 and
// size, each package's file list, and a Hash that names this revision. With
// --sign the manifest's exact bytes are signed with the Ed25519 key and the
// signature written beside it as "OrvProjectMainManifest.json.sig"; the
// public key that clients check it with is printed.
//
// Archives are reproducible: entries in path order with a fixed time stamp,
// so the same input gives the same bytes, MD5s and Hash.

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "assets/OrvAssetConsts.h"
#include "base/ContainedPath.h"
#include "commands.h"
#include "engine/zip_writer.h"
#include "pack_output.h"
#include "pack_source.h"
#include "pack_values.h"
#include "update/ManifestSignature.h"
#include "update/OrvDownloadFileManifest.h"
#include "update/OrvHashHelper.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

// Stored in the manifest as serializedVersion. It is not part of the text behind Hash, so changing
// it alone leaves Hash as it was.
constexpr int kFormatRevision = 1;

// packages holds the raw KEY=DIR arguments, which ParsePackage splits later. sign is the path of
// the key file, and empty means an unsigned manifest.
struct UpdateOptions {
  std::string source;
  std::string output;
  std::string version;
  std::vector<std::string> packages;
  std::string sign;
  bool force = false;
};

// The file list is taken once, so the clash check, the progress total and the archive all work
// from the same names.
struct PackageSource {
  std::string key;
  fs::path folder;
  std::vector<std::pair<std::string, fs::path>> files;
};

struct Digests {
  std::string md5;
  std::string sha256;
  std::int64_t size = 0;
};

const std::string kManifestName(OrvAssetConsts::OrvProjectMainManifest);

// An empty folder may be replaced freely; any other must have the manifest at its root to count as
// an earlier output.
bool IsUpdateFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) && (fs::is_empty(path, ec) || fs::exists(path / kManifestName, ec));
}

// Keys become paths below the staged folder, so one that climbs out of it must be refused before
// anything is written. The manifest and signature names are reserved even in an unsigned run, but
// only at the root: "sub/" followed by the manifest's name is accepted.
void CheckKey(const std::string& key, const std::string& what) {
  if (const auto reason = WhyPathEscapes(key))
    throw BadInput(what + " " + key + " cannot be a key of the manifest: " + *reason);
  if (key == kManifestName || key == kManifestName + std::string(orv::kManifestSignatureSuffix))
    throw BadInput(what + " " + key + " would take the place of the manifest");
}

// Splits at the first "=", so "packs/a=/data/x=y" gives the key "packs/a" and the folder
// "/data/x=y". A key therefore cannot contain "=", while a folder can.
PackageSource ParsePackage(const std::string& argument) {
  const auto equals = argument.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == argument.size())
    throw BadInput("--package " + argument + " is not KEY=DIR");
  PackageSource package{argument.substr(0, equals), argument.substr(equals + 1), {}};
  CheckKey(package.key, "the package");
  std::error_code ec;
  if (!fs::is_directory(package.folder, ec))
    throw BadInput("the package folder " + package.folder.string() + " does not exist");
  package.files = ListFiles(package.folder, true);
  // ListFiles accepts an empty folder, so the refusal has to happen here. A folder with nothing
  // but hidden files counts as empty too.
  if (package.files.empty()) throw BadInput("the package folder " + package.folder.string() + " holds no files");
  for (const auto& [path, file] : package.files)
    if (const auto reason = WhyPathEscapes(path))
      throw BadInput("the file " + file.string() + " cannot go into a package: " + *reason);
  return package;
}

// Copies from to to in chunks, hashing on the way, so a large file is never
// held whole in memory.
Digests CopyAndHash(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw BadInput("cannot read " + from.string());
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (ec || !out) throw std::runtime_error("cannot write " + to.string());
  using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
  // The smart pointers free both contexts on every way out, including the throws below.
  Context md5(EVP_MD_CTX_new(), &EVP_MD_CTX_free), sha(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!md5 || !sha || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("cannot start the digests");
  Digests digests;
  std::vector<char> buffer(1 << 20);
  // A short last read sets the stream's fail state but still delivers bytes, so gcount() decides
  // what is used. A file of 2.5 MiB gives two full 1 MiB blocks and one half block, and then the
  // loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto count = in.gcount();
    if (count <= 0) break;
    EVP_DigestUpdate(md5.get(), buffer.data(), static_cast<std::size_t>(count));
    EVP_DigestUpdate(sha.get(), buffer.data(), static_cast<std::size_t>(count));
    out.write(buffer.data(), count);
    digests.size += count;
  }
  // The loop also stops on a read error. Only bad() tells that from a normal end of file; without
  // the test a truncated copy would be listed with matching hashes.
  if (in.bad()) throw BadInput("cannot read " + from.string());
  // Closed before the test because the last buffered bytes may fail only when they are flushed.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + to.string());
  std::uint8_t md5_bytes[EVP_MAX_MD_SIZE], sha_bytes[EVP_MAX_MD_SIZE];
  unsigned int md5_length = 0, sha_length = 0;
  EVP_DigestFinal_ex(md5.get(), md5_bytes, &md5_length);
  EVP_DigestFinal_ex(sha.get(), sha_bytes, &sha_length);
  // The buffers have room for the largest digest, and the returned length selects the valid part:
  // 16 bytes or 32 hex digits for MD5, 32 bytes or 64 digits for SHA-256.
  digests.md5 = Hex(std::span(md5_bytes, md5_length));
  digests.sha256 = Hex(std::span(sha_bytes, sha_length));
  return digests;
}

// The in-memory counterpart of CopyAndHash, used for files that go into an archive and for the
// finished archive.
Digests HashBytes(std::span<const std::uint8_t> bytes) {
  return {OrvHashHelper::CalcMD5(bytes), OrvHashHelper::CalcSHA256(bytes), static_cast<std::int64_t>(bytes.size())};
}

// The manifest field Hash carries the MD5; the SHA-256 has a field of its own.
OrvDownloadFileInfo Entry(const std::string& key, const Digests& digests, OrvDownloadFileType type) {
  OrvDownloadFileInfo info;
  info.File = key;
  info.Hash = digests.md5;
  info.SHA256 = digests.sha256;
  info.Size = digests.size;
  info.Type = static_cast<std::int32_t>(type);
  return info;
}

// Two sources must not claim one path: a key, a package's extracted file, or
// a folder of another of them.
void CheckClashes(const std::vector<std::pair<std::string, fs::path>>& files,
                  const std::vector<PackageSource>& packages) {
  std::map<std::string, std::string> owner;  // path in the update folders -> what puts it there
  // emplace keeps the first claimant, so the message can name both sides of the clash.
  auto claim = [&](const std::string& path, const std::string& what) {
    const auto [it, inserted] = owner.emplace(path, what);
    if (!inserted) throw BadInput(what + " and " + it->second + " both take the path " + path);
  };
  for (const auto& [path, file] : files) claim(path, "the file " + file.string());
  for (const PackageSource& p : packages) {
    claim(p.key, "the package " + p.key);
    // Packed files are claimed under their own paths, not below the package's key, so the same
    // path in two packages is a clash.
    for (const auto& [path, file] : p.files) claim(path, "the file " + file.string() + " of the package " + p.key);
  }
  // Looks up each leading folder of every path: "a/b/c" tests "a" and then "a/b". If a file is
  // itself called "a", it would have to be a file and a folder at once, which no file system
  // allows.
  for (const auto& [path, what] : owner)
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      if (const auto it = owner.find(path.substr(0, slash)); it != owner.end())
        throw BadInput(it->second + " takes the path " + it->first + ", which " + what + " needs as a folder");
}

void RunUpdate(const UpdateOptions& options) {
  if (!IsBundleVersion(options.version))
    throw BadInput("the version " + options.version + " is not two to four numbers separated by dots");
  const fs::path source(options.source);
  std::error_code ec;
  if (!fs::is_directory(source, ec)) throw BadInput("the source folder " + source.string() + " does not exist");
  const auto files = ListFiles(source, true);
  for (const auto& [key, file] : files) CheckKey(key, "the file");
  std::vector<PackageSource> packages;
  // CheckClashes would also catch a repeated key; testing here gives a plainer message.
  std::set<std::string> package_keys;
  for (const std::string& argument : options.packages) {
    packages.push_back(ParsePackage(argument));
    if (!package_keys.insert(packages.back().key).second)
      throw BadInput("the package " + packages.back().key + " is given twice");
  }
  if (files.empty() && packages.empty()) throw BadInput("there is nothing to offer: " + source.string() + " is empty");
  CheckClashes(files, packages);
  std::string private_key;
  if (!options.sign.empty()) {
    const auto bytes = ReadInputFile(options.sign);
    private_key.assign(bytes.begin(), bytes.end());
    try {
      // Called only to learn whether the key is usable, and the result is dropped. Doing it here
      // makes a bad key fail before the copying and packing rather than at the signing step.
      orv::PublicKeyOfPrivateKey(private_key);
    } catch (const std::exception& e) {
      throw BadInput("--sign " + options.sign + ": " + e.what());
    }
  }

  // Each package folder is a source as well, so OUT may not overlap any of them.
  std::vector<fs::path> inputs{options.source};
  for (const PackageSource& p : packages) inputs.push_back(p.folder);
  // The checks above only read, so a run they refuse has created nothing. From here on, a throw
  // discards the staged folder.
  StagedOutput out(options.output, StagedOutput::Kind::Folder,
                   OutputRules{"update", IsUpdateFolder, options.force, inputs});
  std::size_t total = files.size();
  for (const PackageSource& p : packages) total += p.files.size();
  Progress progress("orv-pack update", total, "files");
  // Ordered by key, which fixes the order of the entries in the revision text below whatever the
  // order of the --package options.
  std::map<std::string, OrvDownloadFileInfo> details;
  std::map<std::string, std::vector<OrvInPackageFileInfo>> lists;
  for (const auto& [key, file] : files) {
    details.emplace(key, Entry(key, CopyAndHash(file, out.temp() / key), OrvDownloadFileType::ORIGINAL));
    progress.Step();
  }
  for (const PackageSource& p : packages) {
    engine::ZipWriter zip;
    std::vector<OrvInPackageFileInfo>& list = lists[p.key];
    for (const auto& [path, file] : p.files) {
      auto bytes = ReadInputFile(file);
      // Hashed before the bytes are moved into the archive, after which they can no longer be
      // relied on.
      const Digests digests = HashBytes(bytes);
      list.push_back({path, digests.md5, digests.size, digests.sha256});
      zip.Add(path, std::move(bytes));
      progress.Step();
    }
    std::string error;
    const auto archive = zip.Finish(&error);
    if (!archive) throw std::runtime_error("cannot build the package " + p.key + ": " + error);
    WriteOutputFile(out.temp() / p.key, *archive);
    // The entry describes the archive as clients download it; the files inside have their own
    // hashes in lists.
    details.emplace(p.key, Entry(p.key, HashBytes(*archive), OrvDownloadFileType::PACKAGE));
  }

  OrvDownloadFileManifest manifest;
  manifest.serializedVersion = kFormatRevision;
  manifest.Version = options.version;
  // One text stands for the whole revision: the version, then key, MD5, size and type of each
  // entry, each on its own line. The line breaks keep the fields apart; without them size 12 with
  // type 3 and size 1 with type 23 would both read "123". Changed content alters an entry's MD5
  // and with it Hash.
  std::string revision = options.version + "\n";
  for (const auto& [key, info] : details) {
    // Entry() sets Hash on every info in details, so it can be dereferenced here.
    revision += key + "\n" + *info.Hash + "\n" + std::to_string(info.Size) + "\n" + std::to_string(info.Type) + "\n";
    // A package adds the size of its archive, not the sizes of the files inside.
    manifest.TotalSize += info.Size;
    manifest.Details.Set(key, info);
  }
  for (auto& [key, list] : lists) manifest.Packages.Set(key, std::move(list));
  manifest.Hash = OrvHashHelper::CalcMD5(std::string_view(revision));
  // Written without a byte-order mark: the package's copy is read as bytes
  // that must not begin with one.
  const std::string json = manifest.ToJSON(false);
  // The same view is written and signed; serialising again for the signature would risk signing
  // other bytes than those clients read.
  const auto json_bytes = std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  WriteOutputFile(out.temp() / kManifestName, json_bytes);
  if (!private_key.empty())
    WriteOutputFile(out.temp() / (kManifestName + std::string(orv::kManifestSignatureSuffix)),
                    orv::SignManifest(private_key, json_bytes));
  // Comes after the manifest and its signature are written, so the folder at OUT appears only when
  // complete.
  out.Commit();
  std::printf("orv-pack update: %zu files and %zu packages, version %s, hash %s, in %s\n", files.size(),
              packages.size(), options.version.c_str(), manifest.Hash->c_str(), options.output.c_str());
  if (!private_key.empty())
    std::printf("orv-pack update: signed; public key %s\n", orv::PublicKeyOfPrivateKey(private_key).c_str());
}

}  // namespace

void AddUpdateCommand(orv::cli::Program& program) {
  // The callback holds a share of the options, which keeps the fields alive until the command runs
  // after parsing.
  auto options = std::make_shared<UpdateOptions>();
  CLI::App* sub = program.AddCommand(
      "update", "Builds the update server's folder: the files, zip packages and the signed or plain file manifest",
      [options] {
        RunUpdate(*options);
        return 0;
      });
  sub->add_option("SRC", options->source, "Folder of files offered one by one; keys are paths below it")->required();
  sub->add_option("OUT", options->output,
                  "Server folder to write; an earlier one is replaced as a whole, missing parent folders are created")
      ->required();
  // Has no check attached; RunUpdate tests the format first and reports a bad one as BadInput.
  sub->add_option("--version", options->version, "Version of the update, such as 1.0.13")->required();
  sub->add_option("--package", options->packages,
                  "KEY=DIR: offer the files below DIR as one zip package under KEY (repeatable)");
  sub->add_option("--sign", options->sign, "Ed25519 private key (PEM) to sign the manifest with");
  sub->add_flag("-f,--force", options->force, "Replace OUT even when it is not an earlier server folder");
}

}  // namespace orvpack
