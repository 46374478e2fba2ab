#pragma once
// Measuring a piece of work in a child process, so that what this process already holds (a
// benchmark's fixtures, a library's leaked strings) does not count as the work's own.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

// What the work cost: how far the child's resident size grew above what it held when it began,
// in MB, and the seconds it took; both -1 on failure.
struct TChildMeasure {
  double PeakGrowthMb = -1, Seconds = -1;
};

// Runs Work in a child process (the child may end itself with _exit(1) to fail).
template <class TWork>
TChildMeasure MeasureInChild(TWork Work) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return {};
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    // The high-water mark (VmHWM) starts at what the child holds now, not at its parent's peak.
    if (FILE* Refs = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", Refs);
      std::fclose(Refs);
    }
    auto StatusKb = [](const char* Field) {
      long Kb = 0;
      if (FILE* Status = std::fopen("/proc/self/status", "r")) {
        char Line[256];
        const std::size_t Length = std::strlen(Field);
        while (std::fgets(Line, sizeof Line, Status))
          if (std::strncmp(Line, Field, Length) == 0) Kb = std::atol(Line + Length);
        std::fclose(Status);
      }
      return static_cast<double>(Kb);
    };
    const double Resident = StatusKb("VmRSS:");
    const auto Start = std::chrono::steady_clock::now();
    Work();
    const double Out[2] = {
        (StatusKb("VmHWM:") - Resident) / 1024.0,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count()};
    if (::write(Pipe[1], Out, sizeof Out) != sizeof Out) ::_exit(1);
    ::_exit(0);
  }
  ::close(Pipe[1]);
  double Out[2] = {-1, -1};
  if (Child < 0 || ::read(Pipe[0], Out, sizeof Out) != sizeof Out) Out[0] = Out[1] = -1;
  ::close(Pipe[0]);
  int Status = 0;
  if (Child > 0) ::waitpid(Child, &Status, 0);
  return {Out[0], Out[1]};
}
