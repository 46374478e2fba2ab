#include "app/core/ResultLines.h"

#include <cctype>

namespace {
// True when Word stands in Line other than as a count of none ("0 refused", "0 conflicts").
bool SaysNonZero(std::string_view Line, std::string_view Word) {
  for (std::size_t At = Line.find(Word); At != std::string_view::npos;
       At = Line.find(Word, At + 1)) {
    const bool NoneBefore = At >= 2 && Line[At - 1] == ' ' && Line[At - 2] == '0' &&
                            (At < 3 || !std::isdigit(static_cast<unsigned char>(Line[At - 3])));
    if (!NoneBefore) return true;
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
    if (SaysNonZero(Trimmed, Word)) return rkProblem;
  return rkPlain;
}
