#include "app/core/Stats.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "app/core/Replay.h"
#include "formats/Encoding.h"
#include "formats/FormatHandlers.h"
#include "formats/MetadataFiles.h"
#include "formats/PoFile.h"
#include "formats/TranslationEdits.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/LineReader.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {

// Counting reports nothing of its own: the plans' results lines are the replay's business.
using TCounting = TQuietContext;

// The fingerprints .brindlecast/<log>.files recorded, by the path the log names.
using TRecorded = std::map<std::string, std::uint64_t>;

TRecorded ReadRecorded(const std::string& LogPath) {
  TRecorded Out;
  const std::string Listing = MetadataPathFor(LogPath, ".files");
  if (!FileExists(Listing)) return Out;
  TStringList Lines;
  try {
    Lines.LoadFromFile(Listing);
  } catch (const EPlatformError&) {
    return Out;  // as if none was kept: every file counts by its content
  }
  for (const std::string& Line : Lines.Items()) {
    const std::size_t Tab = Line.find('\t');
    if (Tab != 16) continue;
    unsigned long long Value = 0;
    if (std::sscanf(Line.c_str(), "%16llx", &Value) != 1) continue;
    Out[Line.substr(Tab + 1)] = Value;
  }
  return Out;
}

// True when the file at Path still holds what the extraction wrote there.
bool AsExtracted(const TRecorded& Recorded, const std::string& Path) {
  const auto Found = Recorded.find(Path);
  return Found != Recorded.end() && FileExists(Path) && FingerprintOfFile(Path) == Found->second;
}

bool IsComment(std::string_view Line) { return !Line.empty() && Line[0] == ';'; }

// The pair file's marking: each trailing blank shown as "$".
bool SameMarked(std::string_view Marked, std::string_view Line) {
  if (Marked.size() != Line.size()) return false;
  std::size_t Kept = Line.size();
  while (Kept > 0 && Line[Kept - 1] == ' ') --Kept;
  return Marked.substr(0, Kept) == Line.substr(0, Kept) &&
         Marked.find_first_not_of('$', Kept) == std::string_view::npos;
}
// The pair line with its trailing "$" turned back into blanks equals Line.
bool SameUnmarked(std::string_view Marked, std::string_view Line) {
  if (Marked.size() != Line.size()) return false;
  std::size_t Kept = Marked.size();
  while (Kept > 0 && Marked[Kept - 1] == '$') --Kept;
  return Marked.substr(0, Kept) == Line.substr(0, Kept) &&
         Line.find_first_not_of(' ', Kept) == std::string_view::npos;
}

// A pair file: one pass over the reference file, the pair file and (when the pair file was
// edited) the translation file, side by side.
void CountPairs(TTextStats& S, const TComparatorPaths& Paths, const std::string& PairPath,
                bool Edited) {
  TLineReader Reference(Paths.Reference);
  TLineReader Pairs(PairPath);
  std::unique_ptr<TLineReader> Translation;
  if (Edited) Translation = std::make_unique<TLineReader>(Paths.Translation);
  std::string RefLine, PairRef, PairText, TransLine;
  bool TranslationLeft = Edited;
  while (Reference.Next(RefLine)) {
    if (TranslationLeft) TranslationLeft = Translation->Next(TransLine);
    if (IsComment(RefLine)) continue;
    const std::int64_t Line = Reference.LineNumber();
    if (!Pairs.Next(PairRef) || !Pairs.Next(PairText))
      throw EFormatError("Pair file " + PairPath + " has no line " +
                         std::to_string(Pairs.LineNumber() + 1) + " (the translation of line " +
                         std::to_string(Line) + " of reference file " + Paths.Reference + ")");
    if (!SameMarked(PairRef, RefLine) && !SameUnmarked(PairRef, RefLine))
      throw EFormatError("Pair file " + PairPath + ", line " +
                         std::to_string(Pairs.LineNumber() - 1) + ": the reference text " +
                         Quoted(PairRef) + " no longer equals line " + std::to_string(Line) +
                         " of reference file " + Paths.Reference + ", " + Quoted(RefLine));
    ++S.Lines;
    bool Untranslated = true;
    if (PairText.empty())
      ++S.Empty;
    else if (PairText == PairRef)
      ++S.Identical;
    else
      Untranslated = false;
    if (Untranslated) CountWords(RefLine, tuBytes, S.UntranslatedWords, S.UntranslatedChars);
    if (!Edited) continue;
    if (!TranslationLeft)
      throw EFormatError("Translation file " + Paths.Translation + " has no line " +
                         std::to_string(Line) + " (" + FacingWhy(Line - 1, Paths) + ")");
    // As the replay decides: a pair line that extraction would have written for the
    // translation line is no edit.
    if (!SameUnmarked(PairText, TransLine) && !SameMarked(PairText, TransLine)) ++S.Edited;
  }
}

