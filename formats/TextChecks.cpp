/*
 * Checks each translated text against its reference under rules read from a checks file, and
 * reports findings tagged with a check name and a severity. ParseCheckRules turns the file's lines
 * into a TCheckRules: compiled patterns with byte prefilters from RequiredBytes, length limits,
 * font characters, a glossary and skipped checks. TTextChecker builds from those rules a TState
 * that holds the converter to the game's encoding, the table of translations seen, the font set
 * and the term finder, plus buffers reused from text to text. Check wraps one text in a TCase and
 * runs the Checks table in order; the codes (printf conversions, braces, tags, escapes and rule
 * matches) are found at most once per text and shared by the checks that need them. The
 * consistency table carries over from text to text, so its findings depend on the order in which
 * texts are checked.
 */
#include "formats/TextChecks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "formats/Encoding.h"
#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Streams.h"

namespace {

// Decodes the character at Text[At], advancing At. A byte that does not start well-formed
// UTF-8 comes back as itself, one byte long, with Valid false.
char32_t NextChar(std::string_view Text, std::size_t& At, bool* Valid = nullptr) {
  // Bytes are read as unsigned, so the comparisons with 0x80 and above work on values 0 to 255.
  const auto B = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char C = B(At);
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4.
  // A continuation byte or 0xF8 to 0xFF gives 0. For example, 0xC3 >> 5 == 6, so its size is 2.
  std::size_t Size = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
  // A sequence that runs past the end, or that FindInvalidUtf8 rejects, falls back to a single
  // invalid byte.
  if (Size > 1 &&
      (At + Size > Text.size() || FindInvalidUtf8(Text.substr(At, Size)) != std::string_view::npos))
    Size = 0;
  if (Valid) *Valid = Size != 0;
  // An ASCII byte and an invalid byte both come back as their byte value, one byte on; only Valid
  // tells them apart.
  if (Size <= 1) {
    ++At;
    return C;
  }
  // The mask keeps the lead byte's payload bits: 0x7F >> 2 == 0x1F for two bytes. For "é", C3 A9
  // gives (0xC3 & 0x1F) = 3, then (3 << 6) | (0xA9 & 0x3F) = 0xE9.
  char32_t Code = C & (0x7F >> Size);
  for (std::size_t I = 1; I < Size; ++I) Code = (Code << 6) | (B(At + I) & 0x3F);
  At += Size;
  return Code;
}

// "é" (U+00E9), for messages.
std::string ShowChar(std::string_view Text, std::size_t At, std::size_t Size, char32_t Code) {
  char Hex[16];
  std::snprintf(Hex, sizeof Hex, "U+%04X", static_cast<unsigned>(Code));
  // Control characters and DEL are shown only by their code point, so a tab reads "U+0009".
  std::string Shown =
      Code < 0x20 || Code == 0x7F ? std::string() : std::string(Text.substr(At, Size));
  return Shown.empty() ? Hex : "\"" + Shown + "\" (" + Hex + ")";
}

// No escaping: quotes inside Text stay as they are.
std::string Q(std::string_view Text) { return "\"" + std::string(Text) + "\""; }

// Folds ASCII letters only; the bytes of multi-byte characters pass through unchanged. Out is
// assigned to, not rebuilt, so its storage is reused.
void LowerInto(std::string_view Text, std::string& Out) {
  Out.assign(Text);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
}

std::string Lower(std::string_view Text) {
  std::string Out;
  LowerInto(Text, Out);
  return Out;
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }
// Every byte of 0x80 or above counts as a word byte, so a non-ASCII letter next to a term keeps it
// from being a whole word. The "| 0x20" folds ASCII upper case onto lower case.
bool IsWordByte(char C) {
  const unsigned char U = static_cast<unsigned char>(C);
  return U >= 0x80 || (U >= '0' && U <= '9') || ((U | 0x20) >= 'a' && (U | 0x20) <= 'z') ||
         U == '_';
}

// Finds Term in Text as a whole word.
bool HasWord(std::string_view Text, std::string_view Term) {
  // An empty term never matches. Searching again from At + 1 tries every occurrence: "cat" in
  // "cats cat" fails at 0 and matches at 5.
  if (Term.empty()) return false;
  for (std::size_t At = Text.find(Term); At != std::string_view::npos;
       At = Text.find(Term, At + 1)) {
    const std::size_t End = At + Term.size();
    if ((At == 0 || !IsWordByte(Text[At - 1])) && (End == Text.size() || !IsWordByte(Text[End])))
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The built-in codes.

// Length of the printf conversion at Text[At] == '%', 0 when none starts there. The space flag
// is left out, so that "100% sure" holds no code.
std::size_t PrintfAt(std::string_view Text, std::size_t At) {
  // Parses "%", then an optional "N$" position, flags, a width or "*", a ".precision" or ".*", a
  // length modifier and a conversion. For example, "%1$-5.2lf" reads its position, the flag "-",
  // width 5, precision 2, "l" and "f", and gives 9.
  std::size_t I = At + 1;
  const std::size_t N = Text.size();
  auto Digits = [&] {
    while (I < N && Text[I] >= '0' && Text[I] <= '9') ++I;
  };
  if (I < N && Text[I] == '%') return 2;
  const std::size_t Start = I;
  Digits();
  // Digits without a "$" were a width, so the scan goes back and reads them as flags and width:
  // "%05d" gives the flag "0", the width 5 and length 4.
  if (!(I > Start && I < N && Text[I] == '$'))
    I = Start;  // no position
  else
    ++I;
  while (I < N && std::string_view("-+#0'").find(Text[I]) != std::string_view::npos) ++I;
  if (I < N && Text[I] == '*')
    ++I;
  else
    Digits();
  if (I < N && Text[I] == '.') {
    ++I;
    if (I < N && Text[I] == '*')
      ++I;
    else
      Digits();
  }
  // "hh" and "ll" are taken as one modifier.
  if (I < N && (Text[I] == 'h' || Text[I] == 'l')) {
    const char L = Text[I++];
    if (I < N && Text[I] == L) ++I;
  } else if (I < N && std::string_view("Lqjzt").find(Text[I]) != std::string_view::npos) {
    ++I;
  }
  // Anything else where the conversion belongs means no code: in "100% sure" the blank stops the
  // scan at once.
  if (I < N && std::string_view("diouxXeEfFgGaAcspn").find(Text[I]) != std::string_view::npos)
    return I + 1 - At;
  return 0;
}

// Length of "{NAME}" at Text[At] == '{': no blank, brace or line end inside, not empty.
std::size_t BraceAt(std::string_view Text, std::size_t At) {
  // "{}", a blank or line end inside, a second "{" or no closing "}" all give 0.
  for (std::size_t I = At + 1; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '}') return I > At + 1 ? I + 1 - At : 0;
    if (C == '{' || IsBlank(C) || C == '\n' || C == '\r') return 0;
  }
  return 0;
}

bool IsLetter(char C) { return (C | 0x20) >= 'a' && (C | 0x20) <= 'z'; }

// Length of "<name ...>", "</name>" or "<name/>" at Text[At] == '<'.
std::size_t TagAt(std::string_view Text, std::size_t At) {
  // A letter must follow "<" or "</", and the tag runs to the first ">". A "<" met first, or the
  // end of the text, means no tag, so "a < b" and "<3" hold none.
  std::size_t I = At + 1;
  if (I < Text.size() && Text[I] == '/') ++I;
  if (I >= Text.size() || !IsLetter(Text[I])) return 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] == '>') return I + 1 - At;
    if (Text[I] == '<') return 0;
  }
  return 0;
}

