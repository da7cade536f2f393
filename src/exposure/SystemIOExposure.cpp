// The file system classes of the standard library for scripts, in the table
// "System.IO": File, Path, Directory, FileSystemInfo with FileInfo and
// DirectoryInfo, and their enumerations, over std::filesystem. Every path
// that reaches the file system must lie inside the app's folders, exactly as
// for io.open (CheckScriptPath): the persistent data and temporary cache
// folders, and for reading the package's shipped files when they are a
// folder. Failures raise an error naming the member and the path.

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/DateTime.h"
#include "base/DurableFile.h"
#include "base/OrvRuntimeSettings.h"
#include "binding/namespace.h"
#include "engine/application.h"
#include "exposure/Exposure.h"
#include "exposure/LuaFileArgument.h"
#include "lua/ScriptFileAccess.h"

namespace exposure {
namespace {

namespace fs = std::filesystem;
using binding::FileAccess;
using orv::DateTime;
using Strings = std::vector<std::string>;

// Gives scripts file, path and folder functions by binding small lambdas to the helpers in this
// namespace. A helper that reads or changes an entry first passes its path to Require, then calls
// the file system with an error_code and turns a failure into an exception. FileInfo and
// DirectoryInfo hold only path strings and go through the same helpers, so they ask the disk anew
// on each access. Listings come back as sorted strings, which Infos can wrap into objects, and
// OpenFile hands an open C stream to the Lua side.
enum class FileAttributes : std::int32_t {
  // The values are single bits, so AttributesOf can combine them: a folder whose name starts with
  // a dot gives 16 | 2 = 18.
  ReadOnly = 1,
  Hidden = 2,
  Directory = 16,
  Normal = 128,
  ReparsePoint = 1024,
};
// These are plain cases and not bits to combine. A script can pass a number outside the list,
// which OpenFile rejects in its switch.
enum class FileMode : std::int32_t { CreateNew = 1, Create = 2, Open = 3, OpenOrCreate = 4, Truncate = 5, Append = 6 };
// The name FileAccess is already taken here by binding::FileAccess, the kind of access a path
// check asks about. Scripts see this enumeration as FileAccess.
enum class FileAccessMode : std::int32_t { Read = 1, Write = 2, ReadWrite = 3 };
// Options are bits and may be combined, for example WriteThrough with DeleteOnClose.
enum class FileOptions : std::int32_t {
  None = 0,
  // 0x80000000 is one more than the largest int32, so it is written unsigned and cast, which gives
  // -2147483648. OpenFile casts back to unsigned before it tests bits.
  WriteThrough = static_cast<std::int32_t>(0x80000000u),
  Asynchronous = 0x40000000,
  RandomAccess = 0x10000000,
  DeleteOnClose = 0x04000000,
  SequentialScan = 0x08000000,
  Encrypted = 0x4000,
};
enum class SearchOption : std::int32_t { TopDirectoryOnly = 0, AllDirectories = 1 };

// Listings longer than this are refused rather than filling memory.
constexpr std::size_t kMaxListed = 1'000'000;

// CheckScriptPath answers with a reason when the path is refused and with nothing when it is
// allowed. Call this before the first file system access with a path, so that a refused path is
// not touched at all.
void Require(const std::string& path, FileAccess access) {
  if (auto why = CheckScriptPath(path, access)) throw std::invalid_argument("cannot use '" + path + "': " + *why);
}

// The same check without an exception, for the Exists queries: there a refused path simply counts
// as not existing.
bool Allowed(const std::string& path, FileAccess access) { return !CheckScriptPath(path, access); }

// Builds messages such as "cannot read 'a.txt': Permission denied". Being noreturn, it lets
// callers go on without a return after the call.
[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::error_code& ec) {
  throw std::runtime_error(what + " '" + path + "': " + ec.message());
}

// Makes the path absolute from the current directory and resolves "." and ".." as text, without
// looking at links. With /data as the current directory, "a/../b.txt" becomes "/data/b.txt". If
// the current directory cannot be found, the path comes back unchanged. No access check is made
// here.
std::string FullPath(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

// What a file may hold to be read whole: the scripts' heap could not take more.
std::uintmax_t ReadLimit() {
  // A cap of 0 means that no heap limit is set; then 1 << 31, that is 2147483648 bytes, serves as
  // the bound.
  const std::size_t cap = OrvRuntimeSettings::luaMemoryLimitBytes;
  return cap > 0 ? cap : std::uintmax_t{1} << 31;
}

// Reads a file as raw bytes in one piece, with no change to line ends. The text, byte and line
// readers for scripts are built on it.
std::string ReadAll(const std::string& path) {
  Require(path, FileAccess::Read);
  std::error_code ec;
  // status follows links, so a link to a file can be read, while a link whose target is gone
  // counts as not found.
  const auto status = fs::status(path, ec);
  if (!fs::exists(status)) throw std::runtime_error("could not find file '" + path + "'");
  if (fs::is_directory(status)) throw std::runtime_error("'" + path + "' is a folder, not a file");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) Fail("cannot read", path, ec);
  // Must come before the string below is allocated, since that takes the full size at once.
  if (size > ReadLimit())
    throw std::runtime_error("'" + path + "' holds " + std::to_string(size) + " bytes, more than the scripts' heap (" +
                             std::to_string(ReadLimit()) + ")");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // Exactly size bytes are asked for. If the file has shrunk since its size was taken, read meets
  // the end early and fails, so no text padded with zeros is returned; bytes added since then are
  // left out. An empty file asks for 0 bytes and succeeds.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("cannot read '" + path + "'");
  return bytes;
}

// Replaces the file as a whole: a crash leaves the old content or the new.
void WriteAll(const std::string& path, std::string_view bytes) {
  Require(path, FileAccess::Write);
  std::error_code ec;
  // Checked first so that a folder gets a clear message. An error in the check itself gives false
  // and leaves the report to the write.
  if (fs::is_directory(path, ec)) throw std::runtime_error("'" + path + "' is a folder, not a file");
  // A failed write is reported in the returned value, which has to be tested for the script to
  // learn of it.
  if (const auto written = orv::WriteFileDurably(path, bytes); written.failed())
    throw std::runtime_error("cannot write '" + path + "': " + written.reason());
}

// Adds to the end and creates the file if it is missing. Unlike WriteAll it works on the file in
// place, so an interrupted call can leave part of the new bytes.
void Append(const std::string& path, std::string_view bytes) {
  Require(path, FileAccess::Write);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  // The stream buffers its output, so a full disk may show only when the buffer is written out.
  // That is why flush belongs to the condition.
  if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
    throw std::runtime_error("cannot append to '" + path + "': " + std::strerror(errno));
}

// Splits at "\n" and drops a "\r" at the end of a line: "a\r\nb\n\nc" gives "a", "b", "" and "c".
// A final line end adds no empty line, so "a\n" is one line, and empty text gives an empty list.
Strings SplitLines(const std::string& text) {
  Strings lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may have no line end; it then runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    // The test stop > start keeps an empty line from looking at the character before it, which
    // belongs to the previous line.
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    // Skips the line end. After a last line without one, start becomes size + 1, which also ends
    // the loop.
    start = end + 1;
  }
  return lines;
}

// Ends each line with "\n", the last one too: "a" and "b" become "a\nb\n", which SplitLines turns
// back into the same two. An element that contains a line end itself will come back as several
// lines.
std::string JoinLines(const Strings& lines) {
  std::string text;
  for (const auto& line : lines) text.append(line).append("\n");
  return text;
}

DateTime FromFileTime(fs::file_time_type time) {
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before its distance from 1970 is taken.
  const auto system = std::chrono::file_clock::to_sys(time);
  // A tick is 100 nanoseconds: one second after the epoch is 1000000000 ns, or 10000000 ticks on
  // top of UnixEpochTicks. What is left below 100 ns is dropped.
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count() / 100;
  return DateTime(DateTime::UnixEpochTicks + ticks, orv::DateTimeKind::Utc);
}

// The result is in UTC, and the callers that want local time convert it themselves. A refused path
// raises an error, whereas a missing file yields a fixed date.
DateTime LastWriteUtc(const std::string& path) {
  Require(path, FileAccess::Read);
  std::error_code ec;
  const auto time = fs::last_write_time(path, ec);
  // A missing file reads as the start of 1601, UTC, as the platform's API has it.
  if (ec) return DateTime(1601, 1, 1, 0, 0, 0, 0, orv::DateTimeKind::Utc);
  return FromFileTime(time);
}

std::int32_t AttributesOf(const std::string& path) {
  Require(path, FileAccess::Read);
  std::error_code ec;
  // Two looks at the entry are needed: symlink_status describes a link itself and status describes
  // its target. A link to a folder thus gets Directory and ReparsePoint, 16 + 1024 = 1040.
  const auto link = fs::symlink_status(path, ec);
  if (!fs::exists(link)) throw std::runtime_error("could not find '" + path + "'");
  const auto status = fs::status(path, ec);
  std::int32_t attributes = 0;
  if (fs::is_directory(status)) attributes |= static_cast<std::int32_t>(FileAttributes::Directory);
  // Only the owner's write bit counts, not whether this process could really write the file.
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
    attributes |= static_cast<std::int32_t>(FileAttributes::ReadOnly);
  // Hidden follows the Unix custom of a leading dot in the name; no such flag is stored on disk.
  if (fs::path(path).filename().string().starts_with('.'))
    attributes |= static_cast<std::int32_t>(FileAttributes::Hidden);
  if (fs::is_symlink(link)) attributes |= static_cast<std::int32_t>(FileAttributes::ReparsePoint);
  // Normal is reported only when no other bit is set and is not mixed with others. A
  // write-protected ".cfg" gives 1 | 2 = 3.
  return attributes == 0 ? static_cast<std::int32_t>(FileAttributes::Normal) : attributes;
}

void CopyFile(const std::string& src, const std::string& dst, bool overwrite) {
  Require(src, FileAccess::Read);
  Require(dst, FileAccess::Write);
  std::error_code ec;
  // Links are followed here, and a folder as the source ends in the same message as a missing
  // file.
  if (!fs::is_regular_file(src, ec)) throw std::runtime_error("could not find file '" + src + "'");
  if (!overwrite && fs::exists(dst, ec)) throw std::runtime_error("the file '" + dst + "' already exists");
  // With copy_options::none, copy_file refuses an existing target by itself, so the check above
  // serves the clearer message.
  fs::copy_file(src, dst, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec);
  if (ec) Fail("cannot copy to", dst, ec);
}

// Renames a file or a folder; the flag says which kind the caller expects, and the other kind
// counts as not found. The source needs write access as well, because it disappears from its old
// place.
void MoveEntry(const std::string& src, const std::string& dst, bool folder) {
  Require(src, FileAccess::Write);
  Require(dst, FileAccess::Write);
  std::error_code ec;
  // The entry itself is judged and not a link's target, so a link to a folder is moved as a file
  // and its target stays put.
  const auto status = fs::symlink_status(src, ec);
  if (!fs::exists(status) || fs::is_directory(status) != folder)
    throw std::runtime_error(std::string("could not find ") + (folder ? "the folder '" : "file '") + src + "'");
  // rename would silently replace an existing file, so the target must be ruled out first.
  // symlink_status also notices a link whose own target is missing.
  if (fs::exists(fs::symlink_status(dst, ec))) throw std::runtime_error("'" + dst + "' already exists");
  // A rename cannot cross file systems: if source and target lie on different mounts, it fails and
  // the error is reported below.
  fs::rename(src, dst, ec);
  if (ec) Fail("cannot move to", dst, ec);
}

void DeleteFile(const std::string& path) {
  Require(path, FileAccess::Write);
  std::error_code ec;
  // Looks at the link itself, so a link is deleted without harm to its target, and a link that
  // leads nowhere can still be deleted.
  const auto status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return;  // nothing to delete is no error
  if (fs::is_directory(status)) throw std::runtime_error("'" + path + "' is a folder, not a file");
  // remove returns false with no error if the entry vanished after the check above; that counts as
  // done.
  if (!fs::remove(path, ec) && ec) Fail("cannot delete", path, ec);
}

// Creates missing parent folders too, and accepts a folder that is already there.
void CreateFolder(const std::string& path) {
  Require(path, FileAccess::Write);
  std::error_code ec;
  fs::create_directories(path, ec);
  // is_directory runs only when ec is clear, so it cannot overwrite the error of the creation. If
  // something other than a folder has the name and no error is set, file_exists is reported
  // instead.
  if (ec || !fs::is_directory(path, ec))
    Fail("cannot create the folder", path, ec ? ec : std::make_error_code(std::errc::file_exists));
}

void DeleteFolder(const std::string& path, bool recursive) {
  Require(path, FileAccess::Write);
  std::error_code ec;
  // A link to a folder does not count as a folder here, so neither the link nor its target's
  // contents are removed through this call.
  const auto status = fs::symlink_status(path, ec);
  if (!fs::is_directory(status)) throw std::runtime_error("could not find the folder '" + path + "'");
  if (recursive) {
    fs::remove_all(path, ec);  // links inside are removed, never followed
  } else if (!fs::is_empty(path, ec)) {
    throw std::runtime_error("the folder '" + path + "' is not empty");
  } else {
    fs::remove(path, ec);
  }
  // Serves both ways of removing; a folder refused because of its contents has already thrown.
  if (ec) Fail("cannot delete the folder", path, ec);
}

// Chooses what List keeps. Files stands for whatever is not a folder, and Both skips the test of
// the kind.
enum class Entries { Files, Folders, Both };

// The entries of a folder whose names match a pattern with * and ?, as paths
// made of the folder as given and the name; sorted, so runs agree.
Strings List(const std::string& folder, const std::string& pattern, SearchOption option, Entries which) {
  Require(folder, FileAccess::Read);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw std::runtime_error("could not find the folder '" + folder + "'");
  Strings found;
  // Filters one entry and adds it to found; both loops below share it. It may throw, which ends
  // the listing.
  auto take = [&](const fs::directory_entry& entry) {
    std::error_code type_ec;
    // Links are followed, so a link to a folder counts as a folder. type_ec is kept apart from the
    // outer ec, because that one stops the loops: an entry whose kind cannot be read counts as no
    // folder and the listing goes on.
    const bool is_folder = entry.is_directory(type_ec);
    if ((which == Entries::Files && is_folder) || (which == Entries::Folders && !is_folder)) return;
    // Compares the name alone, without its folder, and case matters. With flags 0, "*" also
    // matches names that start with a dot, and fnmatch understands sets such as [ab] besides the
    // two wildcards.
    if (::fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) != 0) return;
    // Tested before the entry is added, so exactly 1000000 entries still pass and the next one
    // raises the error.
    if (found.size() >= kMaxListed)
      throw std::runtime_error("the folder '" + folder + "' holds more than " + std::to_string(kMaxListed) +
                               " entries");
    found.push_back(entry.path().string());
  };
  if (option == SearchOption::AllDirectories) {
    // Goes into subfolders but not through links to folders, which are listed and not entered;
    // this also keeps a link to a parent from causing an endless walk. Folders that deny access
    // are skipped without an error.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      take(*it);
  } else {
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec))
      take(*it);
  }
  // An error ends either loop early, so it has to be tested here; otherwise a partial list would
  // pass for a complete one.
  if (ec) Fail("cannot list the folder", folder, ec);
  std::sort(found.begin(), found.end());
  return found;
}

