// Item comparators: extraction of reference/translation pairs and insertion of edited
// translations.
//
// Files involved (all 8-bit text, read with the string list's line rules: a line ends at
// CR LF, LF or a lone CR; every byte, NUL included, is kept). Reference and translation files
// are read line by line and never held whole, whatever their size.
//
//   game.itm         line 1: path of the reference file
//                    line 2: path of the translation file
//                    further lines: ignored
//                    Both paths are used as written; a relative one resolves against the
//                    current directory, which a run sets to its output directory.
//   reference file   a line whose first byte is ";" is a comment; every other line (an empty
//                    one included) is a text line.
//   translation file line k faces line k of the reference file, comments counted. Lines that
//                    face comments, and lines past the reference file's end, are never used
//                    and come back unchanged on insertion.
//   pair file        for each text line of the reference file, in order: the reference line,
//                    then the translation line facing it, each with its trailing blanks shown
//                    as "$" (one "$" per blank, so the line keeps its length). Lines end with
//                    CR LF. Insertion checks each pair's reference line against the reference
//                    file, then takes the second line and turns its trailing "$" back into
//                    blanks.
//                    With an encoding other than UTF-8 (--encoding), both lines are written in
//                    UTF-8 and the encoding recorded in ".brindlecast/<pair file>.encoding";
//                    insertion converts them back. A UTF-8 byte-order mark before the first
//                    pair that the reference file lacks is dropped.
//   PO file          (text format tfPo) one entry per text line: msgid the reference text,
//                    msgstr the translation, in UTF-8; "#: <reference file>:<line>" names the
//                    line. msgctxt tells equal texts apart by their occurrence: the first
//                    line holding a text has none, the n-th one (n >= 2) "occurrence n". So a
//                    context does not change when a game update inserts or removes lines, and
//                    gettext's msgmerge matches the entries of an old translated file to a
//                    new extraction; a text repeated later in an update leaves the entries of
//                    its earlier lines as they were (numbering every occurrence would change
//                    a lone text's context the day it gets a twin). The empty text is the
//                    exception: its first line is "occurrence 1", as an entry with neither
//                    context nor text is the PO header. The header records the layout in
//                    X-Brindlecast-Contexts ("occurrence") and the game's encoding in
//                    X-Brindlecast-Encoding.
//                    Files written before have no X-Brindlecast-Contexts field: their msgctxt
//                    is the line's 1-based number, and they replay as they always did.
//                    A translation equal to its reference is an empty msgstr (untranslated);
//                    the comment lines above a text are its "#." notes; "#, c-format" marks
//                    texts with printf codes when the game uses printf (GameUsesPrintf).
//
// Output names: the first item comparator of a run writes "complete.txt" (or "complete.po")
// into the output directory; the n-th one of the same run (n >= 2) writes "complete(n).txt".
// Each block of the result log names its own file, so a replay never writes the pairs of one
// source into the translation file of another.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "formats/BlockPlan.h"
#include "formats/CarryPlan.h"
#include "formats/Encoding.h"
#include "formats/FormatHandlers.h"
#include "formats/MetadataFiles.h"
#include "formats/OutputSpace.h"
#include "formats/PairLines.h"
#include "formats/PoFile.h"
#include "formats/SourcePaths.h"
#include "formats/TranslationEdits.h"
#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/LineReader.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

// Called when a file has no line Index: the results pane first says which file lacks which
// line (Why tells what the line was needed for), then EStringListError
// ("List index out of bounds (%d)") is raised as the string list raises it.
[[noreturn]] void ReportMissingLine(THandlerContext Run, long long Index, const std::string& File,
                                    const std::string& Why) {
  Run.AddResult(File + " has no line " + std::to_string(Index + 1) + " (" + Why + ").");
  throw EStringListError(Index);
}

std::string FacingWhy(long long Index, const TComparatorPaths& Paths) {
  return "facing line " + std::to_string(Index + 1) + " of reference file " + Paths.Reference;
}

std::string Quoted(std::string_view Text) {
  std::string Out = "\"";
  for (unsigned char C : Text) {
    if (C < 0x20 || C == 0x7F || C == '"' || C == '\\') {
      char Code[8];
      std::snprintf(Code, sizeof Code, C == '"' || C == '\\' ? "\\%c" : "\\x%02X", C);
      Out += Code;
    } else {
      Out += static_cast<char>(C);
    }
  }
  return Out + "\"";
}

std::optional<std::uint32_t> OccurrenceOfContext(bool HasContext, std::string_view Context) {
  if (!HasContext) return 1;
  if (Context.substr(0, PoOccurrencePrefix.size()) != PoOccurrencePrefix) return std::nullopt;
  const std::string_view Number = Context.substr(PoOccurrencePrefix.size());
  std::uint32_t N = 0;
  if (Number.empty() || Number.size() > 9 || Number[0] == '0') return std::nullopt;
  const auto [End, Error] = std::from_chars(Number.data(), Number.data() + Number.size(), N);
  if (Error != std::errc() || End != Number.data() + Number.size()) return std::nullopt;
  return N;
}

std::int64_t LineOfContext(std::string_view Context) {
  std::int64_t Line = 0;
  if (Context.empty() || Context.size() > 12 || Context[0] == '0') return 0;
  const auto [End, Error] = std::from_chars(Context.data(), Context.data() + Context.size(), Line);
  return Error == std::errc() && End == Context.data() + Context.size() ? Line : 0;
}

namespace {

// Key under which the run counts the output files it has handed out.
constexpr const char* PairNameKey = "itm:complete";
// The msgctxt of the Occurrence-th text line holding Id; none for the first (see above).
std::optional<std::string> OccurrenceContext(std::string_view Id, std::uint32_t Occurrence) {
  if (Occurrence == 1 && !Id.empty()) return std::nullopt;
  return std::string(PoOccurrencePrefix) + std::to_string(Occurrence);
}

// The occurrence an entry's context names (1 without a context); nothing when it names none.
std::optional<std::uint32_t> OccurrenceOf(const TPoEntryView& Entry) {
  return OccurrenceOfContext(Entry.HasContext, Entry.Context);
}

// "complete.txt" for the first item comparator of a run, "complete(n).txt" for the n-th.
std::string NextPairFileName(THandlerContext Run, const char* Extension) {
  int Used = Run.NamesInRun[PairNameKey]++;
  return Used == 0 ? "complete" + std::string(Extension)
                   : "complete(" + std::to_string(Used + 1) + ")" + Extension;
}

bool IsComment(std::string_view Line) { return !Line.empty() && Line[0] == ';'; }

// Line with each trailing blank replaced by "$".
std::string Marked(std::string_view Line) {
  std::string Out(Line);
  for (std::size_t I = Out.size(); I > 0 && Out[I - 1] == ' '; --I) Out[I - 1] = '$';
  return Out;
}

// Line with every trailing "$" turned back into a blank.
void UnmarkTrailing(std::string& Line) {
  for (std::size_t I = Line.size(); I > 0 && Line[I - 1] == '$'; --I) Line[I - 1] = ' ';
}

// Writes Line, each trailing blank replaced by "$", and CR LF.
void WriteMarked(TFileWriter& Writer, const std::string& Line) {
  std::size_t Kept = Line.size();
  while (Kept > 0 && Line[Kept - 1] == ' ') --Kept;
  static constexpr char Marks[] = "$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$";
  constexpr std::size_t MarksSize = sizeof Marks - 1;
  Writer.Write(Line.data(), Kept);
  for (std::size_t Left = Line.size() - Kept; Left > 0;) {
    std::size_t N = std::min(Left, MarksSize);
    Writer.Write(Marks, N);
    Left -= N;
  }
  Writer.Write("\r\n", 2);
}

// The translations an extraction carries into the item comparator at Path (formats/
// CarryPlan.h), met in line order: the walk asks for each text line once, in increasing order,
// and the cursor moves along with it.
class TCarriedCursor {
 public:
  TCarriedCursor(THandlerContext Run, const std::string& Path) : Plan(Run.Carry) {
    if (!Plan) return;
    const auto Found = Plan->Texts.find(Path);
    if (Found != Plan->Texts.end() && !Found->second.Lines.empty()) Lines = &Found->second.Lines;
  }
  // The line carried into translation line Index, or null.
  const TCarriedLine* At(long long Index) {
    if (!Lines) return nullptr;
    while (Next < Lines->size() && (*Lines)[Next].Index < Index) ++Next;
    return Next < Lines->size() && (*Lines)[Next].Index == Index ? &(*Lines)[Next] : nullptr;
  }
  // Notes that the file at Written holds carried work, once something carried went into it.
  void NoteWritten(const std::string& Written, bool Any) const {
    if (Plan && Any) Plan->FilesWithCarriedWork.insert(Written);
  }