// A backslash followed by one of the listed characters is a two-byte code; "\x" is not one.
std::size_t EscapeAt(std::string_view Text, std::size_t At) {
  return At + 1 < Text.size() &&
                 std::string_view("nrt\\\"'0abfv").find(Text[At + 1]) != std::string_view::npos
             ? 2
             : 0;
}

// A tag's name: "color" of "<color=red>" and of "</color>".
std::string_view TagName(std::string_view Tag) {
  // Tag has at least three bytes ("<a>"), so Tag[1] exists. The name stops at the first byte that
  // is not a word byte, "-" or ":", here "=".
  std::size_t From = Tag[1] == '/' ? 2 : 1, To = From;
  while (To < Tag.size() && (IsWordByte(Tag[To]) || Tag[To] == '-' || Tag[To] == ':')) ++To;
  return Tag.substr(From, To - From);
}

// What is wrong with the nesting of Text's tags, empty when nothing is.
std::string TagNesting(const std::vector<TCode>& Codes) {
  // Keeps a stack of the open tags and skips self-closing ones like "<br/>". A closing tag that
  // matches the top pops it; one that matches a deeper tag means the tags cross. Only the first
  // fault is returned. For example, "<b><i></b></i>" gives "the tag "</b>" closes "<b>" while
  // "<i>" is still open".
  std::vector<std::string_view> Open;
  for (const TCode& C : Codes) {
    if (C.Kind != TCode::ckTag || C.Text[C.Text.size() - 2] == '/') continue;
    const std::string_view Name = TagName(C.Text);
    if (C.Text[1] != '/') {
      Open.push_back(C.Text);
      continue;
    }
    if (!Open.empty() && TagName(Open.back()) == Name) {
      Open.pop_back();
      continue;
    }
    for (std::size_t I = Open.size(); I-- > 0;)
      if (TagName(Open[I]) == Name)
        return "the tag " + Q(C.Text) + " closes " + Q(Open[I]) + " while " + Q(Open.back()) +
               " is still open";
    return "the tag " + Q(C.Text) + " closes no open tag";
  }
  if (!Open.empty()) return "the tag " + Q(Open.back()) + " is not closed";
  return {};
}

// True for "%2$s" and the like: one or more digits right after "%", then "$". False for "%%".
bool IsPositional(std::string_view Printf) {
  std::size_t I = 1;
  while (I < Printf.size() && Printf[I] >= '0' && Printf[I] <= '9') ++I;
  return I > 1 && I < Printf.size() && Printf[I] == '$';
}

// The printf arguments taken in order (no position given, "%%" left out).
std::vector<std::string_view> OrderedArguments(const std::vector<TCode>& Codes) {
  std::vector<std::string_view> Out;
  for (const TCode& C : Codes)
    if (C.Kind == TCode::ckPrintf && C.Text != "%%" && !IsPositional(C.Text)) Out.push_back(C.Text);
  return Out;
}

std::string Joined(const std::vector<std::string_view>& Parts) {
  std::string Out;
  for (std::string_view P : Parts) {
    if (!Out.empty()) Out += ' ';
    Out.append(P);
  }
  return Out;
}

// True when Text holds each of Bytes.
bool HoldsAll(std::string_view Text, std::string_view Bytes) {
  // An empty Bytes gives true, which means no prefilter.
  for (char B : Bytes)
    if (std::memchr(Text.data(), B, Text.size()) == nullptr) return false;
  return true;
}

// FindCodes into Codes, which keeps its storage from one text to the next.
void FindCodesInto(std::string_view Text, const TCheckRules& Rules, std::vector<TCode>& Codes) {
  // The built-in scan goes left to right and steps over each code it finds, so built-in codes
  // never overlap and stay in text order. A "%", "{", "<" or "\" that starts no code is passed by
  // one byte.
  Codes.clear();
  if (Rules.BuiltInCodes) {
    for (std::size_t At = 0; At < Text.size();) {
      const char C = Text[At];
      std::size_t Size = 0;
      TCode::TKind Kind = TCode::ckPrintf;
      if (C == '%') {
        Size = PrintfAt(Text, At);
      } else if (C == '{') {
        Size = BraceAt(Text, At);
        Kind = TCode::ckBrace;
      } else if (C == '<') {
        Size = TagAt(Text, At);
        Kind = TCode::ckTag;
      } else if (C == '\\') {
        Size = EscapeAt(Text, At);
        Kind = TCode::ckEscape;
      }
      if (Size == 0) {
        ++At;
        continue;
      }
      Codes.push_back({Kind, Text.substr(At, Size)});
      At += Size;
    }
  }
  // Rule-pattern codes are appended after the built-in ones, pattern by pattern, and may overlap
  // them.
  for (std::size_t P = 0; P < Rules.Codes.size(); ++P) {
    // If the text lacks a byte that every match of pattern P needs, the regex is not run.
    // CodeBytes runs parallel to Codes.
    if (P < Rules.CodeBytes.size() && !HoldsAll(Text, Rules.CodeBytes[P])) continue;
    for (std::cregex_iterator It(Text.data(), Text.data() + Text.size(), Rules.Codes[P]), End;
         It != End; ++It)
      if (It->length() > 0)
        Codes.push_back({TCode::ckRule, Text.substr(static_cast<std::size_t>(It->position()),
                                                    static_cast<std::size_t>(It->length()))});
  }
}

}  // namespace

