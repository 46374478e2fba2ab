/*
 * Prepares and finishes the carrying of edits from an earlier extraction into a new one.
 * HoldsEarlierExtraction checks a directory for a result log with its ".base" metadata that names
 * a source of this run. PrepareCarry reads that log and its extraction base, walks the log's
 * blocks, and hands each block whose format and source match to CarryImageBlock or CarryTextBlock,
 * keeping the new base it read in NewBases. TakeNewBase later gives each kept base to the
 * extraction once and reads the base afresh when none was kept. FinishCarry, run after the log is
 * saved, writes the kept pictures and the review file and adds the work still open to
 * Run.Refusals.
 */
#include "app/core/Carry.h"

#include <algorithm>
#include <optional>

#include "app/core/Replay.h"
#include "formats/MetadataFiles.h"
#include "formats/OutputSpace.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SafeRead.h"
#include "platform/Streams.h"
#include "platform/Text.h"

namespace {

// The largest earlier result log read.
constexpr std::uint64_t MaxCarriedLogBytes = std::uint64_t(256) << 20;

// Where Source of this run is among Sources: the same name, or the same file.
const std::string* SameSource(const std::vector<std::string>& Sources, const std::string& Named) {
  // Names are compared as written first; paths are resolved only when no name matches, and only
  // for files that exist.
  for (const std::string& Source : Sources)
    if (Source == Named) return &Source;
  const std::string Resolved = FileExists(Named) ? ResolvedPath(Named) : std::string();
  if (Resolved.empty()) return nullptr;
  for (const std::string& Source : Sources)
    if (FileExists(Source) && ResolvedPath(Source) == Resolved) return &Source;
  return nullptr;
}

// The earlier result log in Dir, read as input from a stranger; nothing when there is none.
std::optional<TStringList> ReadEarlierLog(const std::string& LogPath) {
  const std::optional<std::string> Text = ReadSmallRegularFile(LogPath, MaxCarriedLogBytes);
  if (!Text) return std::nullopt;
  TStringList Log;
  Log.SetText(*Text);
  return Log;
}

void WriteOutputFile(const std::string& Path, const std::string& Bytes) {
  // The output path is claimed before the writer opens it, and the bytes replace the file only on
  // Commit.
  ClaimOutputPath(Path);
  TFileWriter Writer(Path);
  Writer.Write(Bytes.data(), Bytes.size());
  Writer.Commit();
}

}  // namespace

TBlockBase TakeNewBase(TCarry* Carry, TSourceFormat Format, const std::string& Source) {
  if (Carry) {
    // Each kept base is handed out once and then erased; a source asked for a second time has its
    // base read afresh.
    auto Found = Carry->NewBases.find(Source);
    if (Found != Carry->NewBases.end()) {
      TBlockBase Base = std::move(Found->second);
      Carry->NewBases.erase(Found);
      return Base;
    }
  }
  return ReadBlockBase(Format, Source);
}

bool HoldsEarlierExtraction(const std::string& Dir, const std::vector<std::string>& Sources) {
  const std::string LogPath = JoinPath(Dir, "result.log");
  // Without the ".base" metadata the log is never read, and false is returned at once.
  if (!FileExists(MetadataPathFor(LogPath, ".base"))) return false;
  try {
    const std::optional<TStringList> Log = ReadEarlierLog(LogPath);
    if (!Log) return false;
    for (const std::string& Line : Log->Items()) {
      std::string_view Word;
      const std::string Value = AfterFirstWord(Line, &Word);
      if (Word == KeySource && SameSource(Sources, Value)) return true;
    }
  } catch (const EPlatformError&) {
  }
  return false;
}

