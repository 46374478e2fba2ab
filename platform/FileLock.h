#pragma once
// A lock a run holds on a file for its whole length, so that no second run (in this process
// or another) works on the same file meanwhile. Advisory: it keeps runs of this program apart,
// not other programs.

#include <string>

class TFileLock {
 public:
  // Locks the file at Path (links resolved): Exclusive for a run that may write, shared for one
  // that only reads. Throws EFOpenError(Path, "it is in use by another run") when another run
  // holds a lock that excludes this one, and EFOpenError when the file cannot be opened or is
  // not a regular file. Never waits.
  TFileLock(const std::string& Path, bool Exclusive);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int Fd = -1;
};