// Returns bytes that every match of Pattern must contain, or an empty string (no filter) when it
// cannot tell, as with a top-level "|". Only literals outside groups count, and only when no "?",
// "*" or "{" follows them. For example, "\[[0-9]+\]" gives "[]": the class and the "+" add
// nothing.
std::string RequiredBytes(std::string_view Pattern) {
  auto IsDigit = [](char C) { return C >= '0' && C <= '9'; };
  std::string Out;
  int Depth = 0;  // of groups: what a group holds is left out
  const std::size_t N = Pattern.size();
  for (std::size_t I = 0; I < N; ++I) {
    const char C = Pattern[I];
    bool Literal = false;
    char Byte = C;
    switch (C) {
      case '\\': {
        if (I + 1 >= N) return {};
        const char E = Pattern[++I];
        if (!IsDigit(E) && !IsLetter(E)) {
          Literal = true;  // "\." and the like
          Byte = E;
        } else if (E == 'x') {
          I += 2;
        } else if (E == 'u') {
          I += 4;
        } else if (E == 'c') {
          I += 1;
        } else if (IsDigit(E)) {
          while (I + 1 < N && IsDigit(Pattern[I + 1])) ++I;
        }
        // Otherwise a class ("\d"), an assertion ("\b") or a control character ("\n").
        break;
      }
      case '[':
        // A class, up to its "]": in ECMAScript "[]" is empty and "[^]" any character.
        ++I;
        if (I < N && Pattern[I] == '^') ++I;
        while (I < N && Pattern[I] != ']') I += Pattern[I] == '\\' ? 2u : 1u;
        break;
      case '{':
        // A count of repeats, "{2,5}": its figures are no characters of the text.
        while (I + 1 < N && Pattern[I] != '}') ++I;
        break;
      // Nothing inside a group counts, since the group may be optional or hold alternatives.
      case '(':
        ++Depth;
        break;
      case ')':
        --Depth;
        break;
      case '|':
        // Top-level alternatives need share no byte, so no prefilter is possible.
        if (Depth == 0) return {};
        break;
      case '.':
      case '^':
      case '$':
      case '*':
      case '+':
      case '?':
      case '}':
      case ']':
        break;
      default:
        Literal = true;
    }
    if (!Literal || Depth != 0) continue;
    const char Next = I + 1 < N ? Pattern[I + 1] : '\0';
    if (Next == '?' || Next == '*' || Next == '{') continue;  // the character may be absent
    // Each byte is kept once, in the order it first appears.
    if (Out.find(Byte) == std::string::npos) Out += Byte;
  }
  return Out;
}

std::vector<TCode> FindCodes(std::string_view Text, const TCheckRules& Rules) {
  std::vector<TCode> Codes;
  FindCodesInto(Text, Rules, Codes);
  return Codes;
}

// ---------------------------------------------------------------------------------------------
// The checks.

namespace {

// The first translation seen of each reference text, by the hashes of both, and its line: open
// addressing with linear probing, at most half full. A slot whose reference hash is 0 is free,
// so the text that hashes to 0 has a slot of its own.
class TSeenTable {
 public:
  struct TSeen {
    std::uint64_t Reference;
    std::uint64_t Translation;
    std::int64_t Line;
  };

  // The entry of Reference, made from Translation and Line when there was none (New true).
  TSeen& Find(std::uint64_t Reference, std::uint64_t Translation, std::int64_t Line, bool& New) {
    // A zero reference hash cannot take a slot, since 0 marks a free one, so it lives in Zero and
    // HasZero records whether it was seen.
    TSeen* Slot = &Zero;
    if (Reference == 0) {
      New = !HasZero;
      HasZero = true;
    } else {
      // Growing first keeps at most half the slots used, so Probe always meets a free slot. With
      // 1024 slots, Count 512 makes (513 * 2) > 1024 and the table grows to 2048. The first call,
      // on an empty table, grows it to 1024.
      if ((Count + 1) * 2 > Slots.size()) Grow();
      Slot = &Probe(Reference);
      New = Slot->Reference == 0;
      Count += New ? 1 : 0;
    }
    // An existing entry is left alone: the first translation and its line win, and later ones are
    // only compared with it.
    if (New) *Slot = {Reference, Translation, Line};
    return *Slot;
  }

  // Brings the slot where Reference's search starts into the cache while other checks run.
  void Prefetch(std::uint64_t Reference) const {
    // The slot count is a power of two, so "& (size - 1)" is the index Probe starts at. An empty
    // table has no slot to fetch.
    if (!Slots.empty())
      __builtin_prefetch(&Slots[static_cast<std::size_t>(Reference) & (Slots.size() - 1)]);
  }

 private:
  // Stops at Reference's slot or at the first free one; the free one is always there because the
  // table is at most half full.
  TSeen& Probe(std::uint64_t Reference) {
    const std::size_t Mask = Slots.size() - 1;
    // The hashes are well mixed already: their low bits make a fine index.
    for (std::size_t At = static_cast<std::size_t>(Reference) & Mask;; At = (At + 1) & Mask)
      if (Slots[At].Reference == Reference || Slots[At].Reference == 0) return Slots[At];
  }
  void Grow() {
    // Sizes stay powers of two, as the mask needs. Every used slot is placed again in the larger
    // array, and Count and Zero are unchanged.
    std::vector<TSeen> Old(Slots.empty() ? 1024 : Slots.size() * 2, TSeen{0, 0, 0});
    Old.swap(Slots);
    for (const TSeen& S : Old)
      if (S.Reference != 0) Probe(S.Reference) = S;
  }