 private:
  TCarryPlan* Plan;
  const std::vector<TCarriedLine>* Lines = nullptr;
  std::size_t Next = 0;
};

// Calls Visit(Index, Reference, Translation) for every text line of the reference file, in
// order, with the translation line facing it. Raises the missing-line error when the
// translation file ends before a text line's partner. Comment(Index, Line) is called for every
// comment line. False when a stop ended the walk before the reference file's end; the run has
// then heard where (NoteCutShort).
template <class TVisit, class TComment>
bool ForEachTextPair(THandlerContext Run, const std::string& Path, const TComparatorPaths& Paths,
                     TVisit Visit, TComment Comment) {
  TLineReader Reference(Paths.Reference);
  TLineReader Translation(Paths.Translation);
  std::string RefLine, TransLine;
  bool TranslationLeft = true;
  while (Reference.Next(RefLine)) {
    long long Index = Reference.LineNumber() - 1;
    // Messages are let through every 1024 lines: often enough for a stop to be seen at once,
    // rarely enough to cost nothing beside the lines.
    if ((Index & 1023) == 1023) Run.Results.ProcessMessages();
    if (Run.StopRequested) {
      Run.Results.NoteCutShort(ExtractFileName(Path) + ", stopped at line " +
                               ShownCount(static_cast<std::uint64_t>(Index + 1)) +
                               " of its reference file (nothing of it was written)");
      return false;
    }
    if (TranslationLeft) TranslationLeft = Translation.Next(TransLine);
    if (IsComment(RefLine)) {
      Comment(Index, RefLine);
      continue;
    }
    if (!TranslationLeft)
      ReportMissingLine(Run, Index, "Translation file " + Paths.Translation,
                        FacingWhy(Index, Paths));
    Visit(Index, RefLine, TransLine);
  }
  return true;
}

// The size of the file at Path, or 0 when it cannot be opened (reading it reports why).
std::uint64_t SizeOrNothing(const std::string& Path) {
  try {
    TFileStream File(Path, fmOpenRead);
    return static_cast<std::uint64_t>(File.Size());
  } catch (const EPlatformError&) {
    return 0;
  }
}

// An entry's context for a message: quoted, or how the line was told without one.
std::string ContextName(const TPoEntryView& Entry) {
  return Entry.HasContext ? Quoted(Entry.Context) : std::string("(none)");
}

std::string ByteHex(unsigned char C) {
  char Code[8];
  std::snprintf(Code, sizeof Code, "0x%02X", C);
  return Code;
}

// Where a text was read, for messages: "<file>, line <n>".
std::string At(const std::string& File, long long Line) {
  return File + ", line " + std::to_string(Line);
}

// Extracted texts in UTF-8 (every text of a PO file; a pair file's with --encoding): converts
// the lines of the game's encoding, or checks them when the game's texts are UTF-8 already. A
// line that cannot be converted is noted with its file, line and the byte at fault, and the
// extraction goes on, so that one run names every such line.
class TToUtf8Text {
 public:
  // NulAllowed: a NUL byte is a character like any other (a pair file), not a problem (PO).
  TToUtf8Text(const std::string& Encoding, bool NulAllowed)
      : Encoding(Encoding), NulAllowed(NulAllowed) {
    if (!IsUtf8Name(Encoding)) Converter = std::make_unique<TTextConverter>(Encoding, Utf8Name);
  }
  // The line in UTF-8, or null when it cannot be (then noted).
  const std::string* Convert(const std::string& Bytes, const std::string& File, long long Line) {
    std::size_t Bad = 0;
    if (Converter) {
      if (!Converter->Convert(Bytes, Out, Bad)) {
        Note(File, Line,
             "the byte " +
                 ByteHex(static_cast<unsigned char>(Bytes[std::min(Bad, Bytes.size() - 1)])) +
                 " at column " + std::to_string(Bad + 1) + " cannot be converted from " + Encoding +
                 " to UTF-8",
             "");
        return nullptr;
      }
    } else {
      Bad = FindInvalidUtf8(Bytes);
      if (Bad != std::string::npos) {
        Note(File, Line,
             "the text is not valid UTF-8 (byte " +
                 ByteHex(static_cast<unsigned char>(Bytes[Bad])) + " at column " +
                 std::to_string(Bad + 1) + ")",
             "; name the game's encoding with --encoding, for example --encoding CP1252 or "
             "--encoding SHIFT_JIS");
        return nullptr;
      }
      Out = Bytes;
    }
    if (!NulAllowed && Out.find('\0') != std::string::npos) {
      Note(File, Line, "a NUL byte cannot be held in a PO file",
           " (the .txt pair file can: extract with --text-format txt)");
      return nullptr;
    }
    return &Out;
  }
  // The line in UTF-8, or null when it cannot be; nothing is noted (for notes that may go).
  const std::string* TryConvert(const std::string& Bytes) {
    std::size_t Bad = 0;
    if (Converter) return Converter->Convert(Bytes, Out, Bad) ? &Out : nullptr;
    if (FindInvalidUtf8(Bytes) != std::string::npos) return nullptr;
    Out = Bytes;
    return &Out;
  }
  // When a line was noted: each one (up to ListedProblems) goes to the results pane as
  // "FILE:LINE: error: encoding: ...", then EFormatError is thrown with the first one in full
  // ("FILE, line N: ...") and how many lines there were.
  void ThrowIfAny(THandlerContext Run) const {
    if (Count == 0) return;
    for (const TProblem& Problem : Problems)
      Run.AddResult(Problem.File + ":" + std::to_string(Problem.Line) +
                    ": error: encoding: " + Problem.Why);
    if (Count > static_cast<long long>(Problems.size()))
      Run.AddResult("... and " + std::to_string(Count - static_cast<long long>(Problems.size())) +
                    " more lines that cannot be converted");
    std::string Message = At(Problems[0].File, Problems[0].Line) + ": " + Problems[0].Why + Hint;
    if (Count > 1)
      Message += " (" + std::to_string(Count) +
                 " lines cannot be converted, each named in the results; nothing was written)";
    throw EFormatError(Message);
  }

