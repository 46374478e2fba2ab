// The open dialogs' filter texts: "Description|pattern|..." split into pairs; every pattern
// asked for by index is one of the pairs' patterns, or empty.
#include "app/core/FilterText.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  std::vector<TFilterPair> Pairs = SplitFilterPairs(Text);
  for (int Index = -1; Index <= static_cast<int>(Pairs.size()) + 1 && Index < 64; ++Index) {
    const std::string Pattern = FilterPattern(Text, Index);
    const bool Known = Index >= 0 && Index < static_cast<int>(Pairs.size());
    FuzzCheck(Known ? Pattern == Pairs[static_cast<std::size_t>(Index)].Pattern : Pattern.empty());
  }
  return 0;
}
