#pragma once
// Extracts the files of a zip package into a folder: the package step of the
// file downloader, kept apart so a fuzz target can call it on any bytes.
//
// Every entry is checked before anything is written: a name that would leave
// the folder (absolute, a drive, "..", a backslash, a NUL), an entry that is
// a link, more than kMaxEntries entries or an archive that cannot be read
// refuse the whole package. Names are taken as UTF-8, "/" between folders;
// folder entries only create folders. Each file goes to a temporary name
// beside its target, is fsynced and renamed over it, and the folders are
// fsynced at the end, so a file is either whole or absent after a crash.
// Data that outgrows an entry's stated size, or fails its CRC, is an error.
// Files go through orv::CurrentFileOps(). Safe on any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kMaxZipPackageEntries = 100000;
// Appended to a target's name while its content is written.
inline constexpr std::string_view kZipExtractTempSuffix = ".orvextract";

// None when every file entry was written; otherwise why not. Files written
// before a write failure stay where they are.
std::optional<std::string> ExtractZipPackage(const std::string& zipPath, const std::string& folderPath);
