/*
 * Checks and describes UTF-8 text and converts text between encodings through iconv.
 * FindInvalidUtf8 finds the first bad byte and DescribeCharacterAt turns an offset into a readable
 * character and column for a message. TTextConverter opens one iconv descriptor for its pair of
 * encodings and closes it on destruction. Each Convert resets the conversion state, grows its
 * output until iconv has room, then flushes the shift state; any non-zero iconv result counts as
 * failure. Input that is all ASCII is copied straight through once a one-time probe shows that the
 * two encodings leave ASCII unchanged.
 */
#include "formats/Encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Errors.h"

namespace {
// Folds only 'A' to 'Z', whatever the locale.
char Lower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

// All bytes are ORed together, eight at a time through memcpy so the pointer needs no alignment;
// any byte at or above 0x80 leaves a high bit set in some lane. Empty text counts as ASCII.
bool IsAscii(std::string_view Text) {
  const char* P = Text.data();
  std::size_t N = Text.size();
  std::uint64_t Any = 0;
  for (; N >= 8; P += 8, N -= 8) {
    std::uint64_t Word;
    std::memcpy(&Word, P, 8);
    Any |= Word;
  }
  for (; N > 0; ++P, --N) Any |= static_cast<unsigned char>(*P);
  return (Any & 0x8080808080808080ULL) == 0;
}
}  // namespace

// "UTF-8", "utf_8" and "Utf8" all fold to "utf8"; "UTF-16" does not.
bool IsUtf8Name(std::string_view Name) {
  std::string Folded;
  for (char C : Name)
    if (C != '-' && C != '_') Folded += Lower(C);
  return Folded == "utf8";
}

std::size_t FindInvalidUtf8(std::string_view Text) {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  std::size_t N = Text.size();
  for (std::size_t I = 0; I < N;) {
    unsigned char C = P[I];
    if (C < 0x80) {
      ++I;
      continue;
    }
    std::size_t Length;
    // Only the second byte gets a narrowed range; the third and fourth must always be 0x80 to
    // 0xBF.
    unsigned char Low = 0x80, High = 0xBF;  // allowed range of the second byte
    // Lead bytes 0xC0 and 0xC1 can only start overlong forms, and 0xF5 and above go past U+10FFFF;
    // these, and stray continuation bytes, fall to the else and are reported where they stand.
    if (C >= 0xC2 && C <= 0xDF) {
      Length = 2;
    } else if (C >= 0xE0 && C <= 0xEF) {
      Length = 3;
      if (C == 0xE0) Low = 0xA0;   // overlong
      if (C == 0xED) High = 0x9F;  // surrogates
    } else if (C >= 0xF0 && C <= 0xF4) {
      Length = 4;
      if (C == 0xF0) Low = 0x90;   // overlong
      if (C == 0xF4) High = 0x8F;  // past U+10FFFF
    } else {
      return I;
    }
    if (I + Length > N) return I;
    if (P[I + 1] < Low || P[I + 1] > High) return I;
    for (std::size_t K = 2; K < Length; ++K)
      if (P[I + K] < 0x80 || P[I + K] > 0xBF) return I;
    I += Length;
  }
  return std::string_view::npos;
}

std::string DescribeCharacterAt(std::string_view Text, std::size_t At) {
  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  std::size_t Column = 1;
  // The column counts the bytes before At that are not continuation bytes (10xxxxxx), starting
  // from 1.
  for (std::size_t I = 0; I < At && I < Text.size(); ++I)
    if ((P[I] & 0xC0) != 0x80) ++Column;
  std::size_t Length = 1;
  char32_t Code = At < Text.size() ? P[At] : 0;
  if (Code >= 0xF0) {
    Length = 4;
    Code &= 0x07;
  } else if (Code >= 0xE0) {
    Length = 3;
    Code &= 0x0F;
  } else if (Code >= 0xC0) {
    Length = 2;
    Code &= 0x1F;
  }
  // Clamps Length to the bytes that are left; an At past the end gives Length 0 and code 0, shown
  // by code point only.
  if (At + Length > Text.size()) Length = Text.size() - std::min(At, Text.size());
  // For E2 82 AC: the lead gives 0xE2 & 0x0F = 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) |
  // 0x2C = 0x20AC.
  for (std::size_t K = 1; K < Length; ++K) Code = Code << 6 | (P[At + K] & 0x3F);
  char Point[16];
  std::snprintf(Point, sizeof Point, "U+%04X", static_cast<unsigned>(Code));
  std::string Out;
  // C0 controls, DEL and C1 controls are shown by code point only, never placed between quotes.
  if (Code >= 0x20 && Code != 0x7F && !(Code >= 0x80 && Code < 0xA0) && Length > 0) {
    Out.append(1, '"').append(Text.substr(At, Length)).append("\" (").append(Point).append(1, ')');
  } else {
    Out.append(Point);
  }
  Out.append(" at column ").append(std::to_string(Column));
  return Out;
}

