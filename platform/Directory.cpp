/*
 * Wraps a POSIX directory stream: the constructor opens it, Next walks its entries skipping "."
 * and "..", and IsDirectory and Identity ask about the last name or the directory itself through
 * the stream's descriptor.
 */
#include "platform/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

TDirectoryReader::TDirectoryReader(const std::string& Path)
    : Handle(::opendir(Path.empty() ? "." : Path.c_str())) {}

TDirectoryReader::~TDirectoryReader() {
  if (Handle) ::closedir(static_cast<DIR*>(Handle));
}

bool TDirectoryReader::Identity(TFileIdentity& Out) const {
  struct stat St;
  if (!Handle || ::fstat(::dirfd(static_cast<DIR*>(Handle)), &St) != 0) return false;
  Out = {static_cast<std::uint64_t>(St.st_dev), static_cast<std::uint64_t>(St.st_ino)};
  return true;
}

const char* TDirectoryReader::Next() {
  // Cleared first, so IsDirectory answers false once the end is reached or when nothing was
  // opened.
  Name = nullptr;
  if (!Handle) return nullptr;
  while (const dirent* Entry = ::readdir(static_cast<DIR*>(Handle))) {
    const char* N = Entry->d_name;
    if (N[0] == '.' && (N[1] == 0 || (N[1] == '.' && N[2] == 0))) continue;
    Name = N;
    Type = Entry->d_type;
    return Name;
  }
  return nullptr;
}

bool TDirectoryReader::IsDirectory() const {
  if (!Name) return false;
  if (Type == DT_DIR) return true;
  // Links and entries the file system leaves untyped are settled by fstatat relative to the open
  // directory, with links followed.
  if (Type != DT_LNK && Type != DT_UNKNOWN) return false;
  struct stat St;
  return ::fstatat(::dirfd(static_cast<DIR*>(Handle)), Name, &St, 0) == 0 && S_ISDIR(St.st_mode);
}