  std::vector<TSeen> Slots;
  std::size_t Count = 0;
  TSeen Zero{0, 0, 0};
  bool HasZero = false;
};

// The characters of a font: a bit each for those below U+10000, a sorted list for the others.
class TFontSet {
 public:
  // 1024 words of 64 bits give one bit per code point below U+10000. Wide is sorted so that Holds
  // can use binary_search.
  explicit TFontSet(const std::vector<char32_t>& Sorted) : Bits(0x10000 / 64, 0) {
    for (char32_t Code : Sorted)
      if (Code < 0x10000)
        Bits[Code / 64] |= std::uint64_t{1} << (Code % 64);
      else
        Wide.push_back(Code);
    std::sort(Wide.begin(), Wide.end());
  }
  bool Holds(char32_t Code) const {
    return Code < 0x10000 ? (Bits[Code / 64] >> (Code % 64)) & 1
                          : std::binary_search(Wide.begin(), Wide.end(), Code);
  }

 private:
  std::vector<std::uint64_t> Bits;
  std::vector<char32_t> Wide;
};

// The glossary's terms, found in a text by one pass over it however many terms there are: a bit
// per hash of the first four bytes of a term tells where a term may start. Terms shorter than
// that are searched one by one.
class TTermFinder {
 public:
  // Terms refers to Glossary, which must outlive the finder. Bits holds 65536 bits, one per value
  // of Hash.
  explicit TTermFinder(const std::vector<TGlossaryTerm>& Glossary)
      : Terms(Glossary), Bits(Size / 64, 0), Found(Glossary.size(), 0) {
    for (std::size_t I = 0; I < Terms.size(); ++I) {
      if (Terms[I].Term.size() < 4) {
        Short.push_back(I);
        continue;
      }
      // The first four bytes are read as one native-order word; Find reads the text's bytes the
      // same way, so equal bytes give equal words.
      const std::uint32_t Head = Word(Terms[I].Term.data());
      Heads.push_back({Head, I});
      Bits[Hash(Head) / 64] |= std::uint64_t{1} << (Hash(Head) % 64);
    }
  }
  // Per term, whether Text (lower case) holds it as a whole word.
  const std::vector<char>& Find(std::string_view Text) {
    // Terms under four bytes are searched with HasWord. For the others, each four-byte window of
    // Text is hashed; a clear bit rules out every term there, and a set bit sends the window
    // through Heads for a full compare and a word-boundary test. An occurrence that fails the
    // boundary test leaves Found false, so later occurrences are still tried.
    std::fill(Found.begin(), Found.end(), 0);
    for (std::size_t I : Short) Found[I] = HasWord(Text, Terms[I].Term);
    for (std::size_t At = 0; At + 4 <= Text.size(); ++At) {
      const std::uint32_t Head = Word(Text.data() + At);
      if (!((Bits[Hash(Head) / 64] >> (Hash(Head) % 64)) & 1)) continue;
      for (const auto& [TermHead, I] : Heads) {
        const std::string& Term = Terms[I].Term;
        const std::size_t End = At + Term.size();
        if (TermHead != Head || Found[I] || End > Text.size() ||
            Text.compare(At, Term.size(), Term) != 0)
          continue;
        Found[I] = (At == 0 || !IsWordByte(Text[At - 1])) &&
                   (End == Text.size() || !IsWordByte(Text[End]));
      }
    }
    return Found;
  }

 private:
  static constexpr std::uint32_t Size = 1 << 16;
  static std::uint32_t Word(const char* P) {
    std::uint32_t W;
    std::memcpy(&W, P, 4);
    return W;
  }
  // Multiplies by an odd constant and keeps the top 16 bits of the 32-bit product, which gives 0
  // to 65535 and fits Size.
  static std::uint32_t Hash(std::uint32_t W) { return (W * 0x9E3779B1u) >> 16; }

  const std::vector<TGlossaryTerm>& Terms;
  std::vector<std::uint64_t> Bits;
  std::vector<std::pair<std::uint32_t, std::size_t>> Heads;  // first four bytes, term
  std::vector<std::size_t> Short;
  std::vector<char> Found;
};

constexpr std::size_t CheckCount = 8;

}  // namespace

// Holds the per-checker state; it lives as long as the checker and is shared by every text
// checked. Converted holds the current translation in the game's encoding, and Scratch takes
// CheckEncoding's repeated conversions.
struct TTextChecker::TState {
  std::unique_ptr<TTextConverter> ToGame;  // UTF-8 -> the game's encoding
  std::string Encoding;
  std::string Converted, Scratch;
  TSeenTable Seen;
  std::unique_ptr<TFontSet> Font;
  std::unique_ptr<TTermFinder> Terms;
  // Indexed like Checks.
  bool Off[CheckCount] = {};  // per check, skipped by the rules
  // Kept from one text to the next, so that checking a text allocates nothing.
  std::vector<TCode> RefCodes, TransCodes;
  std::vector<std::string_view> Lines;
  std::string RefLower, TransLower;
};

namespace {

// What a check sees of one translation; the codes are found once, when a check asks.
struct TCase {
  // Built once per Check call. It refers to State's buffers, so finding codes reuses their
  // storage.
  TCase(const TCheckedText& Text, const TCheckRules& Rules, TTextChecker::TState& State,
        std::vector<TFinding>& Out)
      : Text(Text), Rules(Rules), State(State), Out(Out) {}
  const TCheckedText& Text;
  const TCheckRules& Rules;
  TTextChecker::TState& State;
  std::vector<TFinding>& Out;
  // Check sets these before each check runs, so Report tags each finding with the check that made
  // it.
  const char* Name = "";
  TSeverity Severity = svWarning;
  bool HaveCodes = false;
  std::vector<TCode>& RefCodes = State.RefCodes;
  std::vector<TCode>& TransCodes = State.TransCodes;
  // The translation in the game's encoding (State.Converted), made once for the checks that
  // need it: 1 made, 0 not convertible (at ConvertFailedAt), -1 not asked yet.
  int InGame = -1;
  // Set by Check only when the consistency check will run.
  std::uint64_t RefHash = 0;  // of the reference, for consistency
  std::size_t ConvertFailedAt = 0;

