#include "app/core/ResultLines.h"

#include <cctype>

namespace {
// True when Word stands in Line other than after a count ("1 refused", "0 conflicts"): a
// block's or a log's figures are read in their own line, the place itself is the problem.
bool SaysItself(std::string_view Line, std::string_view Word) {
  for (std::size_t At = Line.find(Word); At != std::string_view::npos;
       At = Line.find(Word, At + 1)) {
    const bool Counted =
        At >= 2 && Line[At - 1] == ' ' && std::isdigit(static_cast<unsigned char>(Line[At - 2]));
    if (!Counted) return true;
  }
  return false;
}
}  // namespace

TResultKind KindOfResult(std::string_view Line) {
  std::size_t End = Line.find_last_not_of(" \t");
  const std::string_view Trimmed = End == std::string_view::npos ? "" : Line.substr(0, End + 1);
  constexpr std::string_view Unchanged = ": unchanged";
  if (Trimmed.size() >= Unchanged.size() &&
      Trimmed.substr(Trimmed.size() - Unchanged.size()) == Unchanged)
    return rkUnchanged;
  for (std::string_view Word : {"refused", "conflict", "left unchanged",
                                "Left out:", ": error:", "Error:", "Cannot ", "cannot "})
    if (SaysItself(Trimmed, Word)) return rkProblem;
  return rkPlain;
}
