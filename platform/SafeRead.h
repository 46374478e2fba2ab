#pragma once
// Reading what a stranger may have placed. The hidden ".brindlecast" directory of a folder that
// someone sent travels with whatever its sender put in it: a listing may name any path, a
// metadata file may be a link to a private key, a FIFO that blocks the first read, a device,
// or gigabytes. Everything here opens regular files only, never through a symbolic link (the
// last component is opened with O_NOFOLLOW), never a FIFO or a device (refused before the open,
// which could block or act on the device, and again on what was opened), and reads at most the
// bound its caller gives.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Streams.h"

// A regular file opened for reading, not through a link, of at most MaxBytes bytes.
class TRegularFile : public TStream {
 public:
  // Throws EFOpenError with the path, and why when there is a reason to give: "it is a
  // symbolic link", "it is not a regular file", "it is 3000000000 bytes, more than the
  // 2147483648 allowed here".
  TRegularFile(const std::string& Path, std::uint64_t MaxBytes);
  ~TRegularFile() override;
  TRegularFile(const TRegularFile&) = delete;
  TRegularFile& operator=(const TRegularFile&) = delete;

  std::size_t Read(void* Buffer, std::size_t Count) override;
  // Never writes: throws EWriteError.
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return Pos; }
  void Seek(std::int64_t Position) override;
  // The size when the file was opened; reads never go past it, whatever the file does since.
  std::int64_t Size() const override { return FileSize; }
  const std::string& Path() const { return FilePath; }
  // The permission bits (0640), without set-user-ID, set-group-ID or sticky bits.
  unsigned Permissions() const { return Mode; }

 private:
  std::string FilePath;
  int Fd = -1;
  std::int64_t Pos = 0;
  std::int64_t FileSize = 0;
  unsigned Mode = 0;
};

// The regular file at Path opened as TRegularFile does, or null when there is nothing at Path
// (not even a link). Throws EFOpenError with the path and why.
std::unique_ptr<TRegularFile> OpenRegularFileIfAny(const std::string& Path, std::uint64_t MaxBytes);

// The whole content of the regular file at Path (see TRegularFile), or nothing when there is
// nothing at Path (not even a link). Throws EFOpenError with the path and why.
std::optional<std::string> ReadSmallRegularFile(const std::string& Path, std::uint64_t MaxBytes);

// Copies Source from its start, a chunk at a time, to a new file at Target that gets Source's
// permission bits rather than the umask's. Never replaces anything: false, with nothing written,
// when something (a link included) is already at Target. Throws EFCreateError with Target's path
// when it cannot be created or written whole; what was written is removed.
bool CopyFileKeepingMode(TRegularFile& Source, const std::string& Target);

// Removes what is at Path when it is a link, a FIFO, a socket or a device, so that a file
// written there next is a new regular file rather than whatever a link leads to. A regular
// file or a directory is left as it is. False when something had to go and could not.
bool RemoveUnlessRegular(const std::string& Path);

// Where a path leads, taken as the name of a file that a run wrote directly into its directory.
enum TPlaceCheck {
  pcInside,   // a regular file directly in the directory
  pcMissing,  // nothing there, the path otherwise acceptable
  pcRefused,  // anything else: the reason says what
};
// Checks that Path names a regular file directly inside the directory Dir: no component of Path
// is "..", its directory part is Dir (as written, or else the same directory reached through no
// symbolic link), and the file itself is no link, FIFO or device. Reason gets why it is refused.
TPlaceCheck CheckFileDirectlyIn(const std::string& Dir, const std::string& Path,
                                std::string& Reason);
