#include "platform/TempFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "platform/Directory.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

constexpr const char* Marker = ".brindle-";

// The table a signal handler walks: a slot is free (0), being filled (1) or holds a path (2).
// Only paths that are wholly written are ever read by the handler.
constexpr int SlotCount = 64;
struct TSlot {
  std::atomic<int> State{0};
  char Path[PATH_MAX];
};
TSlot Slots[SlotCount];

std::mutex CleanedLock;
std::set<std::string>& CleanedDirs() {
  static std::set<std::string> Dirs;
  return Dirs;
}

}  // namespace

namespace {

// Six characters of a temporary file's name, as mkostemp would choose them; each thread draws
// from its own generator, seeded once.
void RandomCharacters(char* Out) {
  static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::uint64_t State = [] {
    std::random_device Device;
    return std::uint64_t(Device()) << 32 | Device();
  }();
  // splitmix64
  std::uint64_t Z = (State += 0x9e3779b97f4a7c15ull);
  Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9ull;
  Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebull;
  Z ^= Z >> 31;
  for (int I = 0; I < 6; ++I, Z /= 62) Out[I] = Letters[Z % 62];
}

}  // namespace

int CreateTemporaryFile(const std::string& Destination, unsigned Mode, std::string& Path,
                        int& Slot) {
  const std::string Dir = ExtractFileDir(Destination);
  Path = (Dir.empty() ? std::string() : Dir + "/") + "." + ExtractFileName(Destination) + Marker +
         std::to_string(ProcessId()) + "-XXXXXX";
  char* Random = Path.data() + Path.size() - 6;
  for (int Try = 0; Try < 100; ++Try) {
    RandomCharacters(Random);
    // Recorded before it exists: a stop signal that comes in between removes nothing, and one
    // that comes after finds it. A name already taken is only ever one of this process id's.
    Slot = RegisterTemporaryFile(Path);
    const int Fd =
        ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(Mode));
    if (Fd >= 0) return Fd;
    const int Error = errno;
    UnregisterTemporaryFile(Slot);
    Slot = -1;
    if (Error != EEXIST) {
      errno = Error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

int RegisterTemporaryFile(const std::string& Path) {
  if (Path.size() >= PATH_MAX) return -1;
  for (int I = 0; I < SlotCount; ++I) {
    int Free = 0;
    if (!Slots[I].State.compare_exchange_strong(Free, 1)) continue;
    std::memcpy(Slots[I].Path, Path.c_str(), Path.size() + 1);
    Slots[I].State.store(2);
    return I;
  }
  return -1;
}

void UnregisterTemporaryFile(int Slot) {
  if (Slot >= 0 && Slot < SlotCount) Slots[Slot].State.store(0);
}

void RemoveTemporaryFiles() {
  for (TSlot& Slot : Slots)
    if (Slot.State.load() == 2) ::unlink(Slot.Path);
}

bool ParseTemporaryFileName(const std::string& Name, long& Pid) {
  if (Name.size() < 2 || Name[0] != '.') return false;
  std::size_t At = Name.rfind(Marker);
  if (At == std::string::npos || At == 0) return false;
  std::size_t P = At + std::strlen(Marker);
  std::size_t Dash = Name.find('-', P);
  // pid digits, "-", then the six characters mkostemp chose
  if (Dash == std::string::npos || Dash == P || Name.size() - Dash - 1 != 6) return false;
  long Value = 0;
  for (std::size_t I = P; I < Dash; ++I) {
    if (Name[I] < '0' || Name[I] > '9' || Value > 100000000) return false;
    Value = Value * 10 + (Name[I] - '0');
  }
  Pid = Value;
  return Value > 0;
}

int RemoveStaleTemporaryFiles(const std::string& Dir) {
  const std::string Where = Dir.empty() ? std::string(".") : Dir;
  {
    std::lock_guard<std::mutex> Guard(CleanedLock);
    if (!CleanedDirs().insert(Where).second) return 0;
  }
  TDirectoryReader Reader(Where);
  const long Self = ProcessId();
  int Removed = 0;
  while (const char* Name = Reader.Next()) {
    long Pid = 0;
    if (!ParseTemporaryFileName(Name, Pid) || Pid == Self) continue;
    // Only a process that is certainly gone: one we may not signal may still be writing.
    if (!ProcessIsGone(Pid)) continue;
    if (::unlink(JoinPath(Where, Name).c_str()) == 0) ++Removed;
  }
  return Removed;
}
