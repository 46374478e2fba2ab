#include "app/core/Stats.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "app/core/Replay.h"
#include "formats/BlockPlan.h"
#include "formats/Encoding.h"
#include "formats/FormatHandlers.h"
#include "formats/MetadataFiles.h"
#include "formats/PoFile.h"
#include "formats/TextChecks.h"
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

// The fingerprint the extraction recorded for Path; none when it recorded nothing.
std::optional<std::uint64_t> RecordedFingerprint(const TRecorded& Recorded,
                                                 const std::string& Path) {
  const auto Found = Recorded.find(Path);
  if (Found == Recorded.end()) return std::nullopt;
  return Found->second;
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

// A pair file's line with its trailing "$" turned back into blanks, as the replay takes it.
void UnmarkTrailing(std::string& Line) {
  for (std::size_t I = Line.size(); I > 0 && Line[I - 1] == '$'; --I) Line[I - 1] = ' ';
}

void CountFindings(TTextStats& S, std::vector<TLineFinding>& Findings) {
  for (const TLineFinding& F : Findings) ++(F.Finding.Severity == svError ? S.Errors : S.Warnings);
  Findings.clear();
}

// A pair file: one pass over the reference file, the pair file and the translation file, side
// by side. The pair file is fingerprinted as it is read: when it turns out to be as extracted
// (Recorded), what was found of its edits is dropped. The translation file is read only when
// the pair file can have edits; a translation file that cannot be read, or is short, matters
// only for a pair file that was edited. A pair file written in UTF-8 (its encoding record)
// is compared as a replay converts it back to the game's encoding.
void CountPairs(TTextStats& S, THandlerContext Run, const TComparatorPaths& Paths,
                const std::string& PairPath, std::optional<std::uint64_t> Recorded,
                const TCheckRules& Rules) {
  const std::string Game = RecordedPairEncoding(PairPath);
  std::unique_ptr<TTextConverter> ToGame, ToUtf8;
  if (!Game.empty()) {
    ToGame = std::make_unique<TTextConverter>(Utf8Name, Game);
    ToUtf8 = std::make_unique<TTextConverter>(Game, Utf8Name);
  }
  std::vector<TLineFinding> Findings;
  TPairChecks Checks(Run, Rules, Findings, Game);
  const std::vector<std::string>& Names = CheckNames();
  const bool Checking = !std::all_of(Names.begin(), Names.end(),
                                     [&](const std::string& Name) { return Rules.Skips(Name); });

  TLineReader Reference(Paths.Reference);
  TFileStream PairFile(PairPath, fmOpenRead);
  std::optional<TFingerprintingStream> Fingerprinted;
  if (Recorded) Fingerprinted.emplace(PairFile);
  TLineReader Pairs(Recorded ? static_cast<TStream&>(*Fingerprinted) : PairFile);
  std::unique_ptr<TLineReader> Translation;
  std::string TranslationFailure;  // why the edits cannot be counted, for an edited pair file
  try {
    Translation = std::make_unique<TLineReader>(Paths.Translation);
  } catch (const EPlatformError& Failure) {
    if (!Recorded) throw;
    TranslationFailure = Failure.what();
  }
  std::int64_t Edited = 0;
  std::string RefLine, PairRef, PairText, TransLine, RefInGame, TextInGame, RefUtf8;
  bool TranslationLeft = Translation != nullptr;
  std::size_t Bad = 0;
  // The pair line Line in the game's bytes into Out; false when it cannot be converted back.
  auto InGame = [&](const std::string& Line, std::string& Out) -> const std::string* {
    if (!ToGame) return &Line;
    if (FindInvalidUtf8(Line) != std::string::npos || !ToGame->Convert(Line, Out, Bad))
      return nullptr;
    return &Out;
  };
  auto SameReference = [&](const std::string& Line) {
    const std::string* Bytes = InGame(Line, RefInGame);
    return Bytes && (SameMarked(*Bytes, RefLine) || SameUnmarked(*Bytes, RefLine));
  };
  while (Reference.Next(RefLine)) {
    if (TranslationLeft) TranslationLeft = Translation->Next(TransLine);
    if (IsComment(RefLine)) continue;
    const std::int64_t Line = Reference.LineNumber();
    if (!Pairs.Next(PairRef) || !Pairs.Next(PairText))
      throw EFormatError("Pair file " + PairPath + " has no line " +
                         std::to_string(Pairs.LineNumber() + 1) + " (the translation of line " +
                         std::to_string(Line) + " of reference file " + Paths.Reference + ")");
    // An editor's "UTF-8 with BOM" save puts a byte-order mark before the first pair.
    if (Pairs.LineNumber() == 2 && PairRef.rfind(Utf8Bom, 0) == 0 && !SameReference(PairRef) &&
        SameReference(PairRef.substr(Utf8Bom.size())))
      PairRef.erase(0, Utf8Bom.size());
    if (!SameReference(PairRef))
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
    if (Untranslated) {
      if (ToUtf8 && ToUtf8->Convert(RefLine, RefUtf8, Bad))
        CountWords(RefUtf8, tuUtf8, S.UntranslatedWords, S.UntranslatedChars);
      else
        CountWords(RefLine, tuBytes, S.UntranslatedWords, S.UntranslatedChars);
    }
    // The translation as the replay takes it: back in the game's bytes, trailing "$" as
    // blanks. One the game's encoding cannot hold is an error, as the replay reports it.
    const std::string* Paired = InGame(PairText, TextInGame);
    if (!Paired) {
      ++S.Errors;
      ++Edited;
      continue;
    }
    if (Checking) {
      std::string Text = *Paired;
      UnmarkTrailing(Text);
      Checks.Check(Line - 1, Pairs.LineNumber(), RefLine, Text,
                   !PairText.empty() && PairText.back() == '$');
      CountFindings(S, Findings);
    }
    if (!Translation) continue;
    if (!TranslationLeft) {
      if (!Recorded)
        throw EFormatError("Translation file " + Paths.Translation + " has no line " +
                           std::to_string(Line) + " (" + FacingWhy(Line - 1, Paths) + ")");
      if (TranslationFailure.empty())
        TranslationFailure = "Translation file " + Paths.Translation + " has no line " +
                             std::to_string(Line) + " (" + FacingWhy(Line - 1, Paths) + ")";
      Translation.reset();
      continue;
    }
    // As the replay decides: a pair line that extraction would have written for the
    // translation line is no edit.
    if (!SameUnmarked(*Paired, TransLine) && !SameMarked(*Paired, TransLine)) ++Edited;
  }
  if (Recorded) {
    // The rest of the pair file, for its fingerprint.
    while (Pairs.Next(PairText)) {
    }
    if (Fingerprinted->FingerprintRead() == *Recorded) return;  // as extracted: no edit
    if (!TranslationFailure.empty()) throw EFormatError(TranslationFailure);
  }
  S.Edited = Edited;
}

// A PO file: every entry's state; the edits, when the file was edited, against the
// translation file's lines converted to the PO file's encoding.
void CountPo(TTextStats& S, THandlerContext Run, const TComparatorPaths& Paths,
             const std::string& PoPath, bool Edited, const TCheckRules& Rules) {
  // The findings as a check finds them; a PO file the replay refuses as a whole (an entry
  // that names no text line, a translation the game's encoding cannot hold) is counted all
  // the same, without findings: the check names why.
  try {
    std::vector<TLineFinding> Findings;
    BuildPoEdits(Run, Paths, PoPath, &Rules, &Findings);
    CountFindings(S, Findings);
  } catch (const EFormatError&) {
    S.Errors = S.Warnings = 0;
  }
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
    std::int64_t Line = E.HasContext ? LineOfContext(E.Context) : 0;
    for (const auto& [File, At] : E.References)
      if (Line == 0 && File == ReferenceName && At > 0) Line = At;
    if (Line > 0) Taken.emplace(Line, &E);
  }
  if (Taken.empty()) return;

  std::string Game = Po.HeaderField(PoEncodingField);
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
  // The rules a check of the block uses: --checks, else "<item comparator>.checks", else the
  // built-in ones.
  const std::string RulesPath = CheckRulesPathFor(C.Context(), Source);
  const TCheckRules Rules = RulesPath.empty() ? TCheckRules() : ReadCheckRules(RulesPath);
  if (IsPoEntry(Entry))
    CountPo(Stats.Texts, C.Context(), Paths, Entry, !AsExtracted(Recorded, Entry), Rules);
  else
    CountPairs(Stats.Texts, C.Context(), Paths, Entry, RecordedFingerprint(Recorded, Entry), Rules);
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
  TRecorded Recorded = ReadRecorded(LogPath);
  // A log goes with its folder, as in a replay: moved, its files are counted beside it, by what
  // the extraction recorded of them at the old place.
  const std::string LogDir = ExtractFileDir(ResolvedPath(LogPath));
  const std::string MovedFrom = RebaseMovedEntries(Log, LogDir, std::string());
  if (!MovedFrom.empty()) {
    TRecorded Here;
    for (const auto& [Path, Print] : Recorded) {
      const bool Directly = Path.size() > MovedFrom.size() + 1 &&
                            Path.compare(0, MovedFrom.size(), MovedFrom) == 0 &&
                            Path[MovedFrom.size()] == '/' &&
                            Path.find('/', MovedFrom.size() + 1) == std::string::npos;
      Here[Directly ? JoinPath(LogDir, Path.substr(MovedFrom.size() + 1)) : Path] = Print;
    }
    Recorded = std::move(Here);
  }
  TRunOptions RunOptions;
  RunOptions.ChecksFile = Options.ChecksFile;
  RunOptions.Encoding = Options.Encoding;
  TCounting C(RunOptions);
  std::vector<TSourceStats> Out;
  TSourceFormat Format = sfUnknown;
  // The log is walked as a replay walks it: a "#Source:" line begins a block of the format in
  // force, whose entry lines follow.
  for (int I = 0; I < Log.Count(); ++I) {
    std::string_view Word;
    const std::string Value = AfterFirstWord(Log.Get(I), &Word);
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