  void Report(std::string Message) { Out.push_back({Name, Severity, std::move(Message)}); }
  // The first check that needs codes fills both lists; later checks on the same text reuse them.
  void FindTheCodes() {
    if (HaveCodes) return;
    FindCodesInto(Text.Reference, Rules, RefCodes);
    FindCodesInto(Text.Translation, Rules, TransCodes);
    HaveCodes = true;
  }
  // True when the translation converts to the game's encoding (State.ToGame is set).
  bool ConvertToGame() {
    // Callers must make sure State.ToGame is set, since it is used without a test. The result is
    // cached in InGame, so the conversion runs at most once per text.
    if (InGame < 0)
      InGame = State.ToGame->Convert(Text.Translation, State.Converted, ConvertFailedAt) ? 1 : 0;
    return InGame > 0;
  }
};

// Reports codes missing from or added to the translation, then wrong argument order and broken tag
// nesting.
void CheckCodes(TCase& C) {
  C.FindTheCodes();
  if (C.RefCodes.empty() && C.TransCodes.empty()) return;
  // Codes may move: compare them as multisets, then the things whose order matters.
  auto Key = [](const TCode& Code) { return std::make_pair(Code.Kind, Code.Text); };
  // Each reference code takes the first unused translation code of the same kind and text, so
  // duplicates count: two "%s" in the reference need two in the translation.
  std::vector<bool> Used(C.TransCodes.size(), false);
  std::vector<const TCode*> Missing;
  for (const TCode& R : C.RefCodes) {
    bool Found = false;
    for (std::size_t I = 0; I < C.TransCodes.size() && !Found; ++I)
      if (!Used[I] && Key(C.TransCodes[I]) == Key(R)) Used[I] = Found = true;
    if (!Found) Missing.push_back(&R);
  }
  std::vector<const TCode*> Added;
  for (std::size_t I = 0; I < C.TransCodes.size(); ++I)
    if (!Used[I]) Added.push_back(&C.TransCodes[I]);
  // A missing code and an added one of the same kind: one code changed.
  for (const TCode* M : Missing) {
    auto Same = std::find_if(Added.begin(), Added.end(),
                             [&](const TCode* A) { return A && A->Kind == M->Kind; });
    if (Same != Added.end()) {
      C.Report("the code " + Q(M->Text) + " of the reference became " + Q((*Same)->Text));
      *Same = nullptr;
    } else {
      C.Report("the code " + Q(M->Text) + " of the reference is missing");
    }
  }
  for (const TCode* A : Added)
    if (A) C.Report("the code " + Q(A->Text) + " is not in the reference");
  // Order and nesting are judged only when both texts hold the same codes, so one fault is not
  // reported twice.
  if (!Missing.empty() || !Added.empty()) return;

  const std::vector<std::string_view> RefArgs = OrderedArguments(C.RefCodes);
  const std::vector<std::string_view> TransArgs = OrderedArguments(C.TransCodes);
  // Unnumbered conversions take their arguments in order, so "%s %d" against "%d %s" is reported.
  if (RefArgs != TransArgs)
    C.Report("the printf arguments are in another order (" + Q(Joined(RefArgs)) +
             " in the reference, " + Q(Joined(TransArgs)) +
             " here); to swap them, number them in both, as \"%1$s\" and \"%2$d\"");
  // Nesting is judged only when the reference's own tags nest well.
  if (TagNesting(C.RefCodes).empty()) {
    const std::string Wrong = TagNesting(C.TransCodes);
    if (!Wrong.empty()) C.Report(Wrong);
  }
}

// Does nothing when there is no game encoding (UTF-8) or when the whole translation converts.
void CheckEncoding(TCase& C) {
  if (!C.State.ToGame || C.ConvertToGame()) return;
  // Every character without a counterpart, each found by converting the rest after the last.
  std::string_view Rest = C.Text.Translation;
  std::size_t Base = 0, Bad = C.ConvertFailedAt;
  // At is where the conversion failed within Rest, kept inside it. NextChar spans the one
  // character there, the rest after it is converted again, and Base keeps the columns relative to
  // the whole translation. For example, in "aéb", é fails at byte 1 and is reported at column 2;
  // then "b" converts and the loop ends.
  do {
    std::size_t At = std::min(Bad, Rest.size() - 1), Next = At;
    const char32_t Code = NextChar(Rest, Next);
    C.Report("the character " + ShowChar(Rest, At, Next - At, Code) + " at column " +
             std::to_string(Base + At + 1) + " has no counterpart in " + C.State.Encoding);
    Base += Next;
    Rest = Rest.substr(Next);
  } while (!C.State.ToGame->Convert(Rest, C.State.Scratch, Bad));
}

// Reports each character that is not in the font, once per text, at its first byte column.
void CheckFont(TCase& C) {
  if (!C.Rules.HasFont) return;
  C.FindTheCodes();
  const std::string_view T = C.Text.Translation;
  std::vector<char32_t> Reported;
  std::size_t NextCode = 0;
  for (std::size_t At = 0; At < T.size();) {
    // Characters inside codes are not drawn.
    while (NextCode < C.TransCodes.size() && C.TransCodes[NextCode].Text.data() < T.data() + At &&
           C.TransCodes[NextCode].Kind != TCode::ckRule)
      ++NextCode;
    if (NextCode < C.TransCodes.size() && C.TransCodes[NextCode].Text.data() == T.data() + At &&
        C.TransCodes[NextCode].Kind != TCode::ckRule) {
      At += C.TransCodes[NextCode++].Text.size();
      continue;
    }
    const std::size_t From = At;
    const char32_t Code = NextChar(T, At);
    if (Code == ' ' || Code == '\t') continue;
    if (C.State.Font->Holds(Code)) continue;
    if (std::find(Reported.begin(), Reported.end(), Code) != Reported.end()) continue;
    Reported.push_back(Code);
    C.Report("the character " + ShowChar(T, From, At - From, Code) + " at column " +
             std::to_string(From + 1) + " is not among the font's characters");
  }
}

// An ASCII byte counts one. Otherwise NextChar takes a whole character, and a byte that starts no
// valid sequence counts as one character.
std::size_t CountChars(std::string_view Text) {
  std::size_t N = 0;
  for (std::size_t At = 0; At < Text.size(); ++N)
    if (static_cast<unsigned char>(Text[At]) < 0x80)
      ++At;
    else
      NextChar(Text, At);
  return N;
}

void CheckLength(TCase& C) {
  const TCheckRules& R = C.Rules;
  const std::string_view T = C.Text.Translation;
  if (R.MaxChars > 0) {
    // The text's lines, split at the line-break code.
    std::vector<std::string_view>& Lines = C.State.Lines;
    Lines.clear();
    if (R.HasLineBreak && !HoldsAll(T, R.LineBreakBytes)) {
      Lines.push_back(T);
    } else if (R.HasLineBreak) {
      std::size_t From = 0;
      for (std::cregex_iterator It(T.data(), T.data() + T.size(), R.LineBreak), End; It != End;
           ++It) {
        // An empty match would split at nothing, so it is skipped.
        if (It->length() == 0) continue;
        const std::size_t At = static_cast<std::size_t>(It->position());
        Lines.push_back(T.substr(From, At - From));
        From = At + static_cast<std::size_t>(It->length());
      }
      Lines.push_back(T.substr(From));
    } else {
      std::size_t From = 0;
      for (std::size_t At; (At = T.find("\\n", From)) != std::string_view::npos; From = At + 2)
        Lines.push_back(T.substr(From, At - From));
      Lines.push_back(T.substr(From));
    }
    for (std::size_t I = 0; I < Lines.size(); ++I) {
      const std::size_t N = CountChars(Lines[I]);
      // The limit counts characters, not bytes, and applies to each line.
      if (N > R.MaxChars)
        C.Report((Lines.size() > 1 ? "line " + std::to_string(I + 1) + " of the text has "
                                   : std::string("the text has ")) +
                 std::to_string(N) + " characters; the rules allow " + std::to_string(R.MaxChars));
    }
  }
  // Counts bytes in the game's encoding when one is set, else UTF-8 bytes: "é" takes 2 bytes in
  // UTF-8 but 1 in a single-byte encoding.
  if (R.MaxBytes > 0) {
    std::size_t Bytes = T.size();
    std::string Unit = "bytes";
    if (C.State.ToGame) {
      if (!C.ConvertToGame()) return;  // the encoding check says
      Bytes = C.State.Converted.size();
      Unit += " in " + C.State.Encoding;
    }
    if (Bytes > R.MaxBytes)
      C.Report("the text takes " + std::to_string(Bytes) + " " + Unit + "; the rules allow " +
               std::to_string(R.MaxBytes));
  }
}

// Runs only on a translation equal to its reference. It reports once if the reference has an ASCII
// letter or any byte of 0x80 or above outside its codes, so "%d" or "{0} / {1}" alone is not
// reported.
void CheckIdentical(TCase& C) {
  C.FindTheCodes();
  // Letters outside the codes: a text that is only codes and figures has nothing to translate.
  const std::string_view R = C.Text.Reference;
  std::size_t NextCode = 0;
  for (std::size_t At = 0; At < R.size();) {
    if (NextCode < C.RefCodes.size() && C.RefCodes[NextCode].Text.data() == R.data() + At) {
      At += C.RefCodes[NextCode++].Text.size();
      continue;
    }
    // Codes that start before At were passed over inside a code already stepped past; skipping
    // them keeps the index level with the walk.
    while (NextCode < C.RefCodes.size() && C.RefCodes[NextCode].Text.data() < R.data() + At)
      ++NextCode;
    const unsigned char B = static_cast<unsigned char>(R[At++]);
    if (B >= 0x80 || IsLetter(static_cast<char>(B))) {
      C.Report("the translation equals the reference: not translated yet?");
      return;
    }
  }
}

// The table is keyed by the reference's hash and keeps the first translation's hash and line; a
// later different translation is reported with that line. Texts are compared by hash only. Texts
// left untranslated never enter the table, because this check does not run on them.
void CheckConsistency(TCase& C) {
  const std::string_view T = C.Text.Translation;
  const std::uint64_t TransHash = ContentHash(T.data(), T.size());
  bool New = false;
  const TSeenTable::TSeen& First = C.State.Seen.Find(C.RefHash, TransHash, C.Text.Line, New);
  if (!New && First.Translation != TransHash)
    C.Report("the same reference text is translated differently at line " +
             std::to_string(First.Line));
}

// Runs of blanks and tabs at both ends must match the reference exactly.
void CheckWhitespace(TCase& C) {
  const std::string_view R = C.Text.Reference, T = C.Text.Translation;
  auto Leading = [](std::string_view S) {
    std::size_t N = 0;
    while (N < S.size() && IsBlank(S[N])) ++N;
    return S.substr(0, N);
  };
  auto Trailing = [](std::string_view S) {
    std::size_t N = S.size();
    while (N > 0 && IsBlank(S[N - 1])) --N;
    return S.substr(N);
  };
  if (Leading(R) != Leading(T))
    C.Report("the leading blanks differ from the reference's (" +
             std::to_string(Leading(T).size()) + " here, " + std::to_string(Leading(R).size()) +
             " there)");
  // A translation marked as ending in "$" whose reference does not end in a blank is reported for
  // the "$" instead of for its trailing blanks.
  if (C.Text.DollarMarked && (R.empty() || R.back() != ' '))
    C.Report(
        "the translation ends in \"$\", which the replay puts back as a blank (the pair "
        "file shows trailing blanks as \"$\")");
  else if (Trailing(R) != Trailing(T))
    C.Report("the trailing blanks differ from the reference's (" +
             std::to_string(Trailing(T).size()) + " here, " + std::to_string(Trailing(R).size()) +
             " there)");
}

// The reference is lowered and searched for every term in one pass. The translation is lowered
// only when a term was found, and it needs the wanted word as a plain substring, not as a whole
// word. For example, "sword<TAB>Schwert" and the reference "Take the sword" need "schwert" in the
// lowered translation.
void CheckGlossary(TCase& C) {
  if (C.Rules.Glossary.empty()) return;
  std::string& R = C.State.RefLower;
  std::string& T = C.State.TransLower;
  LowerInto(C.Text.Reference, R);
  const std::vector<char>& Found = C.State.Terms->Find(R);
  bool HaveT = false;
  for (std::size_t I = 0; I < C.Rules.Glossary.size(); ++I) {
    const TGlossaryTerm& G = C.Rules.Glossary[I];
    if (!Found[I]) continue;
    if (!HaveT) {
      LowerInto(C.Text.Translation, T);
      HaveT = true;
    }
    if (T.find(G.TranslationLower) == std::string::npos)
      C.Report("the reference has the glossary term " + Q(G.Term) + ", but the translation lacks " +
               Q(G.Translation));
  }
}

struct TCheckDef {
  const char* Name;
  TSeverity Severity;
  bool OnUntranslated;  // runs on a translation equal to its reference (and only those run)
  void (*Run)(TCase&);
};

// Every check, in the order its findings are listed.
constexpr TCheckDef Checks[] = {
    {"codes", svError, false, CheckCodes},
    {"encoding", svError, false, CheckEncoding},
    {"font", svError, false, CheckFont},
    {"length", svError, false, CheckLength},
    {"identical", svWarning, true, CheckIdentical},
    {"consistency", svWarning, false, CheckConsistency},
    {"whitespace", svWarning, false, CheckWhitespace},
    {"glossary", svWarning, false, CheckGlossary},
};
static_assert(std::size(Checks) == CheckCount);
// Check reads Off for consistency before the loop runs; the static_assert keeps this index tied to
// the table.
constexpr std::size_t ConsistencyCheck = 5;
static_assert(Checks[ConsistencyCheck].Run == CheckConsistency);

// Marked noreturn, so Compile needs no return after calling it.
[[noreturn]] void RuleError(const std::string& Path, std::size_t Line, const std::string& What) {
  throw EFormatError("Checks file " + Path + ", line " + std::to_string(Line) + ": " + What);
}

// Also strips "\r", for files with CRLF line ends.
std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && (IsBlank(S.front()) || S.front() == '\r')) S.remove_prefix(1);
  while (!S.empty() && (IsBlank(S.back()) || S.back() == '\r')) S.remove_suffix(1);
  return S;
}