 private:
  static constexpr std::size_t ListedProblems = 100;
  struct TProblem {
    std::string File;
    long long Line;
    std::string Why;
  };
  void Note(const std::string& File, long long Line, std::string Why, const char* HintText) {
    if (Count++ == 0) Hint = HintText;
    if (Problems.size() < ListedProblems) Problems.push_back({File, Line, std::move(Why)});
  }
  std::string Encoding;
  bool NulAllowed;
  std::unique_ptr<TTextConverter> Converter;
  std::string Out;
  std::vector<TProblem> Problems;
  long long Count = 0;
  std::string Hint;
};

// Length of the printf code that starts at Text[At] (a "%"), 0 when none starts there. Kept
// conservative so prose is not taken for codes: "%%", or "%", an optional position ("1$"),
// flags among "-+#0'" (not the blank: "100% sure" holds no code), width, precision, length
// and one conversion letter.
std::size_t PrintfCodeLength(std::string_view Text, std::size_t At) {
  std::size_t I = At + 1;
  auto Digits = [&] {
    std::size_t From = I;
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') ++I;
    return I > From;
  };
  if (I < Text.size() && Text[I] == '%') return 2;
  std::size_t Start = I;
  if (Digits() && (I >= Text.size() || Text[I] != '$'))
    I = Start;  // a width, read below
  else if (I > Start)
    ++I;
  while (I < Text.size() && std::string_view("-+#0'").find(Text[I]) != std::string_view::npos) ++I;
  if (I < Text.size() && Text[I] == '*')
    ++I;
  else
    Digits();
  if (I < Text.size() && Text[I] == '.') {
    ++I;
    if (I < Text.size() && Text[I] == '*')
      ++I;
    else
      Digits();
  }
  for (std::string_view Length : {"hh", "ll", "h", "l", "L", "q", "j", "z", "t"})
    if (Text.substr(I, Length.size()) == Length) {
      I += Length.size();
      break;
    }
  if (I < Text.size() &&
      std::string_view("diouxXeEfFgGaAcspn").find(Text[I]) != std::string_view::npos)
    return I + 1 - At;
  return 0;
}

// How the texts of a reference file use "%": texts with printf codes, and "%" signs that
// start none.
struct TPrintfUse {
  long long StrayPercents = 0;
  // Counts the "%" of Text; true when it holds a printf code.
  bool Scan(std::string_view Text) {
    bool Code = false;
    for (std::size_t I = Text.find('%'); I != std::string_view::npos; I = Text.find('%', I)) {
      std::size_t Length = PrintfCodeLength(Text, I);
      if (Length == 0) {
        ++StrayPercents;
        ++I;
      } else {
        Code = true;
        I += Length;
      }
    }
    return Code;
  }
};

// Whether the game formats its texts with printf, so that entries holding printf codes are
// marked "#, c-format" and PO tools check their translations' codes. Decided here alone: by
// default, when every "%" of the reference file's texts starts a printf code.
bool GameUsesPrintf(const TPrintfUse& Use) { return Use.StrayPercents == 0; }

// A pair file written in UTF-8 from the game's encoding (extraction with --encoding) is
// recorded beside the result log, in ".brindlecast/<pair file name>.encoding":
//   line 1  "brindlecast-encoding 1"
//   line 2  the game's encoding, as iconv names it
// A pair file without a record holds the game's own bytes.
constexpr const char* EncodingRecordFirstLine = "brindlecast-encoding 1";

std::string PairEncodingPath(const std::string& PairPath) {
  return PairMetadataPathFor(PairPath, ".encoding");
}

// Records Encoding for the pair file at PairPath, or removes the record an earlier extraction
// left when Encoding is empty. Throws EFCreateError when the record cannot be written.
void RecordPairEncoding(const std::string& PairPath, const std::string& Encoding) {
  const std::string Record = PairEncodingPath(PairPath);
  if (Encoding.empty()) {
    if (FileExists(Record) && !DeleteFile(Record)) throw EFCreateError(Record);
    return;
  }
  if (!ForceDirectories(ExtractFileDir(Record))) throw EFCreateError(Record);
  WriteWholeFile(Record, std::string(EncodingRecordFirstLine) + "\n" + Encoding + "\n");
}

}  // namespace

// The record is read as untrusted: a file that is not a short record of this
// layout, or names an encoding with characters no encoding name has, is refused
// (EFormatError naming it).
std::string RecordedPairEncoding(const std::string& PairPath) {
  const std::string Record = PairEncodingPath(PairPath);
  if (!FileExists(Record)) return {};
  std::string Text;
  {
    TFileStream In(Record, fmOpenRead);
    if (In.Size() > 256) throw EFormatError(Record + ": not an encoding record (too long)");
    Text.resize(static_cast<std::size_t>(In.Size()));
    Text.resize(In.Read(Text.data(), Text.size()));
  }
  const std::string First = std::string(EncodingRecordFirstLine) + "\n";
  std::string Name;
  if (Text.rfind(First, 0) == 0) Name = Text.substr(First.size());
  while (!Name.empty() && (Name.back() == '\n' || Name.back() == '\r')) Name.pop_back();
  bool Valid =
      !Name.empty() && Name.size() <= 64 && std::all_of(Name.begin(), Name.end(), [](char C) {
        return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
               C == '-' || C == '_' || C == '.' || C == ':' || C == '+';
      });
  if (!Valid)
    throw EFormatError(Record + ": not an encoding record of this version (line 1 \"" +
                       EncodingRecordFirstLine + "\", line 2 the game's encoding)");
  return Name;
}

