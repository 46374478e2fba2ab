/*
 * Answers small questions about processes through POSIX calls. ProcessId caches getpid in an
 * atomic, and registers once a pthread_atfork child handler that clears the cache so that a forked
 * child asks again.
 */
#include "platform/Process.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {
std::atomic<long> CachedPid{0};
void ForgetPid() { CachedPid.store(0); }
}  // namespace

long ProcessId() {
  long Pid = CachedPid.load(std::memory_order_relaxed);
  if (Pid != 0) return Pid;
  // The static initialiser runs once, on the first call that finds no cached id.
  static const bool Registered = [] {
    return ::pthread_atfork(nullptr, nullptr, ForgetPid) == 0;
  }();
  (void)Registered;
  Pid = static_cast<long>(::getpid());
  CachedPid.store(Pid, std::memory_order_relaxed);
  return Pid;
}

bool ProcessIsGone(long Pid) {
  // kill treats 0 and negative ids as process groups, so those are never reported gone.
  if (Pid <= 0) return false;
  // Signal 0 sends nothing and only checks. ESRCH means no such process, while EPERM leaves it
  // counted as running.
  return ::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

std::string EnvironmentValue(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? std::string(Value) : std::string();
}

std::string ExecutablePath() {
  std::vector<char> Buffer(4096);
  for (;;) {
    const ssize_t Length = ::readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (Length < 0) return {};
    // readlink truncates silently and adds no terminator, so a result that fills the buffer may be
    // cut short.
    if (static_cast<std::size_t>(Length) < Buffer.size())
      return std::string(Buffer.data(), static_cast<std::size_t>(Length));
    Buffer.resize(Buffer.size() * 2);  // cut short: try again with more room
  }
}
