/*
 * Opens the resolved file read-only, checks that it is a regular file and takes an flock held
 * until the destructor closes the descriptor.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"
#include "platform/FdIo.h"
#include "platform/Paths.h"

TFileLock::TFileLock(const std::string& Path, bool Exclusive) {
  const std::string Real = ResolvedPath(Path);
  // O_NONBLOCK keeps a FIFO at the path from blocking the open before the regular-file check
  // refuses it.
  Fd = ::open(Real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Fd < 0) throw EFOpenError(Path);
  struct stat St;
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    Fd = -1;
    throw EFOpenError(Path, "it is not a regular file");
  }
  LockOrThrow(Fd, Path, Exclusive);
}

TFileLock::~TFileLock() {
  if (Fd >= 0) ::close(Fd);
}
