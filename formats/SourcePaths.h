#pragma once
// The paths an image resource list or an item comparator names are used as written, so a
// relative one resolves against the current directory, which a run sets to its output
// directory. A file not found that way is reported with where it was looked for.

#include <string>

// Throws EFOpenError when Path is relative and nothing is there: "Cannot open file menu.pak
// (looked for /out/menu.pak: relative paths in a list start at the output directory)"; Holder
// names what holds the path ("a list", "an item comparator"). Does nothing for an absolute path
// or one that leads to something (opening it reports any other fault).
void RefuseMissingRelativePath(const std::string& Path, const char* Holder);
