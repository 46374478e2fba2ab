/*
 * Refuses a relative path that leads nowhere, naming the absolute path it was looked for at and
 * where such paths start.
 */
#include "formats/SourcePaths.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

void RefuseMissingRelativePath(const std::string& Path, const char* Holder) {
  if (Path.empty() || Path[0] == '/' || FileExists(Path)) return;
  throw EFOpenError(Path + " (looked for " + ExpandFileName(Path) + ": relative paths in " +
                    Holder + " start at the output directory)");
}