// Calls Visit(LineNumber, Line) for each line of Text, its line end cut off.
template <class TVisit>
void ForEachLine(std::string_view Text, TVisit Visit) {
  // Lines are numbered from 1. A final "\n" adds no empty line, and an empty text has no lines:
  // "a\nb\n" gives 1 "a" and 2 "b".
  std::size_t Number = 0;
  while (!Text.empty()) {
    const std::size_t End = Text.find('\n');
    std::string_view Line = Text.substr(0, End);
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    Visit(++Number, Line);
    Text = End == std::string_view::npos ? std::string_view() : Text.substr(End + 1);
  }
}

// Uses the ECMAScript grammar. A pattern that matches the empty text as a whole, such as "a*", is
// refused, and a syntax error becomes a rule error with the line.
std::regex Compile(const std::string& Path, std::size_t Line, std::string_view Pattern) {
  try {
    std::regex Out(Pattern.begin(), Pattern.end(), std::regex::ECMAScript | std::regex::optimize);
    if (std::regex_match("", Out)) RuleError(Path, Line, Q(Pattern) + " matches an empty text");
    return Out;
  } catch (const std::regex_error& Wrong) {
    RuleError(Path, Line, Q(Pattern) + " is not a regular expression: " + Wrong.what());
  }
}

std::size_t Count(const std::string& Path, std::size_t Line, std::string_view Word,
                  std::string_view Arg) {
  std::size_t N = 0;
  // At most 9 digits keeps N below 10^9, so it cannot overflow. "", "0" and "12a" are refused.
  bool Ok = !Arg.empty() && Arg.size() <= 9;
  for (char C : Arg) {
    Ok = Ok && C >= '0' && C <= '9';
    N = N * 10 + static_cast<std::size_t>(C - '0');
  }
  if (!Ok || N == 0)
    RuleError(Path, Line, std::string(Word) + " takes a whole number above 0, not " + Q(Arg));
  return N;
}

}  // namespace