// A PO file: every entry's state; the edits, when the file was edited, against the
// translation file's lines converted to the PO file's encoding.
void CountPo(TTextStats& S, const TComparatorPaths& Paths, const std::string& PoPath, bool Edited) {
  const TPoCatalog Po = ReadPoFile(PoPath);
  std::map<std::int64_t, const TPoEntry*> Taken;  // by reference line: entries a replay takes
  const std::string ReferenceName = ExtractFileName(Paths.Reference);
  for (const TPoEntry& E : Po.Entries) {
    ++S.Lines;
    bool Untranslated = true;
    if (E.Fuzzy)
      ++S.Fuzzy;
    else if (E.Text.empty())
      ++S.Empty;
    else if (E.Text == E.Id)
      ++S.Identical;
    else
      Untranslated = false;
    if (Untranslated) CountWords(E.Id, tuUtf8, S.UntranslatedWords, S.UntranslatedChars);
    if (!Edited || E.Fuzzy || E.Text.empty()) continue;
    // The line as a replay finds it: by context, else by the "#:" reference.
    std::int64_t Line = 0;
    if (E.HasContext && !E.Context.empty() && E.Context.size() <= 12 && E.Context[0] != '0' &&
        E.Context.find_first_not_of("0123456789") == std::string::npos)
      Line = std::stoll(E.Context);
    for (const auto& [File, At] : E.References)
      if (Line == 0 && File == ReferenceName && At > 0) Line = At;
    if (Line > 0) Taken.emplace(Line, &E);
  }
  if (Taken.empty()) return;

  std::string Game = Po.HeaderField("X-Brindlecast-Encoding");
  if (Game.empty()) Game = Utf8Name;
  const std::string Charset = Po.Charset();
  std::unique_ptr<TTextConverter> FromGame;
  if (IsUtf8Name(Game) ? !IsUtf8Name(Charset) : Game != Charset)
    FromGame = std::make_unique<TTextConverter>(Game, Charset);
  TLineReader Translation(Paths.Translation);
  std::string Line, Converted;
  auto Next = Taken.begin();
  while (Next != Taken.end() && Translation.Next(Line)) {
    if (Next->first != Translation.LineNumber()) continue;
    const std::string& Text = Next->second->Text;
    std::size_t Bad = 0;
    const bool Same =
        FromGame ? FromGame->Convert(Line, Converted, Bad) && Converted == Text : Line == Text;
    S.Edited += !Same;
    ++Next;
  }
  // Entries past the translation file's end: the replay refuses them; here they are edits.
  S.Edited += static_cast<std::int64_t>(std::distance(Next, Taken.end()));
}

TSourceStats CountTexts(TCounting& C, const TRecorded& Recorded, const std::string& Source,
                        const std::string& Entry) {
  TSourceStats Stats;
  Stats.Format = sfItemComparator;
  Stats.Source = Source;
  Stats.Edits = Entry;
  const TComparatorPaths Paths = ReadComparator(C.Context(), Source);
  const bool Edited = !AsExtracted(Recorded, Entry);
  if (IsPoEntry(Entry))
    CountPo(Stats.Texts, Paths, Entry, Edited);
  else
    CountPairs(Stats.Texts, Paths, Entry, Edited);
  // Errors and Warnings: the findings of the text checks (formats/TextChecks.h) go here, one
  // count per finding of the block's translations, when those checks run over the block.
  return Stats;
}

// Returns the index of the line after the block.
int CountImages(TCounting& C, const TRecorded& Recorded, const TStringList& Log, int Index,
                TSourceStats& Stats) {
  Stats.Format = sfImageList;
  const TBlockPlan Plan =
      PlanImageList(C.Context(), Stats.Source, Log, Index, [](TPlannedRecord& R) {
        std::vector<std::uint8_t>().swap(R.Old);
        std::vector<std::uint8_t>().swap(R.New);
      });
  TImageStats& S = Stats.Images;
  for (std::size_t I = 0; I < Plan.Records.size(); ++I) {
    const TPlannedRecord& R = Plan.Records[I];
    ++S.Pictures;
    const bool Refused = R.Refusals != 0 || R.Verdict == vdRefused;
    S.Refused += Refused;
    if (R.EditedPath.empty()) {
      ++S.Missing;
      continue;
    }
    const std::string& Logged = Log.Get(Index + static_cast<int>(I));
    bool Unedited;
    if (Recorded.count(Logged))
      Unedited = R.EditedPath == Logged && AsExtracted(Recorded, Logged);
    else
      Unedited = R.Verdict == vdUnchanged;
    if (Unedited && !Refused)
      ++S.Unedited;
    else
      ++S.Edited;
  }
  return Index + static_cast<int>(Plan.Records.size());
}

}  // namespace

