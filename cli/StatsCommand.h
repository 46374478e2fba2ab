#pragma once
// brindlecast-cli stats [--json] [--checks FILE] LOG...
// Prints how far the translation of every block of each log has come (app/core/Stats.h): one
// line per source, or with --json one JSON object per source, one a line.

#include <string>
#include <vector>

#include "cli/ConsoleView.h"

// Returns 0 when every block of every log was counted, 1 when a log or a block's files cannot
// be read (each named in an error on standard error; the other blocks and logs are still
// printed) or standard output cannot be written. Quiet prints nothing (the exit status alone
// answers). ChecksFile: the checks' rules for every item comparator, empty for each one's own.
int RunStatsCommand(const std::vector<std::string>& Logs, bool Json, const std::string& ChecksFile,
                    TVerbosity Verbosity);