bool TCheckRules::Skips(std::string_view Check) const {
  return std::find(Skipped.begin(), Skipped.end(), Check) != Skipped.end();
}

// Built once, in Checks order; the skip rule tests names against it and lists it in its error.
const std::vector<std::string>& CheckNames() {
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> Out;
    for (const TCheckDef& D : Checks) Out.emplace_back(D.Name);
    return Out;
  }();
  return Names;
}

// Each line holds one rule, "word value"; blank lines and "#" lines are skipped. The code,
// font-chars, glossary and skip rules add to what earlier lines gave, while line-break, max-chars,
// max-bytes and encoding replace it. Files named by font-chars and glossary are found beside the
// checks file unless their path is absolute.
TCheckRules ParseCheckRules(std::string_view Text, const std::string& Path) {
  TCheckRules Rules;
  Rules.Path = Path;
  const std::string Dir = ExtractFileDir(Path);
  auto Named = [&](std::string_view File) {
    return !File.empty() && File[0] == '/' ? std::string(File) : JoinPath(Dir, File);
  };
  ForEachLine(Text, [&](std::size_t Line, std::string_view Raw) {
    const std::string_view Rule = Trimmed(Raw);
    if (Rule.empty() || Rule[0] == '#') return;
    std::size_t Cut = 0;
    while (Cut < Rule.size() && !IsBlank(Rule[Cut])) ++Cut;
    const std::string Word(Rule.substr(0, Cut));
    const std::string_view Arg = Trimmed(Rule.substr(Cut));
    // Every word needs a value, so an unknown word without one is reported as lacking its value.
    if (Arg.empty()) RuleError(Path, Line, Q(Word) + " lacks its value");
    if (Word == "code") {
      // "code none" turns off only the built-in codes; pattern codes still apply.
      if (Arg == "none") {
        Rules.BuiltInCodes = false;
      } else {
        // Codes, CodePatterns and CodeBytes stay parallel, as FindCodesInto indexes them together.
        Rules.Codes.push_back(Compile(Path, Line, Arg));
        Rules.CodePatterns.emplace_back(Arg);
        Rules.CodeBytes.push_back(RequiredBytes(Arg));
      }
    } else if (Word == "line-break") {
      Rules.LineBreak = Compile(Path, Line, Arg);
      Rules.LineBreakBytes = RequiredBytes(Arg);
      Rules.HasLineBreak = true;
    } else if (Word == "max-chars") {
      Rules.MaxChars = Count(Path, Line, Word, Arg);
    } else if (Word == "max-bytes") {
      Rules.MaxBytes = Count(Path, Line, Word, Arg);
    } else if (Word == "encoding") {
      try {
        // The converter is built only to test the name; its error is reported with the checks
        // file's line.
        TTextConverter Probe(Utf8Name, std::string(Arg));
      } catch (const EFormatError& Wrong) {
        RuleError(Path, Line, Wrong.what());
      }
      Rules.Encoding = Arg;
    } else if (Word == "font-chars") {
      const std::string Chars = ReadWholeFile(Named(Arg));
      const std::size_t Bad = FindInvalidUtf8(Chars);
      if (Bad != std::string::npos)
        RuleError(Path, Line,
                  "the font's characters " + Named(Arg) + " are not UTF-8 (byte " +
                      std::to_string(Bad + 1) + ")");
      for (std::size_t At = 0; At < Chars.size();) {
        const char32_t Code = NextChar(Chars, At);
        // Line ends in the characters file are not font characters.
        if (Code != '\n' && Code != '\r') Rules.FontChars.push_back(Code);
      }
      std::sort(Rules.FontChars.begin(), Rules.FontChars.end());
      Rules.FontChars.erase(std::unique(Rules.FontChars.begin(), Rules.FontChars.end()),
                            Rules.FontChars.end());
      Rules.HasFont = true;
    } else if (Word == "glossary") {
      const std::string File = Named(Arg);
      ForEachLine(ReadWholeFile(File), [&](std::size_t Number, std::string_view Entry) {
        if (Trimmed(Entry).empty()) return;
        // A glossary line is "term<TAB>translation", with blanks trimmed around each side. A line
        // with no tab or an empty side is reported with both the checks file's line and the
        // glossary's line.
        const std::size_t Tab = Entry.find('\t');
        const std::string_view Term =
            Tab == std::string_view::npos ? "" : Trimmed(Entry.substr(0, Tab));
        const std::string_view Wanted =
            Tab == std::string_view::npos ? "" : Trimmed(Entry.substr(Tab + 1));
        if (Term.empty() || Wanted.empty())
          RuleError(Path, Line,
                    "glossary " + File + ", line " + std::to_string(Number) +
                        ": not \"term<TAB>translation\"");
        // The term is stored lowered; the wanted translation is kept as written for messages and
        // lowered for searching.
        Rules.Glossary.push_back({Lower(Term), std::string(Wanted), Lower(Wanted)});
      });
    } else if (Word == "skip") {
      const std::vector<std::string>& Names = CheckNames();
      if (std::find(Names.begin(), Names.end(), Arg) == Names.end()) {
        std::string Known;
        for (const std::string& N : Names) {
          if (!Known.empty()) Known += ", ";
          Known += N;
        }
        RuleError(Path, Line, "no check is named " + Q(Arg) + " (the checks: " + Known + ")");
      }
      Rules.Skipped.emplace_back(Arg);
    } else {
      RuleError(Path, Line, "unknown rule " + Q(Word));
    }
  });
  return Rules;
}

