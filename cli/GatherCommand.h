#pragma once
// brindlecast-cli gather --type irl|itm|lst|log DIR
// Prints every source of that type under DIR, one path per line, in the order the window's
// Process Directory lists them.

#include <string>

#include "cli/ConsoleView.h"

// Type is a type name ("irl", any case), checked by the caller. Returns 0 on success (also when
// nothing was found), 1 when the list cannot be written; quiet prints no list (the exit status
// alone answers), verbose adds the count on standard error.
int RunGatherCommand(const std::string& Type, const std::string& Dir, TVerbosity Verbosity);
