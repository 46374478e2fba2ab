#pragma once
// Path helpers. Paths join with "/"; a file name is the part after the last "/". Nothing here
// looks at the files themselves except ResolvedPath and the current directory.

#include <string>
#include <string_view>

// The part after the last "/": "a/b/menu.irl" gives "menu.irl".
std::string ExtractFileName(std::string_view Path);
// The part before the last "/", without it; empty when there is none ("/" for a root file).
std::string ExtractFileDir(std::string_view Path);
// Dir and Name joined with exactly one "/".
std::string JoinPath(std::string_view Dir, std::string_view Name);

// The process's current directory; empty when it cannot be told (removed meanwhile).
std::string GetCurrentDir();
// Path made absolute against the current directory ("." and ".." are kept as written).
std::string ExpandFileName(const std::string& Path);
// Path with links and "." / ".." resolved when it exists; as given otherwise.
std::string ResolvedPath(const std::string& Path);