// Opens in three stages: it rejects combinations that make no sense, translates mode and options
// into flags for open, and wraps the descriptor in a C stream. open is used because its flags can
// express modes such as CreateNew exactly.
NewLuaFile OpenFile(const std::string& path, FileMode mode, std::optional<FileAccessMode> asked,
                    std::optional<FileOptions> options) {
  // Without an access from the script, Append means Write and any other mode means ReadWrite, so a
  // plain Open also needs write access to the path.
  const FileAccessMode access =
      asked.value_or(mode == FileMode::Append ? FileAccessMode::Write : FileAccessMode::ReadWrite);
  const bool writes = access != FileAccessMode::Read;
  // True for the modes that change the file on opening. OpenOrCreate is left out, so it may be
  // combined with Read.
  const bool changes = mode != FileMode::Open && mode != FileMode::OpenOrCreate;
  if (!writes && changes)
    throw std::invalid_argument("a file opened to read only cannot be created, truncated or appended");
  // Read with Append was already refused above, so this catches ReadWrite.
  if (mode == FileMode::Append && access != FileAccessMode::Write)
    throw std::invalid_argument("a file opened to append is opened to write only");
  const auto flags_asked = static_cast<std::uint32_t>(options.value_or(FileOptions::None));
  if (flags_asked & static_cast<std::uint32_t>(FileOptions::Encrypted))
    throw std::invalid_argument("encrypted files are not supported here");
  // OpenOrCreate may bring a new file into being even for a reader, so it asks for write access
  // too. The conditional applies to the whole "or" expression.
  Require(path, writes || mode == FileMode::OpenOrCreate ? FileAccess::Write : FileAccess::Read);

  int flags = access == FileAccessMode::Read ? O_RDONLY : access == FileAccessMode::Write ? O_WRONLY : O_RDWR;
  switch (mode) {
    // O_EXCL lets open itself fail if the file exists, with no gap between a check and the
    // creation.
    case FileMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileMode::Create: flags |= O_CREAT | O_TRUNC; break;
    case FileMode::Open: break;
    case FileMode::OpenOrCreate: flags |= O_CREAT; break;
    // There is no O_CREAT here, so truncating a missing file is an error, unlike Create.
    case FileMode::Truncate: flags |= O_TRUNC; break;
    case FileMode::Append: flags |= O_CREAT | O_APPEND; break;
    default: throw std::invalid_argument("unknown FileMode " + std::to_string(static_cast<int>(mode)));
  }
  // O_SYNC makes each write wait until the data has been handed to the storage device.
  if (flags_asked & static_cast<std::uint32_t>(FileOptions::WriteThrough)) flags |= O_SYNC;
  // 0644 matters only if the file is created, and the process's umask can still take bits away.
  // O_CLOEXEC keeps the descriptor from passing to a program started later.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot open", path, std::error_code(errno, std::generic_category()));
  struct stat st {};
  // open accepts a folder for reading, so the kind is checked on the descriptor afterwards. It has
  // to be closed by hand before the throw, as nothing owns it yet.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("'" + path + "' is a folder, not a file");
  }
  // Only hints to the system's read-ahead, so their results are ignored.
  if (flags_asked & static_cast<std::uint32_t>(FileOptions::SequentialScan))
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (flags_asked & static_cast<std::uint32_t>(FileOptions::RandomAccess)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  // The name goes now and the file with its last handle, as on delete-on-close.
  if (flags_asked & static_cast<std::uint32_t>(FileOptions::DeleteOnClose)) ::unlink(path.c_str());
  // The stream mode has to agree with the access the descriptor was opened with. Unlike fopen,
  // fdopen does not truncate for "w", so Open with Write keeps the content; truncation depends on
  // O_TRUNC alone.
  const char* stdio_mode = mode == FileMode::Append          ? "a"
                           : access == FileAccessMode::Read  ? "r"
                           : access == FileAccessMode::Write ? "w"
                                                             : "r+";
  // On success the stream owns the descriptor, and closing the stream closes both.
  std::FILE* file = ::fdopen(fd, stdio_mode);
  if (!file) {
    // close may change errno, so the reason is saved first.
    const int error = errno;
    ::close(fd);
    Fail("cannot open", path, std::error_code(error, std::generic_category()));
  }
  // The stream is handed over open, and closing it is up to the receiver.
  return {file};
}