TTextConverter::TTextConverter(const std::string& From, const std::string& To)
    : FromName(From), ToName(To) {
  iconv_t Cd = ::iconv_open(To.c_str(), From.c_str());
  if (Cd == reinterpret_cast<iconv_t>(-1))
    throw EFormatError("Unknown encoding " + (From == Utf8Name ? To : From) +
                       " (iconv cannot convert between " + From + " and " + To + ")");
  Handle = Cd;
}

TTextConverter::~TTextConverter() { ::iconv_close(static_cast<iconv_t>(Handle)); }

// Most game texts are plain ASCII, which most encodings hold byte for byte: such a text needs
// no trip through iconv. Whether the two encodings agree on ASCII is asked of iconv once.
bool TTextConverter::KeepsAscii() {
  if (AsciiKept < 0) {
    // Set to 0 first so that the Convert call below skips the ASCII shortcut and goes through
    // iconv, instead of calling back into KeepsAscii.
    AsciiKept = 0;  // iconv answers the question below
    std::string All(128, '\0'), Out;
    for (int C = 0; C < 128; ++C) All[static_cast<std::size_t>(C)] = static_cast<char>(C);
    std::size_t FailedAt = 0;
    // All 128 codes, NUL included, must convert successfully and come out identical.
    AsciiKept = Convert(All, Out, FailedAt) && Out == All ? 1 : 0;
  }
  return AsciiKept > 0;
}

bool TTextConverter::Convert(std::string_view In, std::string& Out, std::size_t& FailedAt) {
  // While AsciiKept is -1, the first ASCII input sets off the probe through KeepsAscii.
  if (AsciiKept != 0 && IsAscii(In) && KeepsAscii()) {
    Out.assign(In);
    return true;
  }
  iconv_t Cd = static_cast<iconv_t>(Handle);
  ::iconv(Cd, nullptr, nullptr, nullptr, nullptr);
  Out.resize(In.size() * 2 + 16);
  char* Src = const_cast<char*>(In.data());
  std::size_t SrcLeft = In.size();
  std::size_t Done = 0;
  // The input first, then (Src null) the shift state back to its initial one.
  for (bool Flushing = false;;) {
    char* Dst = Out.data() + Done;
    std::size_t DstLeft = Out.size() - Done;
    std::size_t Result = Flushing ? ::iconv(Cd, nullptr, nullptr, &Dst, &DstLeft)
                                  : ::iconv(Cd, &Src, &SrcLeft, &Dst, &DstLeft);
    // Done is worked out again from Dst, because the resize on E2BIG can move the buffer; Dst is
    // then rebuilt from Out.data() at the top of the loop.
    Done = static_cast<std::size_t>(Dst - Out.data());
    if (Result == static_cast<std::size_t>(-1) && errno == E2BIG) {
      Out.resize(Out.size() * 2);
      continue;
    }
    // EILSEQ: not valid in the source, or no counterpart in the target; EINVAL: cut short.
    // A positive count means characters were replaced by look-alikes: not exact either.
    if (Result != 0) {
      // The offset of the first byte iconv did not consume; a failure while flushing gives
      // In.size(), since all input was consumed.
      FailedAt = In.size() - SrcLeft;
      Out.resize(Done);
      return false;
    }
    if (Flushing) break;
    Flushing = true;
  }
  Out.resize(Done);
  return true;
}
