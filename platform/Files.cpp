/*
 * Thin wrappers over POSIX calls that report failure as false; FreeSpaceOf asks a process-wide
 * override, kept in a function-local static, before it asks statvfs.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Paths.h"

bool FileExists(const std::string& Path) {
  struct stat St;
  return !Path.empty() && ::stat(Path.c_str(), &St) == 0;
}

bool DirectoryExists(const std::string& Path) {
  struct stat St;
  return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool SetCurrentDir(const std::string& Path) { return !Path.empty() && ::chdir(Path.c_str()) == 0; }

bool ForceDirectories(const std::string& Path) {
  if (Path.empty()) return false;
  if (DirectoryExists(Path)) return true;
  std::string Parent = ExtractFileDir(Path);
  // Parents are made first by recursion; the Parent != Path test ends it when ExtractFileDir gives
  // back the path itself, as it may for a root.
  if (!Parent.empty() && Parent != Path && !ForceDirectories(Parent)) return false;
  // A mkdir that fails because the directory appeared meanwhile, say from another process, still
  // counts as success.
  return ::mkdir(Path.c_str(), 0777) == 0 || DirectoryExists(Path);
}

bool DeleteFile(const std::string& Path) { return ::unlink(Path.c_str()) == 0; }

bool RemoveDir(const std::string& Path) { return ::rmdir(Path.c_str()) == 0; }

bool RenameFile(const std::string& From, const std::string& To) {
  return ::rename(From.c_str(), To.c_str()) == 0;
}

bool AppendToFile(const std::string& Path, std::string_view Bytes) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (Fd < 0) return false;
  struct stat St;
  // The size before writing, so a partial append can be cut back to it; -1 when fstat fails, and
  // then nothing is truncated.
  const off_t Before = ::fstat(Fd, &St) == 0 ? St.st_size : -1;
  bool Written = true;
  for (std::size_t Done = 0; Written && Done < Bytes.size();) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    // An interrupted write is retried; an error or a write of zero bytes ends the loop as a
    // failure.
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0)
      Written = false;
    else
      Done += static_cast<std::size_t>(N);
  }
  if (!Written && Before >= 0 && ::ftruncate(Fd, Before) != 0) {
    // Nothing more can be done; whoever reads the file finds the damage.
  }
  ::close(Fd);
  return Written;
}

bool FileIdentityOf(const std::string& Path, TFileIdentity& Identity) {
  struct stat St;
  if (Path.empty() || ::stat(Path.c_str(), &St) != 0) return false;
  Identity = {static_cast<std::uint64_t>(St.st_dev), static_cast<std::uint64_t>(St.st_ino)};
  return true;
}

bool SameFile(const std::string& A, const std::string& B) {
  TFileIdentity IdA, IdB;
  return FileIdentityOf(A, IdA) && FileIdentityOf(B, IdB) && IdA == IdB;
}

void SyncDirectoryOf(const std::string& Path) {
  std::string Dir = ExtractFileDir(Path);
  int Fd = ::open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  ::fsync(Fd);
  ::close(Fd);
}

namespace {
std::function<bool(const std::string&, TFreeSpace&)>& FreeSpaceOverride() {
  // Constructed on first use, so it exists whenever FreeSpaceOf or SetFreeSpaceOverride first
  // runs.
  static std::function<bool(const std::string&, TFreeSpace&)> Override;
  return Override;
}
}  // namespace

bool FreeSpaceOf(const std::string& Dir, TFreeSpace& Space) {
  if (FreeSpaceOverride()) return FreeSpaceOverride()(Dir, Space);
  struct statvfs Vfs;
  if (Dir.empty() || ::statvfs(Dir.c_str(), &Vfs) != 0) return false;
  // statvfs counts blocks in f_frsize units; f_bsize stands in when a system reports 0. Example:
  // 1000 available blocks of 4096 bytes give 4,096,000 bytes.
  const std::uint64_t Unit = Vfs.f_frsize != 0 ? Vfs.f_frsize : Vfs.f_bsize;
  Space.Bytes = static_cast<std::uint64_t>(Vfs.f_bavail) * Unit;
  Space.TotalBytes = static_cast<std::uint64_t>(Vfs.f_blocks) * Unit;
  // Some file systems (btrfs) count no inodes and report 0 of 0: no limit on files.
  Space.TotalFiles = static_cast<std::uint64_t>(Vfs.f_files);
  // UINT64_MAX lets any number of files fit when the file system sets no inode limit.
  Space.Files = Space.TotalFiles == 0 ? UINT64_MAX : static_cast<std::uint64_t>(Vfs.f_favail);
  return true;
}

void SetFreeSpaceOverride(std::function<bool(const std::string&, TFreeSpace&)> Override) {
  FreeSpaceOverride() = std::move(Override);
}
