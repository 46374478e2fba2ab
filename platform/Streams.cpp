#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Errors.h"
#include "platform/FdIo.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

namespace {
// Why a write failed, from the errno value it left (0: the call wrote nothing and said nothing).
std::string WriteFailure(int Error) {
  return Error != 0 ? std::string(std::strerror(Error)) : std::string("no byte was written");
}
}  // namespace

void TStream::ReadBuffer(void* Buffer, std::size_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError();
}

void TStream::CopyFrom(TStream& Source, std::size_t Count) {
  std::vector<std::uint8_t> Chunk(std::min<std::size_t>(Count, 1 << 20));
  while (Count > 0) {
    std::size_t Step = std::min(Count, Chunk.size());
    Source.ReadBuffer(Chunk.data(), Step);
    Write(Chunk.data(), Step);
    Count -= Step;
  }
}

std::uint32_t TStream::ReadUInt32() {
  std::uint8_t B[4];
  ReadBuffer(B, 4);
  return std::uint32_t(B[0]) | std::uint32_t(B[1]) << 8 | std::uint32_t(B[2]) << 16 |
         std::uint32_t(B[3]) << 24;
}

// ---------------------------------------------------------------------------------------------
TFileStream::TFileStream(const std::string& Path, TFileMode Mode) : FilePath(Path) {
  // A FIFO, a device or a directory would block the open or a read, or never end: only
  // regular files are opened. O_NONBLOCK keeps the open itself from waiting on a FIFO.
  struct stat St;
  if (::stat(Path.c_str(), &St) == 0 && !S_ISREG(St.st_mode))
    throw EFOpenError(Path, "it is not a regular file");
  // A file nobody may write is not written in place either, whoever runs the program (root's
  // open would succeed); the user is told why rather than that it cannot be opened.
  const bool Writing = Mode != fmOpenRead;
  if (Writing && ::stat(Path.c_str(), &St) == 0 &&
      (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    throw EFOpenError(Path, "it is read-only");
  int Flags = (Writing ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  Fd = ::open(Path.c_str(), Flags);
  if (Fd < 0 && Writing && (errno == EACCES || errno == EROFS) && ::access(Path.c_str(), R_OK) == 0)
    throw EFOpenError(Path, "it is read-only");
  if (Fd < 0) throw EFOpenError(Path);
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    Fd = -1;
    throw EFOpenError(Path, "it is not a regular file");
  }
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  if (Mode == fmOpenReadWriteExclusive) LockOrThrow(Fd, Path, true);
}

TFileStream::~TFileStream() {
  if (Fd >= 0) ::close(Fd);
}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count) {
  const std::size_t Done = ReadAt(Fd, Buffer, Count, Pos);
  Pos += static_cast<std::int64_t>(Done);
  return Done;
}

void TFileStream::Write(const void* Buffer, std::size_t Count) {
  std::size_t Done = 0;
  auto* In = static_cast<const std::uint8_t*>(Buffer);
  while (Done < Count) {
    errno = 0;
    ssize_t N = ::pwrite(Fd, In + Done, Count - Done, Pos + static_cast<std::int64_t>(Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EWriteError(FilePath, WriteFailure(errno));
    Done += static_cast<std::size_t>(N);
  }
  Pos += static_cast<std::int64_t>(Done);
}

void TFileStream::Seek(std::int64_t Position) {
  if (Position < 0) throw EReadError();
  Pos = Position;
}

void TFileStream::Sync() {
  if (::fsync(Fd) != 0) throw EWriteError(FilePath, WriteFailure(errno));
}

std::int64_t TFileStream::Size() const {
  struct stat St;
  return ::fstat(Fd, &St) == 0 ? static_cast<std::int64_t>(St.st_size) : 0;
}

// ---------------------------------------------------------------------------------------------
std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
  if (Pos >= Size()) return 0;
  std::size_t N = std::min<std::size_t>(Count, static_cast<std::size_t>(Size() - Pos));
  std::memcpy(Buffer, Data.data() + Pos, N);
  Pos += static_cast<std::int64_t>(N);
  return N;
}

void TMemoryStream::Write(const void* Buffer, std::size_t Count) {
  if (Count == 0) return;
  std::size_t End = static_cast<std::size_t>(Pos) + Count;
  if (End > Data.size()) Data.resize(End);
  std::memcpy(Data.data() + Pos, Buffer, Count);
  Pos = static_cast<std::int64_t>(End);
}

void TMemoryStream::Seek(std::int64_t Position) {
  if (Position < 0) throw EReadError();
  Pos = Position;
}

void TMemoryStream::SaveToFile(const std::string& Path) const {
  TFileWriter Writer(Path);
  Writer.Write(Data.data(), Data.size());
  Writer.Commit();
}

// ---------------------------------------------------------------------------------------------
std::string ReadWholeFile(const std::string& Path) {
  TFileStream Stream(Path, fmOpenRead);
  std::string Bytes;
  std::int64_t Size = Stream.Size();
  Bytes.resize(static_cast<std::size_t>(Size));
  std::size_t Got = Stream.Read(Bytes.data(), Bytes.size());
  Bytes.resize(Got);
  // Files whose size is not known in advance (pipes, /proc) are read to their end.
  char Chunk[65536];
  for (std::size_t N; (N = Stream.Read(Chunk, sizeof Chunk)) > 0;) Bytes.append(Chunk, N);
  return Bytes;
}

void WriteWholeFile(const std::string& Path, std::string_view Bytes) {
  TFileWriter Writer(Path);
  Writer.Write(Bytes.data(), Bytes.size());
  Writer.Commit();
}

// ---------------------------------------------------------------------------------------------
namespace {
constexpr std::size_t WriterBufferSize = 1 << 20;
}

namespace {
// The process's umask, asked once: asking means setting it, twice.
mode_t ProcessUmask() {
  static const mode_t Mask = [] {
    const mode_t M = ::umask(0);
    ::umask(M);
    return M;
  }();
  return Mask;
}
}  // namespace

TFileWriter::TFileWriter(std::string Path) : Target(std::move(Path)), Destination(Target) {
  // One lstat tells a new file, an existing one and a link apart.
  struct stat St;
  bool Exists = ::lstat(Target.c_str(), &St) == 0;
  if (Exists && S_ISLNK(St.st_mode)) {
    // A link is replaced through: the file it leads to gets the new content, the link stays.
    if (char* Real = ::realpath(Target.c_str(), nullptr)) {
      Destination = Real;
      std::free(Real);
    }
    Exists = ::stat(Destination.c_str(), &St) == 0;
  }
  if (Exists && !S_ISREG(St.st_mode)) throw EFCreateError(Target, "it is not a regular file");
  // A rename would replace a file the user may not write, as its directory allows it; the
  // permission bits say no, for every user (root's access() says yes to anything).
  if (Exists && ((St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                 ::access(Destination.c_str(), W_OK) != 0))
    throw EFCreateError(Target, "it is read-only");
  Links = Exists ? static_cast<std::uint64_t>(St.st_nlink) : 0;
  ExistingSize = Exists ? static_cast<std::int64_t>(St.st_size) : -1;
  RemoveStaleTemporaryFiles(ExtractFileDir(Destination));
  // A new file gets 0666 less the umask from the system itself; a replacement gets the mode of
  // the file it replaces, set again only for bits the umask took away.
  const mode_t Mode = Exists ? St.st_mode & 07777 : 0666;
  Fd = CreateTemporaryFile(Destination, Mode & 0777, TempPath, Slot);
  if (Fd < 0) throw EFCreateError(Target);
  if (Exists && (Mode & (ProcessUmask() | 07000)) != 0) ::fchmod(Fd, Mode);
  Pending.reserve(WriterBufferSize);
}

TFileWriter::~TFileWriter() {
  if (Fd >= 0) ::close(Fd);
  if (!Committed && !Discarded) ::unlink(TempPath.c_str());
  UnregisterTemporaryFile(Slot);
}

void TFileWriter::Discard() {
  if (Committed || Discarded) return;
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  ::unlink(TempPath.c_str());
  Discarded = true;
  Pending.clear();
  UnregisterTemporaryFile(Slot);
  Slot = -1;
}

void TFileWriter::FailWrite(int Error) {
  Discard();
  throw EFCreateError(Target, WriteFailure(Error));
}

void TFileWriter::Write(const void* Buffer, std::size_t Count) {
  if (Discarded) throw EFCreateError(Target);
  auto* In = static_cast<const std::uint8_t*>(Buffer);
  if (Pending.size() + Count > WriterBufferSize) Flush();
  if (Count >= WriterBufferSize) {
    Pending.assign(In, In + Count);
    Flush();
  } else {
    Pending.insert(Pending.end(), In, In + Count);
  }
  Written += static_cast<std::int64_t>(Count);
}

void TFileWriter::Seek(std::int64_t Position) {
  if (Position != Written) throw EWriteError();
}

void TFileWriter::Flush() {
  std::size_t Done = 0;
  while (Done < Pending.size()) {
    errno = 0;
    ssize_t N = ::write(Fd, Pending.data() + Done, Pending.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) FailWrite(errno);
    Done += static_cast<std::size_t>(N);
  }
  Pending.clear();
}

void TFileWriter::Sync() {
  if (Committed || Fd < 0) return;
  if (Discarded) throw EFCreateError(Target);
  Synced = true;
  Flush();
  if (::fsync(Fd) != 0) FailWrite(errno);
}

void TFileWriter::TakeWrittenFile() {
  if (Committed || Discarded || Fd < 0) throw EFCreateError(Target);
  struct stat St;
  if (::fstat(Fd, &St) != 0) FailWrite(errno);
  Pending.clear();
  Written = static_cast<std::int64_t>(St.st_size);
  TakenWritten = true;
  // A small file is held too, so that Commit can still leave an equal target untouched.
  if (Written != ExistingSize || Written > static_cast<std::int64_t>(WriterBufferSize)) return;
  const int In = ::open(TempPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (In < 0) return;
  Pending.resize(static_cast<std::size_t>(Written));
  std::size_t Got = 0;
  while (Got < Pending.size()) {
    const ssize_t N = ::read(In, Pending.data() + Got, Pending.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Got += static_cast<std::size_t>(N);
  }
  ::close(In);
  Pending.resize(Got);
}

bool TFileWriter::DestinationHoldsPending() const {
  if (ExistingSize != Written || static_cast<std::int64_t>(Pending.size()) != Written) return false;
  const int In = ::open(Destination.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (In < 0) return false;
  // One byte more than expected tells a file that grew since it was looked at.
  std::vector<std::uint8_t> Now(Pending.size() + 1);
  std::size_t Got = 0;
  while (Got < Now.size()) {
    const ssize_t N = ::read(In, Now.data() + Got, Now.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Got += static_cast<std::size_t>(N);
  }
  ::close(In);
  return Got == Pending.size() && std::memcmp(Now.data(), Pending.data(), Got) == 0;
}

void TFileWriter::Commit() {
  if (Committed) return;
  if (Discarded) throw EFCreateError(Target);
  // A file that holds these very bytes already is left as it is, its time stamps included:
  // extracting an unchanged pack again replaces nothing, and a rename over a file makes the
  // file system write the new one out at once. A writer asked to Sync is committed as usual,
  // so its content is on disk whatever was there.
  if (!Synced && DestinationHoldsPending()) {
    ::close(Fd);
    Fd = -1;
    ::unlink(TempPath.c_str());
    Committed = true;
    UnregisterTemporaryFile(Slot);
    Slot = -1;
    return;
  }
  if (TakenWritten) Pending.clear();  // already in the temporary file
  Flush();
  if (::close(Fd) != 0) {
    Fd = -1;
    FailWrite(errno);
  }
  Fd = -1;
  // A file with several names keeps them all: its content is rewritten in place, where a
  // rename would split this name off and leave the others with the old text.
  if (Links > 1) {
    CopyIntoDestination();
  } else if (::rename(TempPath.c_str(), Destination.c_str()) != 0) {
    throw EFCreateError(Target);
  }
  Committed = true;
  UnregisterTemporaryFile(Slot);
  Slot = -1;
}

void TFileWriter::CopyIntoDestination() {
  int In = ::open(TempPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (In < 0) throw EFCreateError(Target);
  int Out = ::open(Destination.c_str(), O_WRONLY | O_CLOEXEC);
  if (Out < 0) {
    ::close(In);
    throw EFCreateError(Target);
  }
  std::vector<std::uint8_t> Chunk(WriterBufferSize);
  bool Ok = true;
  for (;;) {
    ssize_t N = ::read(In, Chunk.data(), Chunk.size());
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Ok = false;
    if (N <= 0) break;
    for (ssize_t Done = 0; Ok && Done < N;) {
      ssize_t M = ::write(Out, Chunk.data() + Done, static_cast<std::size_t>(N - Done));
      if (M < 0 && errno == EINTR) continue;
      if (M <= 0)
        Ok = false;
      else
        Done += M;
    }
    if (!Ok) break;
  }
  Ok = Ok && ::ftruncate(Out, static_cast<off_t>(Written)) == 0 && ::fsync(Out) == 0;
  Ok = ::close(Out) == 0 && Ok;
  ::close(In);
  if (!Ok) throw EFCreateError(Target);
  ::unlink(TempPath.c_str());
}
