#pragma once
// Reading a directory's names one at a time.

#include <string>

#include "platform/Files.h"  // TFileIdentity

// The names in one directory, in the order the file system gives them, "." and ".." left
// out. Holds the directory open while it lives.
class TDirectoryReader {
 public:
  explicit TDirectoryReader(const std::string& Path);
  ~TDirectoryReader();
  TDirectoryReader(const TDirectoryReader&) = delete;
  TDirectoryReader& operator=(const TDirectoryReader&) = delete;

  // False when the directory cannot be opened (missing, not a directory, no permission).
  bool Opened() const { return Handle != nullptr; }
  // The directory's own identity, to tell one reached twice through links; false when the
  // system cannot say.
  bool Identity(TFileIdentity& Out) const;
  // The next name, valid until the next call; nullptr at the end.
  const char* Next();
  // Whether the name Next gave last is a directory, links followed (asks the file system
  // only when the directory entry does not say).
  bool IsDirectory() const;

 private:
  void* Handle = nullptr;  // the system's directory stream
  const char* Name = nullptr;
  unsigned char Type = 0;  // the entry's type as the directory gave it
};
