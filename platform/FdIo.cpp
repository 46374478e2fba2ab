/*
 * Helpers for raw descriptors: a positioned read that loops until Count bytes or the end, and a
 * non-blocking flock that closes the descriptor when it fails.
 */
#include "platform/FdIo.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

std::size_t ReadAt(int Fd, void* Buffer, std::size_t Count, std::int64_t Offset) {
  std::size_t Done = 0;
  auto* Out = static_cast<std::uint8_t*>(Buffer);
  while (Done < Count) {
    ssize_t N = ::pread(Fd, Out + Done, Count - Done, Offset + static_cast<std::int64_t>(Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += static_cast<std::size_t>(N);
  }
  return Done;
}

void LockOrThrow(int& Fd, const std::string& Path, bool Exclusive) {
  if (::flock(Fd, (Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return;
  // errno is saved before close, which may overwrite it.
  const bool Busy = errno == EWOULDBLOCK;
  ::close(Fd);
  Fd = -1;
  if (Busy) throw EFOpenError(Path, "it is in use by another run");
  throw EFOpenError(Path);
}
