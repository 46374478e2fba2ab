#include "platform/Process.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<long> CachedPid{0};
void ForgetPid() { CachedPid.store(0); }
}  // namespace

long ProcessId() {
  long Pid = CachedPid.load(std::memory_order_relaxed);
  if (Pid != 0) return Pid;
  static const bool Registered = [] {
    return ::pthread_atfork(nullptr, nullptr, ForgetPid) == 0;
  }();
  (void)Registered;
  Pid = static_cast<long>(::getpid());
  CachedPid.store(Pid, std::memory_order_relaxed);
  return Pid;
}

bool ProcessIsGone(long Pid) {
  if (Pid <= 0) return false;
  return ::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }
