// Carrying edited translations into an extraction of the updated game (see Carry.h).
//
// The user's file of the earlier block (a pair file, or a PO file of either context layout) is
// read once, line by line of the earlier extraction, and each translation is told edited or not
// by its fingerprint against the one the extraction recorded. The reference lines of the two
// extractions are aligned by their fingerprints (formats/LineDiff.h); an edited translation
// then goes where its reference line went. The user's file came back from a translator: it is
// read only when it is a regular file directly in the earlier extraction's directory, never
// through a link, and nothing is written.

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "app/core/Carry.h"
#include "formats/Encoding.h"
#include "formats/LineDiff.h"
#include "formats/PairLines.h"
#include "formats/PoFile.h"
#include "formats/TranslationEdits.h"
#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "platform/Fingerprint.h"
#include "platform/LineReader.h"
#include "platform/Paths.h"
#include "platform/SafeRead.h"

namespace {

// A text as the extraction's base records it (app/core/ExtractionBase.h).
std::uint64_t BaseHash(const std::string& Text) { return ContentHash(Text.data(), Text.size()); }

// The largest pair file read (read a line at a time, so only absurd sizes are refused) and the
// largest PO file (the library holds all of it).
constexpr std::uint64_t MaxPairFileBytes = std::uint64_t(16) << 30;
constexpr std::uint64_t MaxPoFileBytes = std::uint64_t(2) << 30;

constexpr std::uint32_t NoEntry = 0xFFFFFFFFu;

// What the user's file says of the earlier extraction's text lines, asked for each line in
// order.
class TUserTexts {
 public:
  virtual ~TUserTexts() = default;
  // Text line K (0-based among the earlier extraction's text lines): false when the file leaves
  // it as extracted (an unedited pair, a fuzzy or missing entry); otherwise its translation in
  // the game's encoding into Ours and the reference text it was made for into Reference (the
  // game's encoding too).
  virtual bool Next(std::size_t K, std::string& Ours, std::string& Reference) = 0;
  // The game's encoding the file records (the earlier extraction's), "UTF-8" when none.
  std::string GameEncoding = Utf8Name;
};

// Line with every trailing "$" turned back into a blank, as a replay reads a pair file.
std::string Unmarked(std::string_view Line) {
  std::string Out(Line);
  for (std::size_t I = Out.size(); I > 0 && Out[I - 1] == '$'; --I) Out[I - 1] = ' ';
  return Out;
}

// A pair file: for each text line its reference line and its translation line, trailing
// blanks as "$", in UTF-8 when the extraction recorded the game's encoding.
class TPairTexts : public TUserTexts {
 public:
  TPairTexts(const std::string& Path, const TBlockBase& Old)
      : Path(Path), Old(Old), File(Path, MaxPairFileBytes), Lines(File) {
    const std::string Recorded = RecordedPairEncoding(Path);
    if (!Recorded.empty()) {
      GameEncoding = Recorded;
      ToGame = std::make_unique<TTextConverter>(Utf8Name, Recorded);
    }
    // The fingerprints of the lines as written tell the reference lines even where the "$"
    // marking cannot give their bytes back (a text that really ends in "$").
    TRecordedPairLines Record = ReadPairLines(Path);
    if (Record.Found && Record.Lines.size() == 2 * Old.Lines.size())
      Written = std::move(Record.Lines);
  }

  bool Next(std::size_t K, std::string& Ours, std::string& Reference) override {
    if (!Lines.Next(RefLine) || !Lines.Next(TransLine))
      throw EFormatError("Pair file " + Path + " ends at line " +
                         std::to_string(Lines.LineNumber()) + ", before the translation of its " +
                         std::to_string(K + 1) + "-th text");
    if (K == 0 && RefLine.rfind(Utf8Bom, 0) == 0 && !InGame(RefLine, K, Reference))
      RefLine.erase(0, Utf8Bom.size());
    if (!InGame(RefLine, K, Reference))
      throw EFormatError("Pair file " + Path + ", line " + std::to_string(2 * K + 1) +
                         ": the reference text " + Quoted(RefLine) +
                         " is not the one extracted there: lines of the pair file were moved, "
                         "inserted or deleted");
    std::string Text = Unmarked(TransLine);
    const bool HadMarks = Text != TransLine;
    if (!ToGame) {
      Ours = std::move(Text);
    } else {
      std::size_t Bad = 0;
      if (FindInvalidUtf8(Text) != std::string::npos || !ToGame->Convert(Text, Ours, Bad))
        throw EFormatError("Pair file " + Path + ", line " + std::to_string(2 * K + 2) +
                           ": the translation " + Quoted(TransLine) + " cannot be held in " +
                           GameEncoding + ", the game's encoding");
    }
    // A text that really ends in "$" comes back with blanks for its "$": the line as it stands
    // is then the game's own, no edit. (The record of the lines as written cannot tell this:
    // a pair file may hold translations carried from an earlier extraction.)
    if (HadMarks && BaseHash(Ours) != Old.Lines[K].Translation) {
      std::string Raw = TransLine;
      std::size_t Bad = 0;
      if (ToGame && !ToGame->Convert(TransLine, Raw, Bad)) return true;
      if (BaseHash(Raw) == Old.Lines[K].Translation) return false;
    }
    return true;
  }

 private:
  // The pair's reference line in the game's encoding into Out; true when it is the reference
  // text the extraction took for text line K.
  bool InGame(const std::string& Line, std::size_t K, std::string& Out) {
    if (!Written.empty() && Fingerprint(Line) == Written[2 * K]) {
      Out = Unmarked(Line);
      if (ToGame && !ToGame->Convert(std::string(Out), Out, Bad)) Out = Line;
      return true;
    }
    for (const std::string& Text : {Unmarked(Line), Line}) {
      if (ToGame) {
        if (!ToGame->Convert(Text, Out, Bad)) continue;
      } else {
        Out = Text;
      }
      if (BaseHash(Out) == Old.Lines[K].Reference) return true;
    }
    return false;
  }

  std::string Path;
  const TBlockBase& Old;
  TRegularFile File;
  TLineReader Lines;
  std::unique_ptr<TTextConverter> ToGame;
  std::vector<std::uint64_t> Written;
  std::string RefLine, TransLine;
  std::size_t Bad = 0;
};

// A PO file: each entry stands for the text line its context names (the n-th line holding its
// text, or, in files without X-Brindlecast-Contexts, the line number), as the earlier
// extraction's lines were; msgid is the reference text, msgstr the translation (empty: the
// reference text), fuzzy entries are suggestions, not edits.
class TPoTexts : public TUserTexts {
 public:
  TPoTexts(const std::string& Path, const TBlockBase& Old) : Po(Path) {
    const std::string Game = Po.HeaderField(PoEncodingField);
    if (!Game.empty()) GameEncoding = Game;
    const std::string Charset = Po.Charset();
    if (!(IsUtf8Name(GameEncoding) ? IsUtf8Name(Charset) : GameEncoding == Charset)) {
      try {
        ToGame = std::make_unique<TTextConverter>(Charset, GameEncoding);
      } catch (const EFormatError& Error) {
        throw EFormatError("PO file " + Path + ": " + Error.what());
      }
    }
    EntryOf.assign(Old.Lines.size(), NoEntry);
    const std::string Contexts = Po.HeaderField(PoContextsField);
    if (Contexts == PoOccurrenceContexts)
      PlaceByOccurrence(Old);
    else if (Contexts.empty())
      PlaceByLine(Old);
    else
      throw EFormatError("PO file " + Path + ": its header field " + PoContextsField + " is " +
                         Quoted(Contexts) + ", contexts this version does not know");
  }