void CountWords(std::string_view Text, TTextUnits Units, std::int64_t& Words, std::int64_t& Chars) {
  bool InWord = false;
  std::size_t I = 0;
  while (I < Text.size()) {
    const auto C = static_cast<unsigned char>(Text[I]);
    std::uint32_t Code = C;
    std::size_t Size = 1;
    if (Units == tuUtf8 && C >= 0x80) {
      // Lead byte, then continuation bytes; a broken sequence counts byte by byte.
      Size = C >= 0xF0 ? 4 : C >= 0xE0 ? 3 : C >= 0xC0 ? 2 : 1;
      if (I + Size > Text.size()) Size = 1;
      Code = Size == 1 ? C : C & (0x7F >> Size);
      for (std::size_t K = 1; K < Size; ++K) {
        const auto Next = static_cast<unsigned char>(Text[I + K]);
        if ((Next & 0xC0) != 0x80) {
          Size = 1;
          Code = C;
          break;
        }
        Code = (Code << 6) | (Next & 0x3F);
      }
    }
    bool Blank = Code == ' ' || (Code >= 0x09 && Code <= 0x0D);
    if (Units == tuUtf8 && Code >= 0x80)
      Blank = Code == 0x85 || Code == 0xA0 || Code == 0x1680 ||
              (Code >= 0x2000 && Code <= 0x200A) || Code == 0x2028 || Code == 0x2029 ||
              Code == 0x202F || Code == 0x205F || Code == 0x3000;
    if (!Blank && !InWord) ++Words;
    InWord = !Blank;
    ++Chars;
    I += Size;
  }
}

std::vector<TSourceStats> CollectStats(const std::string& LogPath, const TStatsOptions& Options) {
  TStringList Log;
  Log.LoadFromFile(LogPath);
  const TRecorded Recorded = ReadRecorded(LogPath);
  TCounting C;
  std::vector<TSourceStats> Out;
  TSourceFormat Format = sfUnknown;
  // The log is walked as a replay walks it: a "#Source:" line begins a block of the format in
  // force, whose entry lines follow.
  for (int I = 0; I < Log.Count(); ++I) {
    const std::string& Line = Log.Get(I);
    std::size_t Start = 0;
    const std::string_view Word = FirstWord(Line, &Start);
    const std::string Value = Line.substr(std::min(Line.size(), Start + Word.size() + 1));
    if (Word == KeyFormat) Format = CodeFromName(FirstWord(Value));
    if (Word != KeySource || (Format != sfImageList && Format != sfItemComparator)) continue;
    // An image block's entry lines are names of pictures, never a "#Source:" line: skipping
    // its own line is enough to pass the whole block.
    if (Format == sfImageList && Options.TextsOnly) continue;
    TSourceStats Stats;
    Stats.Format = Format;
    Stats.Source = Value;
    try {
      if (!FileExists(Value)) throw EFOpenError(Value);
      if (Format == sfImageList) {
        I = CountImages(C, Recorded, Log, I + 1, Stats) - 1;
      } else {
        if (I + 1 >= Log.Count())
          throw EFormatError(LogPath + " has no line " + std::to_string(I + 2) +
                             " (the pair file of " + Value + ")");
        Stats = CountTexts(C, Recorded, Value, Log.Get(I + 1));
        ++I;
      }
    } catch (const std::exception& Failure) {
      const TSourceStats Empty;
      Stats.Texts = Empty.Texts;
      Stats.Images = Empty.Images;
      Stats.Error = Failure.what();
    }
    Out.push_back(std::move(Stats));
  }
  return Out;
}

std::string DescribeStats(const TSourceStats& S) {
  std::string Line = "Progress of " + S.Source;
  if (!S.Error.empty()) return Line + ": not counted: " + S.Error;
  if (S.Format == sfImageList) {
    const TImageStats& I = S.Images;
    return Line + ": " + Counted(I.Pictures, "picture", "pictures") + "; " +
           std::to_string(I.Edited) + " edited since extraction, " + std::to_string(I.Unedited) +
           " unedited, " + std::to_string(I.Missing) + " missing, " + std::to_string(I.Refused) +
           " refused";
  }
  const TTextStats& T = S.Texts;
  return Line + " (" + ExtractFileName(S.Edits) +
         "): " + Counted(T.Lines, "text line", "text lines") + "; " + std::to_string(T.Edited) +
         " edited since extraction, " + std::to_string(T.Identical) +
         " equal to their reference, " + std::to_string(T.Empty) + " empty, " +
         std::to_string(T.Fuzzy) + " fuzzy; " + Counted(T.Errors, "error", "errors") + ", " +
         Counted(T.Warnings, "warning", "warnings") +
         "; untranslated: " + Counted(T.UntranslatedWords, "word", "words") + ", " +
         Counted(T.UntranslatedChars, "character", "characters");
}
