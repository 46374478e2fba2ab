#pragma once
// Running a shell command or the command-line tool from a test, as a user would, and taking
// its output and exit status.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct TCliResult {
  int Status;          // the exit status; -1 when it did not exit normally
  std::string Output;  // standard output, and standard error unless sent elsewhere
};

// Runs Command through the shell; standard error goes to ErrorFile, or into Output when none
// is given.
inline TCliResult RunShell(const std::string& Command, const std::string& ErrorFile = "") {
  const std::string Line = Command + (ErrorFile.empty() ? " 2>&1" : " 2>" + ErrorFile);
  TCliResult Result{-1, {}};
  FILE* Pipe = ::popen(Line.c_str(), "r");
  if (!Pipe) return Result;
  char Buffer[4096];
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Result.Output.append(Buffer, N);
  const int Status = ::pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

#ifdef BRINDLECAST_CLI
// Runs brindlecast-cli with Arguments (a shell command line's words).
inline TCliResult RunCli(const std::string& Arguments, const std::string& ErrorFile = "") {
  return RunShell(std::string(BRINDLECAST_CLI) + " " + Arguments, ErrorFile);
}
#endif