TCheckRules ReadCheckRules(const std::string& Path) {
  return ParseCheckRules(ReadWholeFile(Path), Path);
}

// A converter is made only for an encoding that is named and not UTF-8. Without one, the encoding
// check passes and max-bytes counts UTF-8 bytes.
TTextChecker::TTextChecker(const TCheckRules& Rules, const std::string& Encoding)
    : RulesHeld(Rules), State(std::make_unique<TState>()) {
  if (!Encoding.empty() && !IsUtf8Name(Encoding)) {
    State->ToGame = std::make_unique<TTextConverter>(Utf8Name, Encoding);
    State->Encoding = Encoding;
  }
  // The term finder keeps a reference to RulesHeld.Glossary. The finder and the font set are built
  // only when the rules need them, and their checks test the rules before using them.
  if (!RulesHeld.Glossary.empty()) State->Terms = std::make_unique<TTermFinder>(RulesHeld.Glossary);
  if (RulesHeld.HasFont) State->Font = std::make_unique<TFontSet>(RulesHeld.FontChars);
  // Skipped checks are looked up by name once, here, so Check only reads Off.
  for (std::size_t I = 0; I < CheckCount; ++I) State->Off[I] = RulesHeld.Skips(Checks[I].Name);
}

TTextChecker::~TTextChecker() = default;

// Findings are appended to Out in Checks order; Out is not emptied. A translation equal to its
// reference runs only the checks marked for that case, and every other translation runs all the
// rest.
void TTextChecker::Check(const TCheckedText& Text, std::vector<TFinding>& Out) {
  const bool Untranslated = Text.Reference == Text.Translation;
  TCase Case(Text, RulesHeld, *State, Out);
  if (!Untranslated && !State->Off[ConsistencyCheck]) {
    // The consistency table is large and its slots land anywhere: ask for the slot now, so
    // that the checks before consistency hide the wait for memory.
    Case.RefHash = ContentHash(Text.Reference.data(), Text.Reference.size());
    State->Seen.Prefetch(Case.RefHash);
  }
  for (std::size_t I = 0; I < CheckCount; ++I) {
    const TCheckDef& D = Checks[I];
    if (D.OnUntranslated != Untranslated || State->Off[I]) continue;
    Case.Name = D.Name;
    Case.Severity = D.Severity;
    D.Run(Case);
  }
}
