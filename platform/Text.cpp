/*
 * Small text helpers: hexadecimal and decimal formatting, a count with its noun, and a
 * case-insensitive wildcard match of ASCII names.
 */
#include "platform/Text.h"

std::string IntToHex(std::uint64_t Value, int Digits) {
  static const char HexDigits[] = "0123456789ABCDEF";
  std::string Out;
  do {
    Out.insert(Out.begin(), HexDigits[Value & 15]);
    Value >>= 4;
  } while (Value != 0);
  // Digits only pads; a longer value is kept whole, so IntToHex(0x1234, 2) gives "1234".
  if (static_cast<int>(Out.size()) < Digits) Out.insert(0, Digits - Out.size(), '0');
  return Out;
}

std::string IntToStr(long long Value) { return std::to_string(Value); }

std::string Counted(long long N, std::string_view One, std::string_view Many) {
  return std::to_string(N) + " " + std::string(N == 1 ? One : Many);
}

namespace {
char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }
}  // namespace

bool MatchesMask(std::string_view Name, std::string_view Mask) {
  // Iterative wildcard match with backtracking to the last "*": linear in practice.
  std::size_t N = 0, M = 0, StarM = std::string_view::npos, StarN = 0;
  while (N < Name.size()) {
    // A "*" in the mask is always a wildcard here, even against a "*" in the name.
    if (M < Mask.size() && (Mask[M] == '?' || Lower(Mask[M]) == Lower(Name[N])) && Mask[M] != '*') {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == '*') {
      StarM = M++;
      StarN = N;
    } else if (StarM != std::string_view::npos) {
      // On a mismatch the last star takes one more name character and the rest is tried again:
      // "*b" on "ab" lets the star take "a".
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == '*') ++M;
  return M == Mask.size();
}
