#pragma once
// The checks of a translation against its reference text: control codes kept, characters the
// game's encoding or font can show, length, untranslated and inconsistent lines, blanks,
// glossary terms. One checker per rule, each with its name and severity, all run by one loop
// over texts in memory; no file is read here except by ReadCheckRules.
//
// Rules file ("<item comparator>.checks" beside the item comparator, or --checks FILE), one
// rule a line, "#" starts a comment line, blank lines ignored:
//
//   code REGEX          adds a control-code pattern (ECMAScript regex); "code none" drops the
//                       built-in ones (printf, braces, tags, backslash escapes)
//   line-break REGEX    where a text's lines break for max-chars (default: the escape \n)
//   max-chars N         characters per line of a translation
//   max-bytes N         bytes of a translation in the game's encoding
//   encoding NAME       the game's encoding (any name iconv knows)
//   font-chars FILE     UTF-8 text: every character in it can be drawn (blanks always can)
//   glossary FILE       tab-separated: reference term, required translation
//   skip CHECK          turns a check off
//
// FILE names are relative to the rules file's folder.

#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum TSeverity : std::uint8_t {
  svWarning,  // worth a look; the translation goes back all the same
  svError,    // the game would show it wrong; Check fails, --strict leaves it out
};

struct TFinding {
  const char* Check = "";
  TSeverity Severity = svWarning;
  std::string Message;
};

struct TGlossaryTerm {
  std::string Term;         // lower case (ASCII letters folded)
  std::string Translation;  // as written
  std::string TranslationLower;
};

struct TCheckRules {
  std::string Path;  // the rules file read, empty for the defaults
  bool BuiltInCodes = true;
  std::vector<std::string> CodePatterns;
  std::vector<std::regex> Codes;
  // Per code pattern, the bytes every match of it holds (RequiredBytes): a text without them
  // is not searched.
  std::vector<std::string> CodeBytes;
  bool HasLineBreak = false;  // false: the escape "\n" breaks lines
  std::regex LineBreak;
  std::string LineBreakBytes;  // the bytes every line break holds
  std::size_t MaxChars = 0;    // 0: no limit
  std::size_t MaxBytes = 0;
  std::string Encoding;  // empty: none given
  bool HasFont = false;
  std::vector<char32_t> FontChars;  // sorted
  std::vector<TGlossaryTerm> Glossary;
  std::vector<std::string> Skipped;

  bool Skips(std::string_view Check) const;
};

// The names of the checks, in the order they run.
const std::vector<std::string>& CheckNames();

// Reads rules from Text, as the file Path holds them (Path names the file in errors and is
// where relative FILE names start). Throws EFormatError ("Checks file PATH, line N: ...") for a
// rule it does not understand, EFOpenError for a file a rule names that cannot be read.
TCheckRules ParseCheckRules(std::string_view Text, const std::string& Path);
TCheckRules ReadCheckRules(const std::string& Path);

// One translation and what the checks need to know of it.
struct TCheckedText {
  std::string_view Reference;    // UTF-8, or the game's bytes when no encoding is known
  std::string_view Translation;  // the same
  std::int64_t Line = 0;         // where the translation stands in its file, for consistency
  bool DollarMarked = false;     // a pair file's translation line ended in "$"
};

// Runs every check that the rules leave on over the translations of one file, in order.
class TTextChecker {
 public:
  // Encoding: the game's encoding, against which the encoding check and max-bytes measure the
  // (UTF-8) texts; empty when none is known: the encoding check is then off, max-bytes counts
  // the bytes as they are, and a text that is not valid UTF-8 counts a character per byte.
  // Throws EFormatError when iconv does not know the encoding.
  TTextChecker(const TCheckRules& Rules, const std::string& Encoding);
  ~TTextChecker();
  TTextChecker(const TTextChecker&) = delete;
  TTextChecker& operator=(const TTextChecker&) = delete;

  // Appends the findings of Text to Out.
  void Check(const TCheckedText& Text, std::vector<TFinding>& Out);

  const TCheckRules& Rules() const { return RulesHeld; }

  struct TState;

 private:
  TCheckRules RulesHeld;
  std::unique_ptr<TState> State;
};

// Bytes that every match of the ECMAScript regex Pattern holds: its literal characters outside
// groups and classes that no "?", "*" or "{" makes optional, when no "|" at its top level splits
// it into alternatives. Empty when nothing is certain. A text lacking one of them holds no match,
// so the regex need not run over it.
std::string RequiredBytes(std::string_view Pattern);

// A control code found in a text.
struct TCode {
  enum TKind : std::uint8_t {
    ckPrintf,  // %d, %5.2f, %%, %1$s
    ckBrace,   // {PLAYER}, {0}
    ckTag,     // <color=red>, </color>, <br/>
    ckEscape,  // \n, \t
    ckRule,    // matched by a "code" rule
  };
  TKind Kind;
  std::string_view Text;
};
// The codes of Text in order of appearance, as the rules define them.
std::vector<TCode> FindCodes(std::string_view Text, const TCheckRules& Rules);
