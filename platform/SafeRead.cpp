#include "platform/SafeRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/Errors.h"
#include "platform/FdIo.h"
#include "platform/Paths.h"

namespace {

constexpr std::size_t ChunkSize = 1 << 20;

// Why what lstat found at a path is not a regular file to read, or empty when it is one.
std::string WhyNotRegular(const struct stat& St) {
  if (S_ISLNK(St.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(St.st_mode)) return "it is not a regular file";
  return {};
}

// The components of an absolute path, "." and empty ones left out ("/a//./b/" gives a, b).
std::vector<std::string> Components(const std::string& Path) {
  std::vector<std::string> Out;
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    std::size_t End = Path.find('/', Start);
    if (End == std::string::npos) End = Path.size();
    std::string Part = Path.substr(Start, End - Start);
    if (!Part.empty() && Part != ".") Out.push_back(std::move(Part));
    Start = End + 1;
  }
  return Out;
}

// Path made absolute and written without "." components, doubled or trailing slashes.
std::string Tidy(const std::string& Path) {
  std::string Out;
  for (const std::string& Part : Components(ExpandFileName(Path.empty() ? "." : Path)))
    Out += "/" + Part;
  return Out.empty() ? "/" : Out;
}

bool SameDirectory(const std::string& A, const std::string& B) {
  struct stat Sa, Sb;
  return ::stat(A.c_str(), &Sa) == 0 && ::stat(B.c_str(), &Sb) == 0 && S_ISDIR(Sa.st_mode) &&
         Sa.st_dev == Sb.st_dev && Sa.st_ino == Sb.st_ino;
}

}  // namespace

TRegularFile::TRegularFile(const std::string& Path, std::uint64_t MaxBytes) : FilePath(Path) {
  // Looked at before the open: opening a FIFO or a device can block or act on it.
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0) throw EFOpenError(Path);
  if (std::string Why = WhyNotRegular(St); !Why.empty()) throw EFOpenError(Path, Why);
  // And again on what was opened, in case the path was swapped meanwhile; O_NONBLOCK keeps the
  // open of a FIFO put there from waiting, O_NOFOLLOW refuses a link put there.
  Fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (Fd < 0) {
    if (errno == ELOOP) throw EFOpenError(Path, "it is a symbolic link");
    throw EFOpenError(Path);
  }
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    throw EFOpenError(Path, "it is not a regular file");
  }
  if (static_cast<std::uint64_t>(St.st_size) > MaxBytes) {
    ::close(Fd);
    throw EFOpenError(Path, "it is " + std::to_string(St.st_size) + " bytes, more than the " +
                                std::to_string(MaxBytes) + " allowed here");
  }
  ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
  FileSize = St.st_size;
  Mode = static_cast<unsigned>(St.st_mode) & 0777u;
}

TRegularFile::~TRegularFile() {
  if (Fd >= 0) ::close(Fd);
}

std::size_t TRegularFile::Read(void* Buffer, std::size_t Count) {
  Count = static_cast<std::size_t>(std::min<std::int64_t>(
      static_cast<std::int64_t>(Count), std::max<std::int64_t>(FileSize - Pos, 0)));
  const std::size_t Done = ReadAt(Fd, Buffer, Count, Pos);
  Pos += static_cast<std::int64_t>(Done);
  return Done;
}

void TRegularFile::Write(const void*, std::size_t) { throw EWriteError(); }

void TRegularFile::Seek(std::int64_t Position) {
  if (Position < 0) throw EReadError();
  Pos = Position;
}

std::unique_ptr<TRegularFile> OpenRegularFileIfAny(const std::string& Path,
                                                   std::uint64_t MaxBytes) {
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0 && errno == ENOENT) return nullptr;
  return std::make_unique<TRegularFile>(Path, MaxBytes);
}

std::optional<std::string> ReadSmallRegularFile(const std::string& Path, std::uint64_t MaxBytes) {
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0 && errno == ENOENT) return std::nullopt;
  TRegularFile File(Path, MaxBytes);
  std::string Bytes(static_cast<std::size_t>(File.Size()), '\0');
  Bytes.resize(File.Read(Bytes.data(), Bytes.size()));
  return Bytes;
}

bool CopyFileKeepingMode(TRegularFile& Source, const std::string& Target) {
  // O_EXCL with O_CREAT fails on anything at Target, a dangling link included.
  const int Fd = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Fd < 0) {
    if (errno == EEXIST) return false;
    throw EFCreateError(Target);
  }
  bool Written = ::fchmod(Fd, Source.Permissions()) == 0;
  std::vector<std::uint8_t> Chunk(ChunkSize);
  Source.Seek(0);
  std::int64_t Copied = 0;
  for (std::size_t N; Written && (N = Source.Read(Chunk.data(), Chunk.size())) > 0;) {
    for (std::size_t Done = 0; Written && Done < N;) {
      ssize_t W = ::write(Fd, Chunk.data() + Done, N - Done);
      if (W < 0 && errno == EINTR) continue;
      Written = W > 0;
      if (Written) Done += static_cast<std::size_t>(W);
    }
    Copied += static_cast<std::int64_t>(N);
  }
  // A file that shrank while it was copied is no copy of it.
  Written = Written && Copied == Source.Size();
  if (::close(Fd) != 0) Written = false;
  if (!Written) {
    ::unlink(Target.c_str());
    throw EFCreateError(Target);
  }
  return true;
}

bool RemoveUnlessRegular(const std::string& Path) {
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0 || S_ISREG(St.st_mode) || S_ISDIR(St.st_mode)) return true;
  return ::unlink(Path.c_str()) == 0;
}

TPlaceCheck CheckFileDirectlyIn(const std::string& Dir, const std::string& Path,
                                std::string& Reason) {
  Reason.clear();
  const std::string Name = ExtractFileName(Path);
  if (Name.empty() || Name == "." || Name == "..") {
    Reason = "it names no file";
    return pcRefused;
  }
  const std::vector<std::string> Parts = Components(Path);
  if (std::find(Parts.begin(), Parts.end(), "..") != Parts.end()) {
    Reason = "it goes up a directory with \"..\"";
    return pcRefused;
  }
  const std::string Where = Path.find('/') == std::string::npos ? "." : ExtractFileDir(Path);
  if (Tidy(Where) != Tidy(Dir)) {
    // Written otherwise than the run names its directory: accepted only when the directories
    // on the way are real ones and lead to the same directory.
    std::string Prefix;
    for (const std::string& Part : Components(ExpandFileName(Where))) {
      Prefix += "/" + Part;
      struct stat St;
      if (::lstat(Prefix.c_str(), &St) == 0 && S_ISLNK(St.st_mode)) {
        Reason = "it goes through the symbolic link " + Prefix;
        return pcRefused;
      }
    }
    if (!SameDirectory(Where, Dir)) {
      Reason = "it is not in " + Dir;
      return pcRefused;
    }
  }
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0) {
    if (errno == ENOENT) return pcMissing;
    Reason = "it cannot be looked at";
    return pcRefused;
  }
  Reason = WhyNotRegular(St);
  return Reason.empty() ? pcInside : pcRefused;
}