// Holds no file data, only the two forms of the path. full is fixed when the object is made, so a
// later change of the current directory does not move it to another entry.
struct FileSystemInfo {
  // full is computed from the member path, because p has already been moved from. This relies on
  // path being declared before full, as members are initialized in that order.
  explicit FileSystemInfo(std::string p) : path(std::move(p)), full(FullPath(path)) {}
  virtual ~FileSystemInfo() = default;
  std::string path;  // as given
  std::string full;
  std::string Name() const { return fs::path(full).filename().string(); }
  std::string Extension() const { return fs::path(full).extension().string(); }
  // Links are followed. Without folder, anything present that is not a folder counts, which is
  // wider than File.Exists with its test for a regular file.
  bool Exists(bool folder) const {
    if (!Allowed(full, FileAccess::Read)) return false;
    std::error_code ec;
    const auto status = fs::status(full, ec);
    return folder ? fs::is_directory(status) : fs::exists(status) && !fs::is_directory(status);
  }
};
// Adds nothing to its base; a type of its own lets the binding give files and folders different
// members.
struct FileInfo : FileSystemInfo {
  using FileSystemInfo::FileSystemInfo;
};
struct DirectoryInfo : FileSystemInfo {
  using FileSystemInfo::FileSystemInfo;
};

// Works on the text of the full path: "/data/logs" gives "/data". It needs no access check, since
// reading the parent's properties makes one.
std::shared_ptr<DirectoryInfo> ParentOf(const std::string& path) {
  const fs::path parent = fs::path(FullPath(path)).parent_path();
  // The parent of "/" is "/" again, so the comparison with the path itself is what recognises the
  // root and returns null.
  if (parent.empty() || parent == fs::path(FullPath(path))) return nullptr;
  return std::make_shared<DirectoryInfo>(parent.string());
}