  bool Next(std::size_t K, std::string& Ours, std::string& Reference) override {
    if (EntryOf[K] == NoEntry) return false;
    const TPoEntryView Entry = Po.Entry(EntryOf[K]);
    if (Entry.Fuzzy) return false;
    if (!InGame(Entry.Id, Reference)) return false;
    // An empty translation leaves its line as the game has it, as a replay does: no edit.
    if (Entry.Text.empty()) return false;
    const std::string Where =
        "PO file " + Po.Path() + (Entry.Line > 0 ? ", line " + std::to_string(Entry.Line) : "");
    if (!InGame(Entry.Text, Ours))
      throw EFormatError(Where + ": the translation " + Quoted(Entry.Text) +
                         " cannot be converted to " + GameEncoding + ", the game's encoding");
    if (Ours.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw EFormatError(Where + ": the translation holds a line break or a NUL byte, which a " +
                         "line of the translation file cannot");
    return true;
  }

 private:
  bool InGame(std::string_view Text, std::string& Out) {
    if (ToGame) return ToGame->Convert(Text, Out, Bad);
    if (IsUtf8Name(GameEncoding) && FindInvalidUtf8(Text) != std::string::npos) return false;
    Out.assign(Text);
    return true;
  }

  // Sets entry Entry for text line K unless an earlier entry holds it.
  void Place(std::size_t K, std::size_t Entry) {
    if (EntryOf[K] == NoEntry) EntryOf[K] = static_cast<std::uint32_t>(Entry);
  }

  // Files with occurrence contexts: the entry of text T with occurrence n stands for the n-th
  // text line of the earlier extraction holding T, told by the reference fingerprints.
  void PlaceByOccurrence(const TBlockBase& Old) {
    // The text lines ordered by reference fingerprint, each text's lines in line order.
    std::vector<std::uint32_t> ByText(Old.Lines.size());
    for (std::size_t K = 0; K < ByText.size(); ++K) ByText[K] = static_cast<std::uint32_t>(K);
    std::sort(ByText.begin(), ByText.end(), [&](std::uint32_t A, std::uint32_t B) {
      return Old.Lines[A].Reference != Old.Lines[B].Reference
                 ? Old.Lines[A].Reference < Old.Lines[B].Reference
                 : A < B;
    });
    for (std::size_t I = 0; I < Po.Count(); ++I) {
      const TPoEntryView Entry = Po.Entry(I);
      const std::optional<std::uint32_t> Occurrence =
          OccurrenceOfContext(Entry.HasContext, Entry.Context);
      if (!Occurrence) {
        PlaceByReference(Old, I);
        continue;
      }
      if (!InGame(Entry.Id, Id)) continue;
      const std::uint64_t Print = BaseHash(Id);
      const auto Group = std::lower_bound(
          ByText.begin(), ByText.end(), Print,
          [&](std::uint32_t K, std::uint64_t P) { return Old.Lines[K].Reference < P; });
      const std::size_t At = static_cast<std::size_t>(Group - ByText.begin()) + *Occurrence - 1;
      if (At < ByText.size() && Old.Lines[ByText[At]].Reference == Print) Place(ByText[At], I);
    }
  }

  // Files without X-Brindlecast-Contexts: the context is the line's 1-based number; the "#:"
  // reference names it when a tool dropped the context.
  void PlaceByLine(const TBlockBase& Old) {
    for (std::size_t I = 0; I < Po.Count(); ++I) {
      const TPoEntryView Entry = Po.Entry(I);
      const std::int64_t Line = Entry.HasContext ? LineOfContext(Entry.Context) : 0;
      if (Line > 0)
        PlaceAtLine(Old, Line, I);
      else
        PlaceByReference(Old, I);
    }
  }

  void PlaceByReference(const TBlockBase& Old, std::size_t I) {
    for (const auto& [File, Line] : Po.References(I))
      if (Line > 0) {
        PlaceAtLine(Old, Line, I);
        return;
      }
  }

  // Entry I at the text line of 1-based line Line, when its text is the one extracted there.
  void PlaceAtLine(const TBlockBase& Old, std::int64_t Line, std::size_t I) {
    const TBaseLine* At = Old.LineAt(Line - 1);
    if (!At || !InGame(Po.Entry(I).Id, Id) || BaseHash(Id) != At->Reference) return;
    Place(static_cast<std::size_t>(At - Old.Lines.data()), I);
  }

  TPoReader Po;
  std::unique_ptr<TTextConverter> ToGame;
  std::vector<std::uint32_t> EntryOf;  // per text line, the entry standing for it
  std::string Id;
  std::size_t Bad = 0;
};

// Texts in the game's encoding shown or written as UTF-8.
class TShownText {
 public:
  explicit TShownText(const std::string& Encoding) {
    if (!Encoding.empty() && !IsUtf8Name(Encoding))
      Converter = std::make_unique<TTextConverter>(Encoding, Utf8Name);
  }
  // The text in UTF-8, or nothing when it cannot be.
  std::optional<std::string> Utf8(const std::string& Text) {
    std::string Out;
    std::size_t Bad = 0;
    if (Converter) {
      if (!Converter->Convert(Text, Out, Bad)) return std::nullopt;
      return Out;
    }
    if (FindInvalidUtf8(Text) != std::string::npos) return std::nullopt;
    return Text;
  }
  // The text quoted for the review file: in UTF-8 when it converts, as its bytes otherwise.
  std::string Quote(const std::string& Text) {
    const std::optional<std::string> Shown = Utf8(Text);
    return Quoted(Shown ? *Shown : Text);
  }

