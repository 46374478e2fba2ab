#include "platform/TempFiles.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/Files.h"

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

TStopSignalsHeld::TStopSignalsHeld() {
  sigset_t Held;
  sigemptyset(&Held);
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Held, Signal);
  ::pthread_sigmask(SIG_BLOCK, &Held, &Previous);
}

TStopSignalsHeld::~TStopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &Previous, nullptr); }

std::string TemporaryFileTemplate(const std::string& Destination) {
  std::string Dir = ExtractFileDir(Destination);
  return (Dir.empty() ? std::string() : Dir + "/") + "." + ExtractFileName(Destination) + Marker +
         std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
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
  DIR* Handle = ::opendir(Where.c_str());
  if (!Handle) return 0;
  const long Self = static_cast<long>(::getpid());
  int Removed = 0;
  while (dirent* Entry = ::readdir(Handle)) {
    long Pid = 0;
    if (!ParseTemporaryFileName(Entry->d_name, Pid) || Pid == Self) continue;
    // Only a process that is certainly gone: one we may not signal may still be writing.
    if (::kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH) continue;
    if (::unlink(JoinPath(Where, Entry->d_name).c_str()) == 0) ++Removed;
  }
  ::closedir(Handle);
  return Removed;
}
