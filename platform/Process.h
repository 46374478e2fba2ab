#pragma once
// This process and others: its id, whether another one still runs, its terminal, its
// environment and where its program lies.

#include <string>

// The id of this process, asked of the system once (and again in a forked child).
long ProcessId();
// True when no process with id Pid runs any more. A process this one may not signal counts
// as running: it may still be writing.
bool ProcessIsGone(long Pid);
// True when the standard error stream is a terminal (progress lines may be redrawn on it).
bool StandardErrorIsTerminal();
// The value of the environment variable Name; empty when it is not set.
std::string EnvironmentValue(const char* Name);
// The absolute path of this process's program file, links resolved; empty when it cannot be
// told.
std::string ExecutablePath();
