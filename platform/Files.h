#pragma once
// File-system helpers: what is at a path, directories, removing and appending, flushing a
// directory. Path text alone is platform/Paths.h; reading and writing whole files is
// platform/Streams.h.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// True when anything (file, directory, device) exists at Path.
bool FileExists(const std::string& Path);
bool DirectoryExists(const std::string& Path);

// Makes Path the process's current directory; false when it cannot.
bool SetCurrentDir(const std::string& Path);
// Creates Path and every missing parent; false when that fails.
bool ForceDirectories(const std::string& Path);

// Removes the file (or link) at Path; false when there was none or it cannot be removed.
bool DeleteFile(const std::string& Path);
// Removes the directory at Path when it is empty; false otherwise.
bool RemoveDir(const std::string& Path);
// Gives the file (or link) at From the name To, within one file system, replacing whatever To
// names; false when it cannot.
bool RenameFile(const std::string& From, const std::string& To);

// Appends Bytes to the file at Path, creating it. Bytes that cannot be written whole (a full
// disk) are taken out again, so the file keeps only whole appends. False when the file cannot
// be opened or written.
bool AppendToFile(const std::string& Path, std::string_view Bytes);

// Which file a path leads to: two paths lead to the same file when these are equal.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  auto operator<=>(const TFileIdentity&) const = default;
};
// The identity of the file Path leads to (links followed); false when there is none.
bool FileIdentityOf(const std::string& Path, TFileIdentity& Identity);
// True when A and B both exist and lead to the same file (hard links, links, "..").
bool SameFile(const std::string& A, const std::string& B);

// Flushes the directory that holds Path, so a rename or a new file in it survives a crash.
void SyncDirectoryOf(const std::string& Path);

// What a file system still takes, as an unprivileged user sees it.
struct TFreeSpace {
  std::uint64_t Bytes = 0;       // bytes available
  std::uint64_t Files = 0;       // files (inodes) available
  std::uint64_t TotalBytes = 0;  // the file system's size
  std::uint64_t TotalFiles = 0;  // its files in all; 0 when it sets no limit on them
};
// The free space of the file system that holds the directory Dir; false when it cannot be
// asked (no such directory).
bool FreeSpaceOf(const std::string& Dir, TFreeSpace& Space);
// For tests: answers FreeSpaceOf in its place while set; an empty function ends it.
void SetFreeSpaceOverride(std::function<bool(const std::string&, TFreeSpace&)> Override);