// Wraps each path in a FileInfo or DirectoryInfo and keeps the order of the listing. The caller
// must pass the type that fits the entries it asked for.
template <class Info>
std::shared_ptr<std::vector<std::shared_ptr<Info>>> Infos(const Strings& paths) {
  auto list = std::make_shared<std::vector<std::shared_ptr<Info>>>();
  for (const auto& p : paths) list->push_back(std::make_shared<Info>(p));
  return list;
}

// Moves the strings into a shared vector, so that the script gets a list object and the paths are
// not copied.
std::shared_ptr<Strings> Listed(Strings paths) { return std::make_shared<Strings>(std::move(paths)); }

void RegisterEnums(const binding::Namespace& io) {
  io.Enum<FileAttributes>("FileAttributes")
      .Value("ReadOnly", FileAttributes::ReadOnly)
      .Value("Hidden", FileAttributes::Hidden)
      .Value("Directory", FileAttributes::Directory)
      .Value("Normal", FileAttributes::Normal)
      .Value("ReparsePoint", FileAttributes::ReparsePoint);
  io.Enum<FileMode>("FileMode")
      .Value("CreateNew", FileMode::CreateNew)
      .Value("Create", FileMode::Create)
      .Value("Open", FileMode::Open)
      .Value("OpenOrCreate", FileMode::OpenOrCreate)
      .Value("Truncate", FileMode::Truncate)
      .Value("Append", FileMode::Append);
  // From here on the script name FileAccess stands for FileAccessMode, not for the type used in
  // path checks.
  io.Enum<FileAccessMode>("FileAccess")
      .Value("Read", FileAccessMode::Read)
      .Value("Write", FileAccessMode::Write)
      .Value("ReadWrite", FileAccessMode::ReadWrite);
  io.Enum<FileOptions>("FileOptions")
      .Value("None", FileOptions::None)
      .Value("WriteThrough", FileOptions::WriteThrough)
      .Value("Asynchronous", FileOptions::Asynchronous)
      .Value("RandomAccess", FileOptions::RandomAccess)
      .Value("DeleteOnClose", FileOptions::DeleteOnClose)
      .Value("SequentialScan", FileOptions::SequentialScan)
      .Value("Encrypted", FileOptions::Encrypted);
  io.Enum<SearchOption>("SearchOption")
      .Value("TopDirectoryOnly", SearchOption::TopDirectoryOnly)
      .Value("AllDirectories", SearchOption::AllDirectories);
}