 private:
  std::unique_ptr<TTextConverter> Converter;
};

// An edited translation whose reference line the game changed: its review line waits for the
// new reference text.
struct TReplaced {
  std::size_t Review;     // its line in the report's review
  std::int64_t OldIndex;  // the translation file's line before and after the update
  std::int64_t NewIndex;
  std::string OldReference, Ours;
  bool Fuzzy;  // carried as a fuzzy entry
};

}  // namespace

void CarryTextBlock(TRunContext& Run, const TCarryBlock& Block, TCarry& Carry) {
  const TBlockBase& Old = *Block.OldBase;
  const TBlockBase& New = Block.NewBase;
  if (Old.Kind != TBlockBase::bbTexts)
    throw EFormatError(Block.OldLogPath + ": what it recorded of " + Block.Source +
                       " is not the lines of an item comparator");
  // A source that cannot be read now: its extraction says why.
  if (New.Kind != TBlockBase::bbTexts) return;
  if (Block.EntryIndex >= Block.OldLog->Count())
    throw EFormatError(Block.OldLogPath + ": the block of " + Block.Source + " names no file");
  const std::string Entry = Block.OldLog->Get(Block.EntryIndex);
  std::string Reason;
  const TPlaceCheck Place =
      CheckFileDirectlyIn(ExtractFileDir(ResolvedPath(Block.OldLogPath)), Entry, Reason);
  if (Place != pcInside)
    throw EFOpenError(Entry, Place == pcMissing ? std::string("it is not there") : Reason);

  // Where each earlier reference line went. The budget is the whole of both: the split at
  // unique lines keeps a real update's diff small, and a partial answer would carry nothing.
  std::vector<TLineMatch> Fate;
  {
    std::vector<std::uint64_t> A, B;
    A.reserve(Old.Lines.size());
    B.reserve(New.Lines.size());
    for (const TBaseLine& L : Old.Lines) A.push_back(L.Reference);
    for (const TBaseLine& L : New.Lines) B.push_back(L.Reference);
    // A long alignment lets the window's messages through, and ends on Stop.
    const THandlerContext Handlers = Run.Handlers();
    const TLineDiff Diff =
        DiffLines(A, B, A.size() + B.size(), [&] { return Handlers.StopWanted(); });
    if (Diff.Stopped)
      throw EFormatError("Stopped while aligning the reference lines of " + Block.Source);
    Fate = AlignLines(Diff, A.size());
  }

  std::unique_ptr<TUserTexts> User;
  if (IsPoEntry(Entry)) {
    // The library reads by name: the size is bounded through a safe open first.
    { TRegularFile Bounded(Entry, MaxPoFileBytes); }
    User = std::make_unique<TPoTexts>(Entry, Old);
  } else {
    User = std::make_unique<TPairTexts>(Entry, Old);
  }

  // What the new extraction writes in UTF-8: every text of a PO file, a pair file's with an
  // encoding other than UTF-8. A carried translation it could not convert stays out.
  const bool ToPo = Run.Options.TextFormat == tfPo;
  const std::string& NewEncoding = Run.Options.Encoding;
  const bool NewInUtf8 = ToPo || (!NewEncoding.empty() && !IsUtf8Name(NewEncoding));
  TShownText NewText(NewEncoding);
  TShownText Shown(User->GameEncoding);

  TCarryReport& Report = Carry.Report;
  std::vector<TCarriedLine>& Carried = Carry.Plan.Texts[Block.Source].Lines;
  const std::size_t Before = Carried.size();
  std::vector<TReplaced> Replaced;
  // Lines of the reference file (and the translation file facing it), by number.
  const std::string ReferenceName = [&] {
    try {
      TQuietContext Quiet;
      return ExtractFileName(ReadComparator(Quiet.Context(), Block.Source).Reference);
    } catch (const EPlatformError&) {
      return std::string("the reference file");
    }
  }();
  auto LineOf = [](std::int64_t Index) { return "line " + std::to_string(Index + 1); };
  std::string Ours, Reference;
  for (std::size_t K = 0; K < Old.Lines.size(); ++K) {
    if (!User->Next(K, Ours, Reference) || BaseHash(Ours) == Old.Lines[K].Translation) continue;
    const TLineMatch& Match = Fate[K];
    const std::int64_t OldIndex = Old.Lines[K].Index;
    const std::int64_t NewIndex = Match.Fate == lfRemoved ? -1 : New.Lines[Match.Line].Index;
    const bool Writable =
        !NewInUtf8 || (NewText.Utf8(Ours) && (!ToPo || Ours.find('\0') == std::string::npos));
    if (Match.Fate == lfRemoved) {
      ++Report.LinesRemoved;
      Report.Review.push_back(Block.Source + ", " + ReferenceName + " " + LineOf(OldIndex) +
                              " before the update: the game removed " + Shown.Quote(Reference) +
                              "; its translation was " + Shown.Quote(Ours));
    } else if (!Writable && (Match.Fate == lfKept || ToPo)) {
      ++Report.LinesForReview;
      Report.Review.push_back(Block.Source + ", " + ReferenceName + " " + LineOf(OldIndex) +
                              " (now " + LineOf(NewIndex) + "): the translation " +
                              Shown.Quote(Ours) +
                              " cannot be written into this extraction's file, which holds "
                              "its texts in UTF-8; it was not carried");
    } else if (Match.Fate == lfKept) {
      ++Report.LinesCarried;
      if (NewIndex != OldIndex) ++Report.LinesMoved;
      Carried.push_back({NewIndex, Ours, false, {}});
    } else {
      ++Report.LinesForReview;
      if (ToPo) {
        const std::optional<std::string> Previous = Shown.Utf8(Reference);
        Carried.push_back({NewIndex, Ours, true, Previous ? *Previous : std::string()});
      }
      Replaced.push_back({Report.Review.size(), OldIndex, NewIndex, Reference, Ours, ToPo});
      Report.Review.emplace_back();
    }
  }

  // The review quotes the new reference texts of the changed lines: one more pass over the
  // reference file, for those lines only.
  if (!Replaced.empty()) {
    std::vector<std::pair<std::int64_t, std::size_t>> Wanted;  // new index, Replaced's entry
    for (std::size_t I = 0; I < Replaced.size(); ++I) Wanted.emplace_back(Replaced[I].NewIndex, I);
    std::sort(Wanted.begin(), Wanted.end());
    std::vector<std::string> NewReference(Replaced.size());
    try {
      TQuietContext Quiet;
      const TComparatorPaths Paths = ReadComparator(Quiet.Context(), Block.Source);
      TLineReader Reference(Paths.Reference);
      std::string Line;
      for (std::size_t Next = 0; Next < Wanted.size() && Reference.Next(Line);)
        while (Next < Wanted.size() && Wanted[Next].first == Reference.LineNumber() - 1)
          NewReference[Wanted[Next++].second] = NewText.Quote(Line);
    } catch (const EPlatformError&) {
      // The extraction reads the same file and says what is wrong with it.
    }
    for (std::size_t I = 0; I < Replaced.size(); ++I) {
      const TReplaced& R = Replaced[I];
      std::string Text = Block.Source + ", " + ReferenceName + " " + LineOf(R.OldIndex) +
                         (R.NewIndex != R.OldIndex ? " (now " + LineOf(R.NewIndex) + ")" : "") +
                         ": the game changed " + Shown.Quote(R.OldReference) + " to " +
                         (NewReference[I].empty() ? std::string("a new text") : NewReference[I]) +
                         "; the translation " + Shown.Quote(R.Ours) +
                         (R.Fuzzy ? " was carried as a fuzzy entry to review"
                                  : " was not carried: the game's translation stands");
      Report.Review[R.Review] = std::move(Text);
    }
  }

  // A source named twice by the earlier log: the lines stay in order, the first block's win.
  if (Before > 0 && Carried.size() > Before) {
    std::stable_sort(
        Carried.begin(), Carried.end(),
        [](const TCarriedLine& A, const TCarriedLine& B) { return A.Index < B.Index; });
    Carried.erase(std::unique(Carried.begin(), Carried.end(),
                              [](const TCarriedLine& A, const TCarriedLine& B) {
                                return A.Index == B.Index;
                              }),
                  Carried.end());
  }
  if (Carried.empty()) Carry.Plan.Texts.erase(Block.Source);
}