std::unique_ptr<TCarry> PrepareCarry(TRunContext& Run, const std::string& From,
                                     TSourceFormat Format,
                                     const std::vector<std::string>& Sources) {
  auto Carry = std::make_unique<TCarry>();
  Carry->From = From;
  Carry->Report.Format = Format;
  const std::string LogPath = JoinPath(From, "result.log");
  std::optional<TStringList> Log = ReadEarlierLog(LogPath);
  // Unlike the probe above, this throws, because the caller explicitly chose From as the source of
  // the carry.
  if (!Log) throw EFOpenError(LogPath, "there is no earlier extraction to carry edits from");
  const std::optional<TExtractionBase> Base = ReadExtractionBase(Run, LogPath);
  // With no base, a single refusal is counted and an empty carry is returned, so the extraction
  // goes on with nothing carried.
  if (!Base) {
    Run.AddResult(LogPath +
                  " was extracted before extractions recorded what they took: its edits cannot "
                  "be told from the game's changes, so none was carried over.");
    ++Run.Refusals;
    return Carry;
  }
  // Entries are adjusted from the directory the base was written in to the log's present
  // directory, for a log that has moved.
  RebaseMovedEntries(*Log, ExtractFileDir(ResolvedPath(LogPath)), Base->WrittenIn);

  // BlockFormat follows the latest format line. Block counts source lines from zero, matching
  // Base->Blocks: the third source line is Block 2, which reads Base->Blocks[2].
  TSourceFormat BlockFormat = sfUnknown;
  int Block = -1;
  for (int I = 0; I < Log->Count(); ++I) {
    std::string_view Word;
    std::string Value = AfterFirstWord(Log->Get(I), &Word);
    if (Word == KeyFormat) {
      BlockFormat = CodeFromName(FirstWord(Value));
      // Keywords are stripped in place, which gives TCarryBlock.OldLog its replay form.
      Log->Put(I, std::move(Value));
      continue;
    }
    if (Word != KeySource) continue;
    ++Block;
    Log->Put(I, Value);
    // Blocks of another format are still counted in Block, which keeps later indices aligned, but
    // they are not carried.
    const std::string* Source = BlockFormat == Format ? SameSource(Sources, Value) : nullptr;
    if (!Source) continue;
    if (Block >= static_cast<int>(Base->Blocks.size()) ||
        Base->Blocks[static_cast<std::size_t>(Block)].Kind == TBlockBase::bbNone) {
      Run.AddResult(LogPath + ": nothing was recorded of what the extraction took of " + Value +
                    "; its edits were not carried over.");
      ++Run.Refusals;
      continue;
    }
    TCarryBlock Carried;
    Carried.Source = *Source;
    Carried.OldLogPath = LogPath;
    Carried.OldLog = &*Log;
    // The block's entry lines start on the line after its source line.
    Carried.EntryIndex = I + 1;
    Carried.OldBase = &Base->Blocks[static_cast<std::size_t>(Block)];
    Carried.NewBase = ReadBlockBase(Format, *Source);
    try {
      if (Format == sfImageList) CarryImageBlock(Run, Carried, *Carry);
      if (Format == sfItemComparator) CarryTextBlock(Run, Carried, *Carry);
    } catch (const EPlatformError& Failure) {
      Run.AddResult(std::string(Failure.what()) + "; the edits of " + Value +
                    " were not carried over.");
      ++Run.Refusals;
    }
    // The extraction records the same base of the source: it is not read twice.
    Carry->NewBases.emplace(*Source, std::move(Carried.NewBase));
  }
  return Carry;
}

void FinishCarry(TRunContext& Run, TCarry& Carry) {
  TCarryReport& R = Carry.Report;
  for (const auto& [Name, Bytes] : R.KeptPictures)
    WriteOutputFile(JoinPath(Run.OutputDir, Name), Bytes);

  const std::string Pictures = Counted(R.PicturesCarried, "edited picture", "edited pictures") +
                               " carried (" + std::to_string(R.PicturesMoved) +
                               " to another number), " + std::to_string(R.PicturesKept) +
                               " kept beside the new picture to redo";
  const std::string Lines = Counted(R.LinesCarried, "edited translation", "edited translations") +
                            " carried (" + std::to_string(R.LinesMoved) + " moved), " +
                            std::to_string(R.LinesForReview) + " carried for review, " +
                            std::to_string(R.LinesRemoved) + " of lines the game removed";
  const bool AnyReview = !R.Review.empty();
  // The report covers only the format this extraction produces.
  const std::string Counts = R.Format == sfImageList ? Pictures : Lines;
  // The review file uses CR LF line ends throughout.
  std::string Review = "Edits carried from " + Carry.From + " into " + Run.OutputDir + "\r\n\r\n" +
                       (R.Format == sfImageList ? "Pictures: " : "Translations: ") + Counts +
                       ".\r\n";
  if (AnyReview) {
    Review += "\r\nWhat needs a look:\r\n";
    for (const std::string& Line : R.Review) Review += Line + "\r\n";
  } else {
    Review += "\r\nNothing needs a look.\r\n";
  }
  const std::string ReviewPath = JoinPath(Run.OutputDir, CarryReviewName);
  WriteOutputFile(ReviewPath, Review);
  Run.AddResult("Carried from " + Carry.From + ": " + Counts + ". See " + ReviewPath + ".");
  // What the game changed under an edit, or removed, is work the user must still do.
  Run.Refusals += R.PicturesKept + R.LinesForReview + R.LinesRemoved;
}