void RegisterFile(const binding::Namespace& io) {
  io.StaticClass("File")
      .Function("Exists",
                [](std::string path) {
                  std::error_code ec;
                  // The path check stands first, so the disk is not asked about a refused path. An
                  // error while looking gives false.
                  return Allowed(path, FileAccess::Read) && fs::is_regular_file(path, ec);
                })
      .Function("ReadAllText", [](std::string path) { return ReadAll(path); })
      .Function("ReadAllBytes",
                [](std::string path) {
                  // The bytes are copied into the vector, so for a moment the file is held twice
                  // in memory.
                  const std::string bytes = ReadAll(path);
                  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
                })
      .Function("ReadAllLines", [](std::string path) { return Listed(SplitLines(ReadAll(path))); })
      .Function("WriteAllText", [](std::string path, std::string text) { WriteAll(path, text); })
      .Function("WriteAllBytes",
                [](std::string path, std::vector<std::uint8_t> bytes) {
                  // The view only borrows the vector's memory; that is enough because bytes lives
                  // until WriteAll has returned.
                  WriteAll(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                })
      .Function("WriteAllLines", [](std::string path, Strings lines) { WriteAll(path, JoinLines(lines)); })
      .Function("AppendAllText", [](std::string path, std::string text) { Append(path, text); })
      .Function("Copy", [](std::string src, std::string dst) { CopyFile(src, dst, false); })
      .Function("Copy", [](std::string src, std::string dst, bool overwrite) { CopyFile(src, dst, overwrite); })
      .Function("Move", [](std::string src, std::string dst) { MoveEntry(src, dst, false); })
      .Function("Delete", [](std::string path) { DeleteFile(path); })
      .Function("GetAttributes", [](std::string path) { return AttributesOf(path); })
      .Function("GetLastWriteTime", [](std::string path) { return LastWriteUtc(path).ToLocalTime(); })
      .Function("GetLastWriteTimeUtc", [](std::string path) { return LastWriteUtc(path); })
      .Function("Open",
                [](std::string path, FileMode mode) { return OpenFile(path, mode, std::nullopt, std::nullopt); })
      .Function("Open", [](std::string path, FileMode mode,
                           FileAccessMode access) { return OpenFile(path, mode, access, std::nullopt); })
      .Function("Open", [](std::string path, FileMode mode, FileAccessMode access, FileOptions options) {
        return OpenFile(path, mode, access, options);
      });
}

void RegisterPath(const binding::Namespace& io) {
  // These functions work on text and make no access check; a path built here is checked when it is
  // used. Only the last dot counts as an extension: "a.tar.gz" splits into "a.tar" and ".gz",
  // while ".cfg" has no extension at all.
  io.StaticClass("Path")
      .Constant("DirectorySeparatorChar", std::string("/"))
      .Constant("AltDirectorySeparatorChar", std::string("/"))
      .Constant("PathSeparator", std::string(":"))
      // A part that is rooted starts the path again, as the platform's Combine does.
      .Function("Combine", [](std::string a, std::string b) { return (fs::path(a) / b).string(); })
      .Function("Combine", [](std::string a, std::string b, std::string c) { return (fs::path(a) / b / c).string(); })
      .Function("Combine", [](std::string a, std::string b, std::string c,
                              std::string d) { return (fs::path(a) / b / c / d).string(); })
      .Function("GetFileName", [](std::string path) { return fs::path(path).filename().string(); })
      .Function("GetFileNameWithoutExtension", [](std::string path) { return fs::path(path).stem().string(); })
      .Function("GetExtension", [](std::string path) { return fs::path(path).extension().string(); })
      .Function("HasExtension", [](std::string path) { return fs::path(path).has_extension(); })
      .Function("ChangeExtension",
                [](std::string path, std::optional<std::string> extension) {
                  fs::path p(path);
                  // A nil extension removes the old one: "a.txt" becomes "a".
                  if (!extension) return p.replace_extension().string();
                  // The leading dot may be left out, so "bak" and ".bak" both turn "a.txt" into
                  // "a.bak". An empty string gets no dot and therefore removes the extension.
                  const std::string ext =
                      extension->empty() || extension->front() == '.' ? *extension : "." + *extension;
                  return p.replace_extension(ext).string();
                })
      .Function("GetDirectoryName",
                [](std::string path) -> std::optional<std::string> {
                  const fs::path p(path);
                  // An empty path and the root have no folder above them and give nil. A bare
                  // "a.txt" gives an empty string instead, and "/a/b.txt" gives "/a".
                  if (p.empty() || p == p.root_path()) return std::nullopt;
                  return p.parent_path().string();
                })
      .Function("IsPathRooted", [](std::string path) { return fs::path(path).is_absolute(); })
      .Function("GetFullPath", [](std::string path) { return FullPath(path); })
      .Function("GetTempPath", [] { return (fs::path(engine::Application::temporaryCachePath()) / "").string(); })
      .Function("GetRandomFileName", [] {
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        std::string name;
        for (int i = 0; i < 11; ++i) {  // "xxxxxxxx.xxx"
          // Puts the dot before the ninth character, which makes 8 + 1 + 3 = 12 characters in all.
          if (i == 8) name += '.';
          // sizeof counts the closing zero of the string, 37 in all, so 1 is taken off and the
          // index runs from 0 to 35.
          name += kChars[device() % (sizeof kChars - 1)];
        }
        return name;
      });
}

void RegisterDirectory(const binding::Namespace& io) {
  // The shorter listing forms fill in "*" and the top folder only, then take the same way through
  // List.
  io.StaticClass("Directory")
      .Function("Exists",
                [](std::string path) {
                  std::error_code ec;
                  return Allowed(path, FileAccess::Read) && fs::is_directory(path, ec);
                })
      .Function("CreateDirectory",
                [](std::string path) {
                  // Throws on failure, so an object is returned only for a folder that exists.
                  CreateFolder(path);
                  return std::make_shared<DirectoryInfo>(path);
                })
      .Function("Delete", [](std::string path) { DeleteFolder(path, false); })
      .Function("Delete", [](std::string path, bool recursive) { DeleteFolder(path, recursive); })
      .Function("Move", [](std::string src, std::string dst) { MoveEntry(src, dst, true); })
      .Function(
          "GetFiles",
          [](std::string path) { return Listed(List(path, "*", SearchOption::TopDirectoryOnly, Entries::Files)); })
      .Function("GetFiles",
                [](std::string path, std::string pattern) {
                  return Listed(List(path, pattern, SearchOption::TopDirectoryOnly, Entries::Files));
                })
      .Function("GetFiles", [](std::string path, std::string pattern,
                               SearchOption option) { return Listed(List(path, pattern, option, Entries::Files)); })
      .Function(
          "GetDirectories",
          [](std::string path) { return Listed(List(path, "*", SearchOption::TopDirectoryOnly, Entries::Folders)); })
      .Function("GetDirectories",
                [](std::string path, std::string pattern) {
                  return Listed(List(path, pattern, SearchOption::TopDirectoryOnly, Entries::Folders));
                })
      .Function("GetDirectories",
                [](std::string path, std::string pattern, SearchOption option) {
                  return Listed(List(path, pattern, option, Entries::Folders));
                })
      .Function("GetFileSystemEntries",
                [](std::string path) { return Listed(List(path, "*", SearchOption::TopDirectoryOnly, Entries::Both)); })
      .Function("GetFileSystemEntries",
                [](std::string path, std::string pattern) {
                  return Listed(List(path, pattern, SearchOption::TopDirectoryOnly, Entries::Both));
                })
      .Function("GetParent", [](std::string path) { return ParentOf(path); })
      .Function("GetLastWriteTime", [](std::string path) { return LastWriteUtc(path).ToLocalTime(); })
      .Function("GetLastWriteTimeUtc", [](std::string path) { return LastWriteUtc(path); });
}

void RegisterInfos(const binding::Namespace& io) {
  // The base class is registered before the two classes that name it as their base. The members
  // work on full, while ToString gives back the path as the script wrote it.
  io.Class<FileSystemInfo>("FileSystemInfo")
      .Property("FullName", [](const FileSystemInfo& i) { return i.full; })
      .Property("Name", &FileSystemInfo::Name)
      .Property("Extension", &FileSystemInfo::Extension)
      .Property("Attributes", [](const FileSystemInfo& i) { return AttributesOf(i.full); })
      .Property("LastWriteTime", [](const FileSystemInfo& i) { return LastWriteUtc(i.full).ToLocalTime(); })
      .Property("LastWriteTimeUtc", [](const FileSystemInfo& i) { return LastWriteUtc(i.full); })
      // Every property reads the file system when asked: nothing to refresh.
      .Method("Refresh", [](FileSystemInfo&) {})
      .Method("ToString", [](const FileSystemInfo& i) { return i.path; });

  io.Class<FileInfo>("FileInfo")
      .Base<FileSystemInfo>()
      .Constructor([](std::string path) { return std::make_shared<FileInfo>(std::move(path)); })
      .Property("Exists", [](const FileInfo& i) { return i.Exists(false); })
      .Property("Length",
                [](const FileInfo& i) {
                  Require(i.full, FileAccess::Read);
                  std::error_code ec;
                  const auto size = fs::file_size(i.full, ec);
                  // A folder or an unreadable entry also ends here, since file_size reports an
                  // error for those too.
                  if (ec) throw std::runtime_error("could not find file '" + i.full + "'");
                  return static_cast<lua_Integer>(size);
                })
      .Property("DirectoryName", [](const FileInfo& i) { return fs::path(i.full).parent_path().string(); })
      .Property("Directory", [](const FileInfo& i) { return ParentOf(i.full); })
      .Property("IsReadOnly",
                [](const FileInfo& i) {
                  // Tests one bit of the combined value: 3 & 1 is not zero, so a hidden,
                  // write-protected file is read-only.
                  return (AttributesOf(i.full) & static_cast<std::int32_t>(FileAttributes::ReadOnly)) != 0;
                })
      .Method("CopyTo",
              [](const FileInfo& i, std::string dst) {
                // dst is used as given, so a relative one starts at the current directory and not
                // at the source's folder. The object itself goes on naming the source.
                CopyFile(i.full, dst, false);
                return std::make_shared<FileInfo>(dst);
              })
      .Method("CopyTo",
              [](const FileInfo& i, std::string dst, bool overwrite) {
                CopyFile(i.full, dst, overwrite);
                return std::make_shared<FileInfo>(dst);
              })
      .Method("MoveTo",
              [](FileInfo& i, std::string dst) {
                // Throws if the move fails, so the object is changed only after a move that
                // worked.
                MoveEntry(i.full, dst, false);
                // Assigning a new FileInfo replaces both path and full, so the script's object now
                // describes the file in its new place.
                i = FileInfo(dst);
              })
      .Method("Open",
              [](const FileInfo& i, FileMode mode) { return OpenFile(i.full, mode, std::nullopt, std::nullopt); })
      .Method("Open", [](const FileInfo& i, FileMode mode,
                         FileAccessMode access) { return OpenFile(i.full, mode, access, std::nullopt); })
      .Method("Delete", [](const FileInfo& i) { DeleteFile(i.full); });

  io.Class<DirectoryInfo>("DirectoryInfo")
      .Base<FileSystemInfo>()
      .Constructor([](std::string path) { return std::make_shared<DirectoryInfo>(std::move(path)); })
      .Property("Exists", [](const DirectoryInfo& i) { return i.Exists(true); })
      .Property("Parent", [](const DirectoryInfo& i) { return ParentOf(i.full); })
      .Property(
          "Root",
          [](const DirectoryInfo& i) { return std::make_shared<DirectoryInfo>(fs::path(i.full).root_path().string()); })
      .Method("Create", [](const DirectoryInfo& i) { CreateFolder(i.full); })
      .Method("CreateSubdirectory",
              [](const DirectoryInfo& i, std::string name) {
                // Normalised first, so that ".." is judged by where it leads: inside "/data/a",
                // the name "x/../y" becomes "/data/a/y" and is accepted.
                const fs::path sub = (fs::path(i.full) / name).lexically_normal();
                // A name that climbs out of the folder (or starts again at the root) is not a subfolder.
                const fs::path inside = sub.lexically_relative(fs::path(i.full).lexically_normal());
                // For "/data/a" and "../b", sub is "/data/b" and the relative path "../b", whose
                // first part gives it away. A first part of "." means the folder itself, which is
                // not a subfolder either.
                if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".")
                  throw std::invalid_argument("'" + name + "' is not a folder inside '" + i.full + "'");
                CreateFolder(sub.string());
                return std::make_shared<DirectoryInfo>(sub.string());
              })
      .Method("GetFiles",
              [](const DirectoryInfo& i) {
                return Infos<FileInfo>(List(i.full, "*", SearchOption::TopDirectoryOnly, Entries::Files));
              })
      .Method("GetFiles",
              [](const DirectoryInfo& i, std::string pattern) {
                return Infos<FileInfo>(List(i.full, pattern, SearchOption::TopDirectoryOnly, Entries::Files));
              })
      .Method("GetFiles",
              [](const DirectoryInfo& i, std::string pattern, SearchOption option) {
                return Infos<FileInfo>(List(i.full, pattern, option, Entries::Files));
              })
      .Method("GetDirectories",
              [](const DirectoryInfo& i) {
                return Infos<DirectoryInfo>(List(i.full, "*", SearchOption::TopDirectoryOnly, Entries::Folders));
              })
      .Method("GetDirectories",
              [](const DirectoryInfo& i, std::string pattern) {
                return Infos<DirectoryInfo>(List(i.full, pattern, SearchOption::TopDirectoryOnly, Entries::Folders));
              })
      .Method("GetDirectories",
              [](const DirectoryInfo& i, std::string pattern, SearchOption option) {
                return Infos<DirectoryInfo>(List(i.full, pattern, option, Entries::Folders));
              })
      .Method("MoveTo",
              [](DirectoryInfo& i, std::string dst) {
                MoveEntry(i.full, dst, true);
                // Reached only after a successful move; the object then stands for the folder at
                // its new path.
                i = DirectoryInfo(dst);
              })
      .Method("Delete", [](const DirectoryInfo& i) { DeleteFolder(i.full, false); })
      .Method("Delete", [](const DirectoryInfo& i, bool recursive) { DeleteFolder(i.full, recursive); });
}

}  // namespace

void RegisterSystemIO(const Env& env) {
  binding::Namespace io(env, "System.IO");
  // The enumerations go first, because functions registered after them take these types as
  // arguments.
  RegisterEnums(io);
  RegisterFile(io);
  RegisterPath(io);
  RegisterDirectory(io);
  RegisterInfos(io);
}

}  // namespace exposure
