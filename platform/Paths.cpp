/*
 * Splits, joins and makes absolute slash-separated paths. ResolvedPath falls back to
 * ExpandFileName, which joins the working directory from GetCurrentDir with the path.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

std::string ExtractFileName(std::string_view Path) {
  std::size_t Slash = Path.rfind('/');
  return std::string(Slash == std::string_view::npos ? Path : Path.substr(Slash + 1));
}

std::string ExtractFileDir(std::string_view Path) {
  std::size_t Slash = Path.rfind('/');
  if (Slash == std::string_view::npos) return {};
  // A file directly under the root, as in "/a", gets "/" rather than an empty directory.
  if (Slash == 0) return "/";
  return std::string(Path.substr(0, Slash));
}

std::string JoinPath(std::string_view Dir, std::string_view Name) {
  std::string Out(Dir);
  while (Out.size() > 1 && Out.back() == '/') Out.pop_back();
  // Trailing slashes are trimmed, so "/a//" and "b" give "/a/b", while "/" keeps its single slash.
  if (Out.empty() || Out.back() != '/') Out += '/';
  Out += Name;
  return Out;
}

std::string GetCurrentDir() {
  std::vector<char> Buffer(4096);
  while (::getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    // ERANGE means the buffer is too short, so it doubles; any other failure gives an empty
    // string.
    if (errno != ERANGE) return {};
    Buffer.resize(Buffer.size() * 2);
  }
  return Buffer.data();
}

std::string ExpandFileName(const std::string& Path) {
  if (Path.empty() || Path.front() == '/') return Path;
  return JoinPath(GetCurrentDir(), Path);
}

std::string ResolvedPath(const std::string& Path) {
  // realpath with a null buffer allocates the result, which is freed here; when it fails, for
  // example on a missing file, links stay unresolved.
  if (char* Real = ::realpath(Path.c_str(), nullptr)) {
    std::string Out = Real;
    std::free(Real);
    return Out;
  }
  return ExpandFileName(Path);
}
