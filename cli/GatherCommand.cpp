/*
 * Lists the sources of one type under a directory on standard output, after checking that the
 * directory exists. A missing directory, or a list that cannot be written, is reported through
 * ReportError and gives status 1.
 */
#include "cli/GatherCommand.h"

#include <cstdio>
#include <iostream>

#include "app/core/DirScan.h"
#include "platform/Files.h"

int RunGatherCommand(const std::string& Type, const std::string& Dir, TVerbosity Verbosity) {
  // A typing error must not look like a directory without sources.
  if (!DirectoryExists(Dir)) {
    // A file given by mistake is told apart from a path that does not exist at all.
    ReportError(Dir, FileExists(Dir) ? "not a directory" : "no such directory");
    return 1;
  }
  TGatherResult Result = GatherSources(Dir, TypeChoiceFromName(Type));
  if (Verbosity != vbQuiet) {
    for (const std::string& Path : Result.Paths) std::cout << Path << '\n';
    // Flushing first makes a failed buffered write show in the stream's state before it is
    // checked.
    std::cout.flush();
    if (!std::cout) {
      ReportError("standard output", "cannot write the list");
      return 1;
    }
  }
  if (Verbosity == vbVerbose)
    std::fprintf(stderr, "%zu *.%s files under %s\n", Result.Paths.size(), Type.c_str(),
                 Dir.c_str());
  return 0;
}
