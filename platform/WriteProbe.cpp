/*
 * Predicts, without opening anything for writing, whether a file could be written in place or
 * replaced through a temporary file, and returns the refusal message or an empty string. Both
 * checks go from existence through file type and write bits to access(2). The in-place check then
 * opens the file read-only and tries a non-blocking shared flock. The replace check follows a
 * symbolic link to its target and needs that target's directory to be writable and searchable.
 */
#include "platform/WriteProbe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {
bool NoWriteBits(const struct stat& St) { return (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

std::string DirectoryOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  // For "/a" this gives "/", for "a/b" it gives "a", and for a bare name it gives "." (the current
  // directory).
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}
}  // namespace

std::string InPlaceWriteRefusal(const std::string& Path) {
  const std::string Cannot = "Cannot open file " + Path;
  struct stat St;
  if (::stat(Path.c_str(), &St) != 0) return Cannot;
  if (!S_ISREG(St.st_mode)) return Cannot + ": it is not a regular file";
  if (NoWriteBits(St)) return Cannot + ": it is read-only";
  if (::access(Path.c_str(), W_OK) != 0) {
    // When writing is denied for lack of permission or by a read-only file system but reading is
    // allowed, the file is reported as read-only; any other failure gets the bare message.
    if ((errno == EACCES || errno == EROFS) && ::access(Path.c_str(), R_OK) == 0)
      return Cannot + ": it is read-only";
    return Cannot;
  }
  int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Fd < 0) return Cannot;
  std::string Refusal;
  // A shared lock is refused exactly when another run holds the exclusive one.
  if (::flock(Fd, LOCK_SH | LOCK_NB) != 0)
    Refusal = errno == EWOULDBLOCK ? Cannot + ": it is in use by another run" : Cannot;
  ::close(Fd);
  return Refusal;
}

std::string ReplaceRefusal(const std::string& Path) {
  const std::string Cannot = "Cannot create file " + Path;
  std::string Destination = Path;
  struct stat Link;
  if (::lstat(Path.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode)) {
    if (char* Real = ::realpath(Path.c_str(), nullptr)) {
      Destination = Real;
      std::free(Real);
    }
  }
  struct stat St;
  const bool Exists = ::stat(Destination.c_str(), &St) == 0;
  if (Exists && !S_ISREG(St.st_mode)) return Cannot + ": it is not a regular file";
  if (Exists && (NoWriteBits(St) || ::access(Destination.c_str(), W_OK) != 0))
    return Cannot + ": it is read-only";
  // The temporary file is made beside it.
  if (::access(DirectoryOf(Destination).c_str(), W_OK | X_OK) != 0) return Cannot;
  return std::string();
}