namespace {

std::string Now() {
  std::time_t T = std::time(nullptr);
  std::tm Utc{};
  ::gmtime_r(&T, &Utc);
  char Text[32];
  std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M+0000", &Utc);
  return Text;
}

// Writes the pairs as a PO file; returns its path, or nothing when a stop ended it first. A
// translation equal to its reference is written as an empty msgstr: the game ships
// untranslated texts as copies, and a PO tool counts only empty entries as untranslated. The
// comment lines above a text become its entry's notes ("#."). Throws EFormatError, after
// naming each line in the results, when texts cannot be converted to UTF-8.
std::string ExtractToPo(THandlerContext Run, const std::string& Path,
                        const TComparatorPaths& Paths) {
  std::string Encoding = Run.Options.Encoding.empty() ? Utf8Name : Run.Options.Encoding;
  TToUtf8Text Text(Encoding, false);
  TPoWriter Po;
  std::string Stamp = Now();
  Po.SetHeader({{"Project-Id-Version", ExtractFileName(Path)},
                {"POT-Creation-Date", Stamp},
                {"PO-Revision-Date", Stamp},
                {"Last-Translator", ""},
                {"Language-Team", ""},
                {"Language", ""},
                {"MIME-Version", "1.0"},
                {"Content-Type", "text/plain; charset=UTF-8"},
                {"Content-Transfer-Encoding", "8bit"},
                {"X-Generator", "Brindlecast"},
                {PoEncodingField, Encoding},
                {PoContextsField, PoOccurrenceContexts}},
               "Texts of item comparator " + Path + "\nReference file: " + Paths.Reference +
                   "\nTranslation file: " + Paths.Translation +
                   "\nmsgctxt \"occurrence n\" marks the n-th line of a repeated text; keep it.");
  std::string ReferenceName = ExtractFileName(Paths.Reference);
  std::string Notes, Id;
  TPrintfUse Printf;
  std::vector<std::size_t> WithCodes;
  // How many lines so far held each text, keyed by the writer's copy of the text.
  std::unordered_map<std::string_view, std::uint32_t> Seen;
  TCarriedCursor Carried(Run, Path);
  bool WroteCarried = false;
  if (!ForEachTextPair(
          Run, Path, Paths,
          [&](long long Index, const std::string& Reference, const std::string& GameTranslation) {
            // An edit carried from an earlier extraction goes where the game's line would.
            const TCarriedLine* Carry = Carried.At(Index);
            const std::string& Translation = Carry ? Carry->Translation : GameTranslation;
            const std::string* Converted = Text.Convert(Reference, Paths.Reference, Index + 1);
            if (Converted) Id = *Converted;
            const std::string* Str = &Translation;  // stands for the empty msgstr when equal
            if (Translation != Reference)
              Str = Text.Convert(Translation, Paths.Translation, Index + 1);
            if (Converted && Str) {
              const auto Earlier = Seen.find(Id);
              const std::uint32_t Occurrence = Earlier == Seen.end() ? 1 : Earlier->second + 1;
              std::size_t Entry = Po.Add(OccurrenceContext(Id, Occurrence), Id,
                                         Str == &Translation ? std::string() : *Str, ReferenceName,
                                         Index + 1, Notes);
              if (Earlier == Seen.end())
                Seen.emplace(Po.Id(Entry), 1);
              else
                Earlier->second = Occurrence;
              if (Printf.Scan(Id)) WithCodes.push_back(Entry);
              if (Carry && Carry->Fuzzy) Po.MarkFuzzy(Entry, std::nullopt, Carry->PreviousId);
              WroteCarried = WroteCarried || Carry;
            }
            Notes.clear();
          },
          [&](long long, const std::string& Comment) {
            std::size_t From = Comment.find_first_not_of(" \t", 1);
            if (From == std::string::npos) return;
            const std::string* Note = Text.TryConvert(Comment.substr(From));
            if (!Note || Note->find('\0') != std::string::npos) return;
            if (!Notes.empty()) Notes += '\n';
            Notes += *Note;
          }))
    return {};
  Text.ThrowIfAny(Run);
  if (GameUsesPrintf(Printf))
    for (std::size_t Entry : WithCodes) Po.MarkCFormat(Entry);
  std::string PoPath = JoinPath(Run.OutputDir, NextPairFileName(Run, ".po"));
  ClaimOutputPath(PoPath);
  std::int64_t Bytes = Po.Save(PoPath);
  Run.NoteFileWritten(Bytes);
  Carried.NoteWritten(PoPath, WroteCarried);
  return PoPath;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TComparatorPaths ReadComparator(THandlerContext Run, const std::string& Path) {
  TComparatorPaths Paths;
  Paths.Comparator = Path;
  TLineReader Comparator(Path);
  if (!Comparator.Next(Paths.Reference))
    ReportMissingLine(Run, 0, "Item comparator " + Path, "the reference file's path");
  if (!Comparator.Next(Paths.Translation))
    ReportMissingLine(Run, 1, "Item comparator " + Path, "the translation file's path");
  RefuseMissingRelativePath(Paths.Reference, "an item comparator");
  RefuseMissingRelativePath(Paths.Translation, "an item comparator");
  // Replacing the translation file would then destroy the texts it is compared against.
  if (SameFile(Paths.Translation, Paths.Reference))
    throw EFormatError("Item comparator " + Path + ": its translation file " + Paths.Translation +
                       " is the same file as its reference file " + Paths.Reference);
  if (SameFile(Paths.Translation, Path))
    throw EFormatError("Item comparator " + Path + ": its translation file " + Paths.Translation +
                       " is the item comparator " + Path + " itself");
  return Paths;
}

void TTranslationEdits::Add(std::int64_t Index, std::string_view Bytes) {
  if (!Entries.empty() && Index <= Entries.back().Index)
    throw std::logic_error("translation edits out of order");
  Entries.push_back({Index, Text.size(), Bytes.size()});
  Text.append(Bytes);
}

void TTranslationEdits::Add(std::int64_t Index, std::string_view Bytes, std::string_view AsPaired) {
  Add(Index, Bytes);
  Entries.back().Paired = true;
  Entries.back().PairedSize = AsPaired.size();
  Text.append(AsPaired);
}

bool TTranslationEdits::Unedited(std::size_t I, std::string_view Line) const {
  const TEntry& E = Entries[I];
  if (!E.Paired) return false;
  const std::string_view AsPaired = std::string_view(Text).substr(E.Offset + E.Size, E.PairedSize);
  return Marked(Line) == AsPaired;
}

// The pair file holds the game's bytes: with an encoding (--encoding, or the rules') they are
// checked as UTF-8 converted from it, otherwise as they are.
struct TPairChecks::TState {
  TState(THandlerContext Run, const TCheckRules& Rules, std::vector<TLineFinding>& Out,
         const std::string& Recorded)
      : Encoding(!Recorded.empty()               ? Recorded
                 : !Run.Options.Encoding.empty() ? Run.Options.Encoding
                                                 : Rules.Encoding),
        Checker(Rules, Encoding),
        Out(Out) {
    if (!Encoding.empty() && !IsUtf8Name(Encoding))
      ToUtf8 = std::make_unique<TTextConverter>(Encoding, Utf8Name);
  }
  void Check(long long Index, long long FileLine, std::string_view Reference,
             std::string_view Translation, bool DollarMarked) {
    std::string_view R = Reference, T = Translation;
    if (!Encoding.empty() && !Readable(Translation, TransUtf8, T, Index, FileLine)) return;
    if (!Encoding.empty() && !Readable(Reference, RefUtf8, R, -1, 0)) R = Reference;
    Found.clear();
    Checker.Check({R, T, FileLine, DollarMarked}, Found);
    for (TFinding& F : Found) Out.push_back({Index, FileLine, std::move(F)});
  }

  // Text as UTF-8 into Shown; false, with an encoding finding for a translation (Index >= 0),
  // when it is not valid in the game's encoding.
  bool Readable(std::string_view Bytes, std::string& Buffer, std::string_view& Shown,
                long long Index, long long FileLine) {
    std::size_t Bad = 0;
    bool Ok;
    if (ToUtf8) {
      Ok = ToUtf8->Convert(Bytes, Buffer, Bad);
      Shown = Buffer;
    } else {
      Bad = FindInvalidUtf8(Bytes);
      Ok = Bad == std::string::npos;
      Shown = Bytes;
    }
    if (!Ok && Index >= 0 && !Checker.Rules().Skips("encoding"))
      Out.push_back(
          {Index,
           FileLine,
           {"encoding", svError,
            "the byte " +
                ByteHex(static_cast<unsigned char>(Bytes[std::min(Bad, Bytes.size() - 1)])) +
                " at column " + std::to_string(Bad + 1) + " is not valid " + Encoding}});
    return Ok;
  }

  std::string Encoding;
  TTextChecker Checker;
  std::vector<TLineFinding>& Out;
  std::unique_ptr<TTextConverter> ToUtf8;
  std::string RefUtf8, TransUtf8;
  std::vector<TFinding> Found;
};

TPairChecks::TPairChecks(THandlerContext Run, const TCheckRules& Rules,
                         std::vector<TLineFinding>& Out, const std::string& Recorded)
    : State(std::make_unique<TState>(Run, Rules, Out, Recorded)) {}

TPairChecks::~TPairChecks() = default;

void TPairChecks::Check(long long Index, long long FileLine, std::string_view Reference,
                        std::string_view Translation, bool DollarMarked) {
  State->Check(Index, FileLine, Reference, Translation, DollarMarked);
}

std::string CheckRulesPathFor(THandlerContext Run, const std::string& Comparator) {
  if (!Run.Options.ChecksFile.empty()) return Run.Options.ChecksFile;
  return FileExists(Comparator + ".checks") ? Comparator + ".checks" : std::string();
}

namespace {

// The 1-based lines of a PO file that begin a msgstr, in order.
std::vector<std::int64_t> MsgstrLines(const std::string& PoPath) {
  std::vector<std::int64_t> Lines;
  TLineReader Reader(PoPath);
  std::string Line;
  while (Reader.Next(Line))
    if (Line.rfind("msgstr", 0) == 0) Lines.push_back(Reader.LineNumber());
  return Lines;
}

// A text for a message: quoted, its first 60 bytes only (not cutting a UTF-8 character) and
// "..." after them when it is longer.
std::string ShortQuoted(std::string_view Text) {
  constexpr std::size_t Most = 60;
  if (Text.size() <= Most) return Quoted(Text);
  std::size_t Cut = Most;
  while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80) --Cut;
  return Quoted(Text.substr(0, Cut)) + "...";
}

// A line of the pair file as its extraction wrote it, told again from the reference and
// translation files: whose line it was and, while those files still give the same bytes, its
// text.
struct TWrittenLine {
  long long ReferenceLine = 0;  // 1-based; 0 when the reference file no longer has it
  bool Translation = false;     // the translation line of its pair, not the reference text
  std::optional<std::string> Text;
};

TWrittenLine WrittenLine(const TComparatorPaths& Paths, const std::string& Game, std::size_t Line,
                         std::uint64_t Fingerprint) {
  TWrittenLine Out;
  Out.Translation = Line % 2 == 1;
  TLineReader Reference(Paths.Reference);
  TLineReader Translation(Paths.Translation);
  std::string RefLine, TransLine;
  bool TranslationLeft = true;
  for (std::size_t Pair = 0; Reference.Next(RefLine);) {
    if (TranslationLeft) TranslationLeft = Translation.Next(TransLine);
    if (IsComment(RefLine) || Pair++ < Line / 2) continue;
    Out.ReferenceLine = Reference.LineNumber();
    if (Out.Translation && !TranslationLeft) return Out;
    std::string Bytes = Out.Translation ? TransLine : RefLine;
    if (!Game.empty()) {
      std::string Converted;
      std::size_t Bad = 0;
      if (!TTextConverter(Game, Utf8Name).Convert(Bytes, Converted, Bad)) return Out;
      Bytes = std::move(Converted);
    }
    if (MarkedLineFingerprint(Bytes) == Fingerprint) Out.Text = Marked(Bytes);
    return Out;
  }
  return Out;
}

// With the record of the lines the extraction wrote, refuses a pair file whose lines were
// deleted or inserted before its last pair: each pair after them would put its translation on
// another line. EFormatError names the pair file's first line where the pairs shift and what
// was deleted or added there. Without a record, or past the diff's budget, nothing is decided
// here: the pairs are then checked one by one against the reference file. A damaged record is
// said in the results and ignored.
void CheckPairsInPlace(THandlerContext Run, const TComparatorPaths& Paths,
                       const std::string& PairPath, const std::string& Game) {
  const TRecordedPairLines Record = ReadPairLines(PairPath);
  if (!Record.Damage.empty())
    Run.AddResult(Record.Damage + "; the record is ignored and pair file " + PairPath +
                  " checked pair by pair against the reference file");
  if (!Record.Found) return;
  std::vector<std::uint64_t> Edited;
  Edited.reserve(Record.Lines.size() + 2);
  {
    TLineReader Pairs(PairPath);
    std::string Line;
    while (Pairs.Next(Line)) {
      // An editor's "UTF-8 with BOM" save: the mark is no edit of the first line.
      if (Edited.empty() && Line.rfind(Utf8Bom, 0) == 0 && !Record.Lines.empty() &&
          Fingerprint(Line) != Record.Lines[0])
        Line.erase(0, Utf8Bom.size());
      Edited.push_back(Fingerprint(Line));
    }
  }
  const TPairLayoutVerdict Verdict = ComparePairLines(Record.Lines, Edited);
  if (Verdict.Layout != plShifted) return;
  const TDiffHunk& H = Verdict.At;
  auto Count = [](std::size_t N) {
    return N == 1 ? std::string("a line") : std::to_string(N) + " lines";
  };
  auto FromTo = [](std::size_t Start, std::size_t N) {
    return N == 1 ? "line " + std::to_string(Start + 1)
                  : "lines " + std::to_string(Start + 1) + " to " + std::to_string(Start + N);
  };
  std::string What;
  if (H.LengthA > 0) {
    const TWrittenLine Old = WrittenLine(Paths, Game, H.StartA, Record.Lines[H.StartA]);
    What = FromTo(H.StartA, H.LengthA) + " as extracted (" + (H.LengthA > 1 ? "the first " : "");
    What += Old.ReferenceLine == 0
                ? std::string("a line past the reference file's end")
                : std::string(Old.Translation ? "the translation" : "the reference text") +
                      " of line " + std::to_string(Old.ReferenceLine) + " of reference file " +
                      Paths.Reference;
    if (Old.Text) What += ", " + ShortQuoted(*Old.Text);
    What += ")";
  }
  std::string Added;
  if (H.LengthB > 0) {
    TLineReader Pairs(PairPath);
    std::string Line;
    while (Pairs.Next(Line) && Pairs.LineNumber() <= static_cast<std::int64_t>(H.StartB)) {
    }
    Added = (H.LengthB > 1 ? ", the first " : ", ") + ShortQuoted(Line);
  }
  if (H.LengthB == 0)
    What += H.LengthA == 1 ? " was deleted" : " were deleted";
  else
    What = Count(H.LengthB) + (H.LengthB == 1 ? " was" : " were") + " added" + Added;
  const std::size_t Off = H.LengthA + H.LengthB;
  throw EFormatError("Pair file " + PairPath + ", line " + std::to_string(H.StartB + 1) + ": " +
                     What + "; every pair after " + (Off > 1 ? "them" : "it") + " is " +
                     (Off == 1 ? "a line" : std::to_string(Off) + " lines") +
                     " off its place, so nothing of the pair file was written back");
}

// Sorts entries by their reference line. Throws EFormatError for two entries of one line.
template <class TWhere>
void SortByLine(std::vector<std::pair<long long, std::size_t>>& ByLine, const TPoReader& Po,
                TWhere Where, const TComparatorPaths& Paths) {
  std::stable_sort(ByLine.begin(), ByLine.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  for (std::size_t I = 1; I < ByLine.size(); ++I)
    if (ByLine[I].first == ByLine[I - 1].first)
      throw EFormatError(Where(Po.Entry(ByLine[I].second)) + ": a second entry for line " +
                         std::to_string(ByLine[I].first) + " of reference file " + Paths.Reference +
                         " (the first is at line " +
                         std::to_string(Po.Entry(ByLine[I - 1].second).Line) +
                         "); nothing of the PO file was written back");
}

// The line the "#:" reference of entry I names in ReferenceName; 0 when it names none.
long long ReferencedLine(const TPoReader& Po, std::size_t I, const std::string& ReferenceName) {
  long long Line = 0;
  for (const auto& [File, At] : Po.References(I))
    if (File == ReferenceName && At > 0) Line = At;
  return Line;
}

// Entries by the reference line their context names (files without X-Brindlecast-Contexts),
// sorted by line. Tools that drop or rewrite msgctxt (XLIFF converters) keep the "#:"
// reference, which names the same line. Throws EFormatError for an entry that names no line
// and for two entries of one line.
template <class TWhere>
std::vector<std::pair<long long, std::size_t>> EntriesByLineContext(const TPoReader& Po,
                                                                    TWhere Where,
                                                                    const TComparatorPaths& Paths) {
  std::string ReferenceName = ExtractFileName(Paths.Reference);
  // Entry numbers, not entries: the reader holds the rest.
  std::vector<std::pair<long long, std::size_t>> ByLine;
  ByLine.reserve(Po.Count());
  for (std::size_t I = 0; I < Po.Count(); ++I) {
    const TPoEntryView Entry = Po.Entry(I);
    long long Line = Entry.HasContext ? LineOfContext(Entry.Context) : 0;
    bool Number = Line > 0;
    if (!Number) {
      Line = ReferencedLine(Po, I, ReferenceName);
      Number = Line > 0;
    }
    if (!Number)
      throw EFormatError(Where(Entry) + ": the context " + ContextName(Entry) +
                         " is not a line number of reference file " + Paths.Reference +
                         "; nothing of the PO file was written back");
    ByLine.emplace_back(Line, I);
  }
  SortByLine(ByLine, Po, Where, Paths);
  return ByLine;
}

// Entries by the reference line they stand for in the game as it is now (files with
// occurrence contexts), sorted by line: the entry of text T with occurrence n goes to the n-th
// text line of the reference file that holds T (compared in the PO file's charset: FromGame
// converts the game's lines when it differs). The "#:" references are not used: msgmerge
// rewrites them. Only an entry whose context names no occurrence goes by its "#:" line, as in
// the older layout: Translate Toolkit's XLIFF round trip turns the contexts of repeated texts
// into their "#:" references. Entries that find no line go to Gone, in file order. Throws
// EFormatError for a context that names neither an occurrence nor a reference of the
// reference file, and for two entries of one occurrence or one line.
template <class TWhere>
std::vector<std::pair<long long, std::size_t>> EntriesByOccurrence(const TPoReader& Po,
                                                                   TWhere Where,
                                                                   const TComparatorPaths& Paths,
                                                                   TTextConverter* FromGame,
                                                                   std::vector<std::size_t>& Gone) {
  struct TKeyed {
    std::string_view Id;  // the reader's copy
    std::uint32_t Occurrence;
    std::uint32_t Entry;
  };
  const std::string ReferenceName = ExtractFileName(Paths.Reference);
  std::vector<TKeyed> Keyed;
  Keyed.reserve(Po.Count());
  std::vector<std::pair<long long, std::size_t>> ByLine;
  ByLine.reserve(Po.Count());
  for (std::size_t I = 0; I < Po.Count(); ++I) {
    const TPoEntryView Entry = Po.Entry(I);
    const std::optional<std::uint32_t> Occurrence = OccurrenceOf(Entry);
    if (!Occurrence) {
      if (const long long Line = ReferencedLine(Po, I, ReferenceName); Line > 0) {
        ByLine.emplace_back(Line, I);
        continue;
      }
    }
    if (!Occurrence)
      throw EFormatError(Where(Entry) + ": the context " + ContextName(Entry) +
                         " is not an occurrence of its text (none for the first, \"" +
                         std::string(PoOccurrencePrefix) +
                         "n\" for the n-th); nothing of the PO file was written back");
    Keyed.push_back({Entry.Id, *Occurrence, static_cast<std::uint32_t>(I)});
  }
  auto Before = [](const TKeyed& A, const TKeyed& B) {
    return A.Id != B.Id ? A.Id < B.Id : A.Occurrence < B.Occurrence;
  };
  std::sort(Keyed.begin(), Keyed.end(), Before);
  for (std::size_t I = 1; I < Keyed.size(); ++I)
    if (Keyed[I].Id == Keyed[I - 1].Id && Keyed[I].Occurrence == Keyed[I - 1].Occurrence) {
      const std::uint32_t First = std::min(Keyed[I].Entry, Keyed[I - 1].Entry);
      const std::uint32_t Second = std::max(Keyed[I].Entry, Keyed[I - 1].Entry);
      throw EFormatError(Where(Po.Entry(Second)) + ": a second entry for occurrence " +
                         std::to_string(Keyed[I].Occurrence) + " of the text " +
                         Quoted(Keyed[I].Id) + " (the first is at line " +
                         std::to_string(Po.Entry(First).Line) +
                         "); nothing of the PO file was written back");
    }

  std::vector<std::uint32_t> Seen(Keyed.size());  // at the first entry of each text
  std::vector<bool> Placed(Po.Count());
  for (const auto& [Line, Entry] : ByLine) Placed[Entry] = true;
  TLineReader Reference(Paths.Reference);
  std::string RefLine, Converted;
  std::size_t Bad = 0;
  while (Reference.Next(RefLine)) {
    if (IsComment(RefLine)) continue;
    std::string_view Text = RefLine;
    if (FromGame) {
      if (!FromGame->Convert(RefLine, Converted, Bad)) continue;  // no entry holds it
      Text = Converted;
    }
    const auto Group = std::lower_bound(Keyed.begin(), Keyed.end(), TKeyed{Text, 0, 0}, Before);
    if (Group == Keyed.end() || Group->Id != Text) continue;
    const std::uint32_t Occurrence = ++Seen[static_cast<std::size_t>(Group - Keyed.begin())];
    const auto Match = std::lower_bound(Group, Keyed.end(), TKeyed{Text, Occurrence, 0}, Before);
    if (Match == Keyed.end() || Match->Id != Text || Match->Occurrence != Occurrence) continue;
    ByLine.emplace_back(Reference.LineNumber(), Match->Entry);
    Placed[Match->Entry] = true;
  }
  for (std::size_t I = 0; I < Placed.size(); ++I)
    if (!Placed[I]) Gone.push_back(I);
  SortByLine(ByLine, Po, Where, Paths);
  return ByLine;
}

}  // namespace

TTranslationEdits BuildPairEdits(THandlerContext Run, const TComparatorPaths& Paths,
                                 const std::string& PairPath, const TCheckRules* Rules,
                                 std::vector<TLineFinding>* Findings) {
  TTranslationEdits Edits;
  // A pair file written in UTF-8 from the game's encoding: every line goes back into it.
  std::unique_ptr<TTextConverter> ToGame;
  const std::string Game = RecordedPairEncoding(PairPath);
  if (!Game.empty()) {
    ToGame = std::make_unique<TTextConverter>(Utf8Name, Game);
    Edits.GameEncoding = Game;
  }
  CheckPairsInPlace(Run, Paths, PairPath, Game);
  std::vector<std::pair<long long, std::string>> Unconvertible;  // pair file line, why
  long long UnconvertibleCount = 0;
  std::string InGame, ReferenceInGame;
  std::size_t Bad = 0;
  // True when the pair's reference line Line stands for the reference file's line RefLine.
  auto SameReference = [&](const std::string& Line, const std::string& RefLine) {
    const std::string* Bytes = &Line;
    if (ToGame) {
      if (FindInvalidUtf8(Line) != std::string::npos ||
          !ToGame->Convert(Line, ReferenceInGame, Bad))
        return false;
      Bytes = &ReferenceInGame;
    }
    if (*Bytes == Marked(RefLine)) return true;
    std::string Unmarked = *Bytes;
    UnmarkTrailing(Unmarked);
    return Unmarked == RefLine;
  };

  std::optional<TPairChecks> Checks;
  if (Rules && Findings) Checks.emplace(Run, *Rules, *Findings, Game);
  TLineReader Reference(Paths.Reference);
  TLineReader Pairs(PairPath);
  std::string RefLine, PairRef, PairText;
  long long J = 0;  // pair file line of the current pair's reference line, from 0
  while (Reference.Next(RefLine)) {
    long long K = Reference.LineNumber() - 1;
    if (IsComment(RefLine)) continue;
    if (!Pairs.Next(PairRef) || !Pairs.Next(PairText))
      ReportMissingLine(Run, J + 1, "Pair file " + PairPath,
                        "the translation of line " + std::to_string(K + 1) + " of reference file " +
                            Paths.Reference);
    // An editor's "UTF-8 with BOM" save puts a byte-order mark before the first pair.
    if (J == 0 && PairRef.rfind(Utf8Bom, 0) == 0 && !SameReference(PairRef, RefLine) &&
        SameReference(PairRef.substr(Utf8Bom.size()), RefLine)) {
      PairRef.erase(0, Utf8Bom.size());
      Run.AddResult("Pair file " + PairPath +
                    ": the UTF-8 byte-order mark at its start (an editor's \"UTF-8 with BOM\") "
                    "was dropped; the game's reference file has none");
    }
    // A pair whose reference text differs belongs to another line: the reference file
    // changed since extraction, or lines of the pair file were moved.
    if (!SameReference(PairRef, RefLine)) {
      Run.AddResult("Pair file " + PairPath +
                    ": the first line of each pair is the game's text, to be left as it is; "
                    "when the game was updated since extraction, extract it again carrying the "
                    "edits of this folder (\"Updating a translation to a new game version\" in "
                    "the README)");
      throw EFormatError("Pair file " + PairPath + ", line " + std::to_string(J + 1) +
                         ": the reference text " + Quoted(PairRef) + " no longer equals line " +
                         std::to_string(K + 1) + " of reference file " + Paths.Reference + ", " +
                         Quoted(RefLine) + "; nothing of the pair file was written back");
    }
    const std::string* Paired = &PairText;
    if (ToGame) {
      std::string Why;
      Bad = FindInvalidUtf8(PairText);
      if (Bad != std::string::npos)
        Why = "the translation is not valid UTF-8 (byte " +
              ByteHex(static_cast<unsigned char>(PairText[Bad])) + " at column " +
              std::to_string(Bad + 1) + ")";
      else if (!ToGame->Convert(PairText, InGame, Bad))
        Why = "the character " + DescribeCharacterAt(PairText, Bad) + " cannot be held in " + Game +
              ", the game's encoding";
      if (!Why.empty()) {
        if (UnconvertibleCount++ < 100) Unconvertible.emplace_back(J + 2, std::move(Why));
        J += 2;
        continue;
      }
      Paired = &InGame;
    }
    std::string Text = *Paired;
    UnmarkTrailing(Text);
    Edits.Add(K, Text, *Paired);
    if (Checks) Checks->Check(K, J + 2, RefLine, Text, !PairText.empty() && PairText.back() == '$');
    J += 2;
  }
  if (UnconvertibleCount > 0) {
    for (const auto& [Line, Why] : Unconvertible)
      Run.AddResult(PairPath + ":" + std::to_string(Line) + ": error: encoding: " + Why);
    throw EFormatError("Pair file " + PairPath + ", line " +
                       std::to_string(Unconvertible[0].first) + ": " + Unconvertible[0].second +
                       (UnconvertibleCount > 1 ? " (" + std::to_string(UnconvertibleCount) +
                                                     " translations cannot be converted, each "
                                                     "named in the results)"
                                               : std::string()) +
                       "; nothing of the pair file was written back");
  }
  return Edits;
}

TTranslationEdits BuildPoEdits(THandlerContext Run, const TComparatorPaths& Paths,
                               const std::string& PoPath, const TCheckRules* Rules,
                               std::vector<TLineFinding>* Findings) {
  // The entries are read where the library keeps them: a copy of each would double the peak.
  const TPoReader Po(PoPath);
  auto Where = [&](const TPoEntryView& Entry) {
    return "PO file " + PoPath + (Entry.Line > 0 ? ", line " + std::to_string(Entry.Line) : "");
  };
  std::string Game = Po.HeaderField(PoEncodingField);
  if (Game.empty()) Game = Utf8Name;
  std::string Charset = Po.Charset();
  bool Same = IsUtf8Name(Game) ? IsUtf8Name(Charset) : Game == Charset;
  std::unique_ptr<TTextConverter> ToGame, FromGame;
  if (!Same) {
    try {
      ToGame = std::make_unique<TTextConverter>(Charset, Game);
      FromGame = std::make_unique<TTextConverter>(Game, Charset);
    } catch (const EFormatError& Error) {
      throw EFormatError("PO file " + PoPath + ": " + Error.what());
    }
  }

  // The entries by the reference line each stands for, in line order.
  std::vector<std::pair<long long, std::size_t>> ByLine;
  // Entries with occurrence contexts whose text the reference file no longer holds.
  std::vector<std::size_t> Gone;
  const std::string Contexts = Po.HeaderField(PoContextsField);
  if (Contexts == PoOccurrenceContexts)
    ByLine = EntriesByOccurrence(Po, Where, Paths, FromGame.get(), Gone);
  else if (!Contexts.empty())
    throw EFormatError("PO file " + PoPath + ": its header field " + PoContextsField + " is " +
                       Quoted(Contexts) + ", contexts this version does not know (\"" +
                       PoOccurrenceContexts + "\"); nothing of the PO file was written back");
  else
    ByLine = EntriesByLineContext(Po, Where, Paths);
  std::size_t TakenCount = 0, TakenBytes = 0;
  for (std::size_t I = 0; I < Po.Count(); ++I) {
    const TPoEntryView Entry = Po.Entry(I);
    if (!Entry.Fuzzy && !Entry.Text.empty()) {
      ++TakenCount;
      TakenBytes += Entry.Text.size();
    }
  }

  // The checks see the texts in UTF-8 and measure them against the game's encoding.
  std::optional<TTextChecker> Checker;
  std::unique_ptr<TTextConverter> CheckedUtf8;
  std::string RefUtf8, TransUtf8;
  std::vector<TFinding> Found;
  const std::size_t FirstFinding = Findings ? Findings->size() : 0;
  if (Rules && Findings) {
    std::string Measured = !IsUtf8Name(Game)               ? Game
                           : !Run.Options.Encoding.empty() ? Run.Options.Encoding
                                                           : Rules->Encoding;
    Checker.emplace(*Rules, Measured);
    if (!IsUtf8Name(Charset)) CheckedUtf8 = std::make_unique<TTextConverter>(Charset, Utf8Name);
  }

  TTranslationEdits Edits;
  if (!IsUtf8Name(Game)) Edits.GameEncoding = Game;
  Edits.Reserve(TakenCount, TakenBytes);
  std::vector<std::string> Moved;
  long long Empty = 0, Fuzzy = 0;
  TLineReader Reference(Paths.Reference);
  std::string RefLine, RefText, Converted;
  std::size_t Next = 0;
  auto NotATextLine = [&](const TPoEntryView& Entry, const char* Why) {
    return EFormatError(Where(Entry) + ": the context " + ContextName(Entry) + " is " + Why +
                        " of reference file " + Paths.Reference +
                        "; nothing of the PO file was written back");
  };
  while (Next < ByLine.size() && Reference.Next(RefLine)) {
    long long Line = Reference.LineNumber();
    if (ByLine[Next].first != Line) continue;
    const TPoEntryView Entry = Po.Entry(ByLine[Next++].second);
    if (IsComment(RefLine)) throw NotATextLine(Entry, "a comment line");
    if (Entry.Fuzzy) {
      ++Fuzzy;
      continue;
    }
    if (Entry.Text.empty()) {
      ++Empty;
      continue;
    }
    std::size_t Bad = 0;
    bool Equal;
    if (FromGame)
      Equal = FromGame->Convert(RefLine, RefText, Bad) && RefText == Entry.Id;
    else
      Equal = RefLine == Entry.Id;
    if (!Equal) {
      Moved.push_back(Where(Entry) + ": the text of line " + std::to_string(Line) +
                      " of reference file " + Paths.Reference + " changed since extraction (now " +
                      Quoted(RefLine) + ", was " + Quoted(Entry.Id) +
                      "); its translation was left as it was");
      continue;
    }
    if (Checker) {
      std::string_view R = Entry.Id, T = Entry.Text;
      std::size_t Bad = 0;
      if (CheckedUtf8 && CheckedUtf8->Convert(Entry.Id, RefUtf8, Bad) &&
          CheckedUtf8->Convert(Entry.Text, TransUtf8, Bad)) {
        R = RefUtf8;
        T = TransUtf8;
      }
      Found.clear();
      // Its line in the PO file for now; the msgstr line once all are known.
      Checker->Check({R, T, Entry.Line, false}, Found);
      for (TFinding& F : Found) Findings->push_back({Line - 1, Entry.Line, std::move(F)});
    }
    std::string_view Bytes = Entry.Text;
    if (ToGame) {
      if (!ToGame->Convert(Entry.Text, Converted, Bad))
        throw EFormatError(Where(Entry) + ": the translation cannot be converted to " + Game +
                           " (at byte " + std::to_string(Bad + 1) + " of " + Quoted(Entry.Text) +
                           "); nothing of the PO file was written back");
      Bytes = Converted;
    } else if (FindInvalidUtf8(Entry.Text) != std::string::npos) {
      throw EFormatError(Where(Entry) + ": the translation is not valid UTF-8" +
                         "; nothing of the PO file was written back");
    }
    if (Bytes.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      throw EFormatError(Where(Entry) + ": the translation holds a line break or a NUL byte" +
                         ", which a line of the translation file cannot; nothing of the PO " +
                         "file was written back");
    Edits.Add(Line - 1, Bytes);
  }
  if (Next < ByLine.size()) throw NotATextLine(Po.Entry(ByLine[Next].second), "past the last line");
  if (Findings && Findings->size() > FirstFinding) {
    // Findings name the msgstr line, where an editor jumps to the translation; the entries'
    // own lines (and the other lines consistency names) become theirs.
    const std::vector<std::int64_t> Msgstr = MsgstrLines(PoPath);
    auto MsgstrOf = [&](std::int64_t EntryLine) {
      auto It = std::lower_bound(Msgstr.begin(), Msgstr.end(), EntryLine);
      return It == Msgstr.end() ? EntryLine : *It;
    };
    for (std::size_t I = FirstFinding; I < Findings->size(); ++I) {
      TLineFinding& F = (*Findings)[I];
      if (std::string_view(F.Finding.Check) == "consistency") {
        const std::string At = "at line ";
        const std::size_t Pos = F.Finding.Message.rfind(At);
        if (Pos != std::string::npos) {
          const std::int64_t Other = std::stoll(F.Finding.Message.substr(Pos + At.size()));
          F.Finding.Message =
              F.Finding.Message.substr(0, Pos + At.size()) + std::to_string(MsgstrOf(Other));
        }
      }
      F.FileLine = MsgstrOf(F.FileLine);
    }
    // Entries come in reference order; the report goes in file order.
    std::stable_sort(
        Findings->begin() + static_cast<std::ptrdiff_t>(FirstFinding), Findings->end(),
        [](const TLineFinding& A, const TLineFinding& B) { return A.FileLine < B.FileLine; });
  }

  for (std::size_t I : Gone) {
    const TPoEntryView Entry = Po.Entry(I);
    if (Entry.Fuzzy) {
      ++Fuzzy;
    } else if (Entry.Text.empty()) {
      ++Empty;
    } else {
      const std::uint32_t Occurrence = OccurrenceOf(Entry).value_or(1);
      Moved.push_back(Where(Entry) + ": reference file " + Paths.Reference +
                      " no longer holds the text " + Quoted(Entry.Id) +
                      (Occurrence > 1 ? " " + std::to_string(Occurrence) + " times" : "") +
                      "; its translation was left as it was");
    }
  }
  for (const std::string& Line : Moved) Run.AddResult(Line);
  // A translation left out because its text moved is work left out, not "not edited".
  Run.Results.CountRefusals(static_cast<std::int64_t>(Moved.size()));
  if (Empty > 0 || Fuzzy > 0 || !Moved.empty())
    Run.AddResult("PO file " + PoPath + ": " + std::to_string(Edits.Count()) +
                  " translations taken; left as they were: " + std::to_string(Empty) + " empty, " +
                  std::to_string(Fuzzy) + " fuzzy, " + std::to_string(Moved.size()) +
                  " whose text moved");
  return Edits;
}

void PlanTranslationEdits(THandlerContext Run, const TComparatorPaths& Paths, TBlockPlan& Plan) {
  const TTranslationEdits& Edits = Plan.Edits;
  TLineReader In(Paths.Translation);
  // The reference file in step, for the reference text each changed line faces now.
  TLineReader Reference(Paths.Reference);
  std::string ReferenceLine;
  bool ReferenceLeft = true;
  std::size_t Next = 0;
  std::string Line;
  while (Next < Edits.Count() && In.Next(Line)) {
    const std::int64_t Index = In.LineNumber() - 1;
    if (Edits.IndexAt(Next) != Index) continue;
    const std::size_t Edit = Next++;
    if (Edits.BytesAt(Edit) == Line || Edits.Unedited(Edit, Line)) continue;
    TPlannedLine Planned;
    Planned.Index = Index;
    Planned.Edit = Edit;
    Planned.OldHash = ContentHash(Line.data(), Line.size());
    while (ReferenceLeft && Reference.LineNumber() <= Index)
      ReferenceLeft = Reference.Next(ReferenceLine);
    if (ReferenceLeft && Reference.LineNumber() == Index + 1)
      Planned.ReferenceHash = ContentHash(ReferenceLine.data(), ReferenceLine.size());
    if (Plan.Lines.size() < KeptOldLines) Planned.Old = Line;
    Plan.Lines.push_back(std::move(Planned));
  }
  if (Next < Edits.Count())
    ReportMissingLine(Run, Edits.IndexAt(Next), "Translation file " + Paths.Translation,
                      FacingWhy(Edits.IndexAt(Next), Paths));
}

bool IsPoEntry(const std::string& Path) {
  std::string Name = ExtractFileName(Path);
  if (Name.size() > 3) {
    std::string Tail = Name.substr(Name.size() - 3);
    if (Tail == ".po" || Tail == ".PO" || Tail == ".Po" || Tail == ".pO") return true;
  }
  // A PO file begins with comments and its header entry; a pair file with a reference text
  // and its translation, which would have to look like that by chance.
  try {
    TLineReader Reader(Path);
    std::string Line;
    for (int Read = 0; Read < 64 && Reader.Next(Line); ++Read) {
      if (Line.empty() || Line[0] == '#') continue;
      return Line.rfind("msgid \"\"", 0) == 0;
    }
  } catch (const EPlatformError&) {
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Writes the pairs of the item comparator at Path into the output directory and adds the
// output file's path to the result log. Throws EFOpenError for a file that cannot be read,
// EStringListError when the item comparator lacks a path line or the translation file lacks a
// line facing a text line (the results pane then names the file and the line), EFormatError
// for a text a PO file cannot take, EFCreateError when the output file cannot be written. On
// any error no output file is written and no entry line added.
void ExtractItemComparator(THandlerContext Run, const std::string& Path) {
  TComparatorPaths Paths = ReadComparator(Run, Path);
  // One file: every text line once and the line facing it once, blanks shown as "$" one for
  // one; twice both files' size bounds it with room to spare (line ends, a PO file's entries).
  TOutputEstimate Estimate;
  Estimate.Files = 1;
  Estimate.Bytes = 2 * (SizeOrNothing(Paths.Reference) + SizeOrNothing(Paths.Translation));
  CheckOutputFits(Path, Run.OutputDir, Estimate);
  if (Run.Options.TextFormat == tfPo) {
    const std::string PoPath = ExtractToPo(Run, Path, Paths);
    if (PoPath.empty()) return;
    // No pair file by this name now: the record of one an earlier extraction wrote would
    // describe a file this run did not write.
    RemovePairLinesRecord(PoPath.substr(0, PoPath.size() - 3) + ".txt");
    Run.Results.AddLogLine(PoPath);
    return;
  }
  // With an encoding other than UTF-8, the pair file is written in UTF-8 for the translator's
  // editor, and the encoding recorded so the replay converts it back.
  const std::string& Encoding = Run.Options.Encoding;
  std::optional<TToUtf8Text> Text;
  if (!Encoding.empty() && !IsUtf8Name(Encoding)) Text.emplace(Encoding, true);
  // The pair file's name is taken only once the files are open, as before. A stop ends the
  // walk with the pair file unwritten: its writer removes the temporary file.
  std::optional<TFileWriter> Writer;
  std::string PairPath;
  // Each line's fingerprint as written, for the record that tells a replay where lines were
  // deleted or inserted since.
  std::vector<std::uint64_t> Written;
  auto Write = [&](const std::string& Line) {
    WriteMarked(*Writer, Line);
    Written.push_back(MarkedLineFingerprint(Line));
  };
  TCarriedCursor Carried(Run, Path);
  bool WroteCarried = false;
  if (!ForEachTextPair(
          Run, Path, Paths,
          [&](long long Index, const std::string& Reference, const std::string& GameTranslation) {
            // An edit carried from an earlier extraction goes where the game's line would; one
            // carried for review leaves the game's line (the review file shows it).
            const TCarriedLine* Carry = Carried.At(Index);
            if (Carry && Carry->Fuzzy) Carry = nullptr;
            WroteCarried = WroteCarried || Carry;
            const std::string& Translation = Carry ? Carry->Translation : GameTranslation;
            if (!Writer) {
              PairPath = JoinPath(Run.OutputDir, NextPairFileName(Run, ".txt"));
              ClaimOutputPath(PairPath);
              Writer.emplace(PairPath);
            }
            if (!Text) {
              Write(Reference);
              Write(Translation);
              return;
            }
            if (const std::string* Line = Text->Convert(Reference, Paths.Reference, Index + 1))
              Write(*Line);
            if (const std::string* Line = Text->Convert(Translation, Paths.Translation, Index + 1))
              Write(*Line);
          },
          [](long long, const std::string&) {}))
    return;
  if (Text) Text->ThrowIfAny(Run);
  if (!Writer) {
    PairPath = JoinPath(Run.OutputDir, NextPairFileName(Run, ".txt"));
    ClaimOutputPath(PairPath);
    Writer.emplace(PairPath);
  }
  RecordPairEncoding(PairPath, Text ? Encoding : std::string());
  RecordPairLines(PairPath, Written);
  std::int64_t Bytes = Writer->Size();
  Writer->Commit();
  Run.NoteFileWritten(Bytes);
  Carried.NoteWritten(PairPath, WroteCarried);
  Run.Results.AddLogLine(PairPath);
}

// Plans putting the translations of the pair file or PO file at Entry back into the
// translation file of the item comparator at Comparator. Throws EFOpenError for a file that
// cannot be read, EStringListError when the item comparator, the pair file or the translation
// file lacks a line it needs (the results pane then names the file and the line),
// EFormatError when the edits are refused. Writes nothing.
TBlockPlan PlanItemComparator(THandlerContext Run, const std::string& Comparator,
                              const std::string& Entry) {
  TComparatorPaths Paths = ReadComparator(Run, Comparator);
  TBlockPlan Plan;
  Plan.Kind = TBlockPlan::bkTexts;
  Plan.Source = Comparator;
  Plan.Target = Paths.Translation;
  Plan.EditsFrom = ExtractFileName(Entry);
  Plan.EditsPath = Entry;
  // The checks' rules: --checks, else "<item comparator>.checks" beside it, else the built-in.
  const std::string RulesPath = CheckRulesPathFor(Run, Comparator);
  const TCheckRules Rules = RulesPath.empty() ? TCheckRules() : ReadCheckRules(RulesPath);
  Plan.Edits = IsPoEntry(Entry) ? BuildPoEdits(Run, Paths, Entry, &Rules, &Plan.Findings)
                                : BuildPairEdits(Run, Paths, Entry, &Rules, &Plan.Findings);
  PlanTranslationEdits(Run, Paths, Plan);
  return Plan;
}
