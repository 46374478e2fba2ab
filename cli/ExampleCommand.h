#pragma once
// brindlecast-cli example DIR
// Copies the example game into DIR and prints the commands that take it out.

#include <string>

#include "cli/ConsoleView.h"

// Returns 0 when the game was copied, 1 when it cannot be found or DIR already holds it (named
// on standard error). Quiet prints nothing on standard output.
int RunExampleCommand(const std::string& Dir, TVerbosity Verbosity);
