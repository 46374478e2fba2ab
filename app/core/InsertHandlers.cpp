#include "app/core/InsertHandlers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "app/core/Applier.h"
#include "app/core/Replay.h"
#include "app/core/ReplaySession.h"
#include "formats/Encoding.h"
#include "formats/FormatHandlers.h"
#include "formats/ImagePack.h"
#include "include/SharedConstants.h"
#include "platform/ContentHash.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/WriteProbe.h"

void ReportWriteRefusal(TRunContext& Run, const std::string& Refusal) {
  if (Refusal.empty()) return;
  Run.AddResult(Refusal + "; a replay stops there, writing nothing of this block");
  ++Run.Refusals;
}

namespace {

// True when the block whose entry lines begin at Index is the only one of its log: the first
// "#Source:" walked, and none at or after Index. Its changes then meet no other block's, and
// the ledger, which only ever tells blocks of one log apart, need not learn them. (A line of
// this block that looks like a "#Source:" line only makes the answer false, never wrong.)
bool OnlyBlock(const TRunContext& Run, int Index) {
  const TReplaySession* Session = Run.Replay.get();
  if (!Session || Session->SourcesSeen != 1) return false;
  for (int I = std::max(Index, 0); I < Run.ReplayList.Count(); ++I)
    if (FirstWord(Run.ReplayList.Get(I)) == KeySource) return false;
  return true;
}

// Where a results line sends the user whose edit met a change of the game.
constexpr const char* CarryHint =
    "; to bring the edit over, extract the updated game carrying this folder's edits (see "
    "\"Updating a translation to a new game version\" in the README)";

// The block being replayed as the extraction recorded it, when it recorded one of Kind.
const TBlockBase* BlockBase(const TRunContext& Run, TBlockBase::TKind Kind) {
  const TReplaySession* S = Run.Replay.get();
  if (!S || !S->Base || S->SourcesSeen < 1 ||
      S->SourcesSeen > static_cast<int>(S->Base->Blocks.size()))
    return nullptr;
  const TBlockBase& Block = S->Base->Blocks[static_cast<std::size_t>(S->SourcesSeen - 1)];
  return Block.Kind == Kind ? &Block : nullptr;
}

// What a replay of this log last wrote at Place of the block being replayed, if any did.
const std::uint64_t* WrittenAt(const TReplaySession& S, std::int64_t Place) {
  auto Found = S.Written.find({S.SourcesSeen - 1, Place});
  return Found == S.Written.end() ? nullptr : &Found->second;
}

// Notes that this replay put the content of fingerprint Print at Place of its block.
void NoteWritten(TRunContext& Run, std::int64_t Place, std::uint64_t Print) {
  if (TReplaySession* S = Run.Replay.get()) S->WrittenNow[{S->SourcesSeen - 1, Place}] = Print;
}

// "a, b, c and 4 more": the first few of Names.
std::string FirstFew(const std::vector<std::string>& Names) {
  constexpr std::size_t Shown = 5;
  std::string Text;
  for (std::size_t I = 0; I < Names.size() && I < Shown; ++I)
    Text += (I == 0 ? "" : ", ") + Names[I];
  if (Names.size() > Shown) Text += " and " + std::to_string(Names.size() - Shown) + " more";
  return Text;
}

// Says that none of the Count files a block names was found, naming the log and where it
// looked; counted as work left out.
void ReportBlockFilesMissing(TRunContext& Run, int Count, const char* One, const char* Many) {
  const TReplaySession* S = Run.Replay.get();
  if (!S) return;
  std::string Line = S->LogPath + ": none of the " + Counted(Count, One, Many) + " of " +
                     Run.TargetPath + " was found in " + S->LogDir;
  if (!S->WrittenElsewhere.empty())
    Line += " nor in " + S->WrittenElsewhere + ", where the log was written";
  Run.AddResult(Line + "; nothing of it was put back");
  ++Run.Refusals;
}

// Once per moved log, when its first block is replayed: where its files are read from.
void SayMoved(TRunContext& Run) {
  TReplaySession* S = Run.Replay.get();
  if (!S || !S->SayMoved || S->WrittenElsewhere.empty()) return;
  S->SayMoved = false;
  Run.AddResult(ExtractFileName(S->LogPath) + " was written in " + S->WrittenElsewhere +
                (S->MovedFrom.empty() ? "; none of its files is beside it in " + S->LogDir +
                                            ", so they are read where they were written"
                                      : "; its files are read from " + S->LogDir));
}

// Once per log extracted before bases were kept, when a change would go in: its replay cannot
// tell the user's edits from the game's own changes.
void SayNoBase(TRunContext& Run) {
  TReplaySession* S = Run.Replay.get();
  if (!S || !S->SayNoBase) return;
  S->SayNoBase = false;
  Run.AddResult(ExtractFileName(S->LogPath) +
                " was extracted before extractions recorded what they took: changes the game "
                "made since extraction cannot be told from edits.");
}

// Weighs a changed record against what the extraction took: a picture not edited since does
// not undo the game's own change of its record, and an edit of a record the game changed too is
// a conflict. GameChanged receives the pictures whose record the game changed.
void WeighRecordAgainstBase(TRunContext& Run, const TBlockBase* Base, const std::string& PackKey,
                            const std::string& PackPath, TPlannedRecord& R,
                            std::vector<std::string>& GameChanged) {
  TReplaySession* Session = Run.Replay.get();
  if (!Session || !Base || R.Verdict != vdChanged || R.Image >= Base->Records.size()) return;
  // A record an earlier block of this replay changed is weighed against that block's edit.
  if (Session->Ledger.Knows(PackKey, R.Offset)) return;
  switch (DecideThreeWay(Base->Records[R.Image], ContentHash(R.New.data(), R.New.size()),
                         ContentHash(R.Old.data(), R.Old.size()), WrittenAt(*Session, R.Image))) {
    case twEdit:
      break;
    case twNoEdit:
      R.Verdict = vdUnchanged;
      break;
    case twGameChanged:
      R.Verdict = vdUnchanged;
      GameChanged.push_back(R.Name);
      break;
    case twConflict:
      R.Verdict = vdConflict;
      R.Lines.push_back(R.Name + ": the game changed image record " + std::to_string(R.Image) +
                        " of " + PackPath +
                        " since extraction, and the picture was edited too; left as the game "
                        "has it" +
                        CarryHint);
      ++R.Refusals;
      ++Session->Conflicts;
      break;
  }
}

// The lines of a base by their reference text, built when first asked: the only line extracted
// facing a given reference text, or null when none or several were.
class TByReference {
 public:
  explicit TByReference(const TBlockBase& Base) : Base(Base) {}
  const TBaseLine* Unique(std::uint64_t Reference) {
    if (Sorted.empty() && !Base.Lines.empty()) {
      Sorted.reserve(Base.Lines.size());
      for (std::size_t I = 0; I < Base.Lines.size(); ++I)
        Sorted.emplace_back(Base.Lines[I].Reference, I);
      std::sort(Sorted.begin(), Sorted.end());
    }
    const auto Range =
        std::equal_range(Sorted.begin(), Sorted.end(), std::make_pair(Reference, std::size_t(0)),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
    return Range.second - Range.first == 1 ? &Base.Lines[Range.first->second] : nullptr;
  }

 private:
  const TBlockBase& Base;
  std::vector<std::pair<std::uint64_t, std::size_t>> Sorted;
};

// Weighs the changed lines of a text plan against what the extraction took, as records are.
void WeighLinesAgainstBase(TRunContext& Run, TBlockPlan& Plan) {
  TReplaySession* Session = Run.Replay.get();
  const TBlockBase* Base = BlockBase(Run, TBlockBase::bbTexts);
  if (!Session || !Base) return;
  const std::string Key = ResolvedPath(Plan.Target);
  std::vector<std::string> GameChanged;
  TByReference ByReference(*Base);
  for (TPlannedLine& L : Plan.Lines) {
    if (L.Verdict != vdChanged || Session->Ledger.Knows(Key, L.Index)) continue;
    // The line as extracted: the one at the same place when it faced the same reference
    // text; else, when the game moved the text (a PO entry goes to its text wherever it is
    // now), the only line extracted with that reference text. Otherwise nothing is known of
    // it, and the edit goes in as it would without a base.
    const TBaseLine* Was = Base->LineAt(L.Index);
    if (Was && Was->Reference != L.ReferenceHash) Was = ByReference.Unique(L.ReferenceHash);
    if (!Was) continue;
    const std::string_view New = Plan.Edits.BytesAt(L.Edit);
    switch (DecideThreeWay(Was->Translation, ContentHash(New.data(), New.size()), L.OldHash,
                           WrittenAt(*Session, L.Index))) {
      case twEdit:
        break;
      case twNoEdit:
        L.Verdict = vdUnchanged;
        break;
      case twGameChanged:
        L.Verdict = vdUnchanged;
        GameChanged.push_back(std::to_string(L.Index + 1));
        break;
      case twConflict:
        L.Verdict = vdConflict;
        Run.AddResult(Plan.EditsFrom + ": the game changed line " + std::to_string(L.Index + 1) +
                      " of " + Plan.Target +
                      " since extraction, and its translation was edited too; left as the game "
                      "has it" +
                      CarryHint);
        ++Run.Refusals;
        ++Session->Conflicts;
        break;
    }
  }
  if (!GameChanged.empty())
    Run.AddResult(Plan.Target + ": kept the game's own change of " +
                  Counted(static_cast<long long>(GameChanged.size()), "translation line",
                          "translation lines") +
                  " not edited since extraction (" +
                  (GameChanged.size() == 1 ? "line " : "lines ") + FirstFew(GameChanged) + ").");
}

// Weighs a changed record against the replay's earlier blocks: a record that comes back as it
// was is unchanged, a second different edit is a conflict (refused, with its line).
void WeighRecord(TRunContext& Run, const std::string& PackKey, const std::string& PackPath,
                 TPlannedRecord& R) {
  TReplaySession* Session = Run.Replay.get();
  if (!Session || R.Verdict != vdChanged) return;
  std::string EarlierBy;
  switch (Session->Ledger.Weigh(PackKey, R.Offset, ContentHash(R.Old.data(), R.Old.size()),
                                ContentHash(R.New.data(), R.New.size()), R.Name, &EarlierBy)) {
    case edWrite:
      break;
    case edSame:
      R.Verdict = vdUnchanged;
      break;
    case edConflict:
      R.Verdict = vdConflict;
      R.Lines.push_back(R.Name + " and " + EarlierBy + " are different edits of image record " +
                        std::to_string(R.Image) + " of " + PackPath + "; " + R.Name +
                        " was refused, the record keeps the edit of " + EarlierBy);
      ++R.Refusals;
      ++Session->Conflicts;
      break;
  }
}

void WeighLines(TRunContext& Run, TBlockPlan& Plan) {
  TReplaySession* Session = Run.Replay.get();
  if (!Session) return;
  const std::string Key = ResolvedPath(Plan.Target);
  for (TPlannedLine& L : Plan.Lines) {
    if (L.Verdict != vdChanged) continue;
    const std::string_view New = Plan.Edits.BytesAt(L.Edit);
    std::string EarlierBy;
    switch (Session->Ledger.Weigh(Key, L.Index, L.OldHash, ContentHash(New.data(), New.size()),
                                  Plan.EditsFrom, &EarlierBy)) {
      case edWrite:
        break;
      case edSame:
        L.Verdict = vdUnchanged;
        break;
      case edConflict:
        L.Verdict = vdConflict;
        Run.AddResult(Plan.EditsFrom + " and " + EarlierBy + " are different edits of line " +
                      std::to_string(L.Index + 1) + " of " + Plan.Target +
                      "; the line keeps the edit of " + EarlierBy);
        ++Run.Refusals;
        ++Session->Conflicts;
        break;
    }
  }
}

// What the checks found in a text plan, and what --strict does with it.
struct TFindingsReport {
  std::int64_t Errors = 0, Warnings = 0;
  std::int64_t LeftOut = 0;  // changed lines --strict left out
};

// Counts the findings of a text plan; with --strict, leaves out the changed lines whose
// translation has errors (counted as refused). A check and a replay decide with this alike.
TFindingsReport WeighFindings(TRunContext& Run, TBlockPlan& Plan) {
  TFindingsReport Report;
  std::vector<std::int64_t> Wrong;  // translation lines with errors
  for (const TLineFinding& F : Plan.Findings) {
    if (F.Finding.Severity != svError) {
      ++Report.Warnings;
      continue;
    }
    ++Report.Errors;
    Wrong.push_back(F.Index);
  }
  Run.CheckErrors += Report.Errors;
  if (!Run.Options.Strict || Report.Errors == 0) return Report;
  std::sort(Wrong.begin(), Wrong.end());
  for (TPlannedLine& L : Plan.Lines)
    if (L.Verdict == vdChanged && std::binary_search(Wrong.begin(), Wrong.end(), L.Index)) {
      L.Verdict = vdRefused;
      ++Report.LeftOut;
    }
  Run.Refusals += Report.LeftOut;
  return Report;
}

// Shows the findings as compilers and msgfmt do ("FILE:LINE: error: CHECK: message"), so
// editors and scripts can jump to them, then a count. A check shows
// them all and ends each block with a count, findings or not; a replay repeats the errors
// only, the warnings having been seen in its check.
void ShowFindings(TRunContext& Run, const TBlockPlan& Plan, const TFindingsReport& Report) {
  const bool ErrorsOnly = !Run.Options.DryRun;
  if (ErrorsOnly && Report.Errors == 0) return;
  for (const TLineFinding& F : Plan.Findings)
    if (!ErrorsOnly || F.Finding.Severity == svError)
      Run.AddResult(Plan.EditsPath + ":" + std::to_string(F.FileLine) +
                    (F.Finding.Severity == svError ? ": error: " : ": warning: ") +
                    F.Finding.Check + ": " + F.Finding.Message);
  std::string Summary = Plan.EditsPath + ": the checks found " +
                        Counted(Report.Errors, "error", "errors") + " and " +
                        Counted(Report.Warnings, "warning", "warnings");
  if (Run.Options.Strict && Report.Errors != 0)
    Summary += "; --strict leaves out " +
               Counted(Report.LeftOut, "changed translation", "changed translations") +
               " with errors";
  Run.AddResult(Summary);
}

}  // namespace

int InsertImageList(TRunContext& Run, int Index) {
  // The replay holds the list open without sharing; it must be let go before it can be read.
  Run.ReleaseTarget();
  SayMoved(Run);
  const bool Check = Run.Options.DryRun;
  // A replay holds the pack for the whole block: one replay at a time, and a pack it may not
  // write is refused before anything is read.
  const std::string PackPath = PackPathOfList(Run.TargetPath);
  std::unique_ptr<TFileStream> Pack;
  if (!Check) Pack = std::make_unique<TFileStream>(PackPath, fmOpenReadWriteExclusive);
  const std::string PackKey = ResolvedPath(PackPath);
  // Fingerprinting every changed record is most of what a check of a changed block costs;
  // only a log with another block needs it.
  const bool Weigh = !OnlyBlock(Run, Index);
  const TBlockBase* Base = BlockBase(Run, TBlockBase::bbImages);
  std::vector<std::string> GameChanged;
  TBlockPlan Plan =
      PlanImageList(Run, Run.TargetPath, Run.ReplayList, Index, [&](TPlannedRecord& R) {
        WeighRecordAgainstBase(Run, Base, PackKey, PackPath, R, GameChanged);
        if (Weigh) WeighRecord(Run, PackKey, PackPath, R);
        // A check shows the verdicts; the bytes are not kept.
        if (Check) {
          std::vector<std::uint8_t>().swap(R.Old);
          std::vector<std::uint8_t>().swap(R.New);
        }
      });

  int Changed = 0, Unchanged = 0, Missing = 0, Refused = 0;
  for (const TPlannedRecord& R : Plan.Records) {
    Refused += R.Refusals;
    Run.Refusals += R.Refusals;
    if (R.Verdict == vdChanged) ++Changed;
    if (R.Verdict == vdUnchanged) ++Unchanged;
    if (R.Verdict == vdMissing) ++Missing;
    if (!R.EditedPath.empty())
      Run.ImageReports.push_back({R.Name, Run.TargetPath, R.Image, R.EditedPath, R.Refusals != 0});
  }
  if (TReplaySession* Session = Run.Replay.get()) {
    ++Session->Blocks;
    Session->ImagesChanged += Changed;
    Session->ImagesUnchanged += Unchanged;
    Session->ImagesMissing += Missing;
    Session->ImagesRefused += Refused;
    if (Changed != 0) Session->FilesToWrite.insert(PackKey);
  }

  // No picture of the block where the log says: the folder is not where the log thinks, which
  // is an error, not a replay with nothing to do.
  int Named = 0;
  bool AllMissing = !Plan.Records.empty();
  for (const TPlannedRecord& R : Plan.Records) {
    AllMissing = AllMissing && R.Verdict == vdMissing;
    Named += R.Verdict == vdMissing && !R.Quiet;
  }
  if (AllMissing && Named != 0) ReportBlockFilesMissing(Run, Named, "picture", "pictures");
  if (Changed != 0) SayNoBase(Run);
  const std::string GameChangedLine =
      GameChanged.empty()
          ? std::string()
          : Plan.Target + ": kept the game's own change of " +
                Counted(static_cast<long long>(GameChanged.size()), "picture", "pictures") +
                " not edited since extraction (" + FirstFew(GameChanged) + ").";
  if (Check) {
    Run.AddResult(Run.TargetPath + ": " +
                  (Changed != 0 ? "would write " + Plan.Target : std::string("writes nothing")) +
                  " (" + std::to_string(Changed) + " changed, " + std::to_string(Unchanged) +
                  " unchanged, " + std::to_string(Missing) + " missing, " +
                  std::to_string(Refused) + " refused)");
    ReportWriteRefusal(Run, InPlaceWriteRefusal(Plan.Target));
    if (!GameChangedLine.empty()) Run.AddResult("  " + GameChangedLine);
    for (const TPlannedRecord& R : Plan.Records) {
      for (const std::string& Line : R.Lines) Run.AddResult("  " + Line);
      if (R.Verdict == vdMissing && !R.Quiet) Run.AddResult("  " + R.Name + ": missing");
      if (R.Verdict == vdUnchanged) Run.AddResult("  " + R.Name + ": unchanged");
      if (R.Verdict == vdChanged) {
        const int Rows = R.RowsDiffering;
        Run.AddResult("  " + R.Name + ": changed (" + std::to_string(Rows) +
                      (Rows == 1 ? " row differs)" : " rows differ)"));
      }
    }
  } else {
    for (const TPlannedRecord& R : Plan.Records)
      for (const std::string& Line : R.Lines) Run.AddResult(Line);
    if (!GameChangedLine.empty()) Run.AddResult(GameChangedLine);
    ApplyImagePlan(Run, *Pack, Plan);
    for (const TPlannedRecord& R : Plan.Records)
      if (R.Verdict == vdChanged) {
        Run.NoteFileWritten(static_cast<std::int64_t>(R.New.size()));
        NoteWritten(Run, R.Image, ContentHash(R.New.data(), R.New.size()));
      }
  }
  return static_cast<int>(
      std::min<long long>(static_cast<long long>(Index) + Plan.Records.size(), INT_MAX));
}

int InsertItemComparator(TRunContext& Run, int Index) {
  // The item comparator cannot be read by name while the replay holds it open.
  Run.ReleaseTarget();
  SayMoved(Run);
  if (Index < 0 || Index >= Run.ReplayList.Count()) {
    ReadComparator(Run, Run.TargetPath);  // its own errors first, as it is read first
    ReportMissingLine(Run, Index, "The result log", "the pair file of " + Run.TargetPath);
  }
  const std::string& Entry = Run.ReplayList[static_cast<std::size_t>(Index)];
  TBlockPlan Plan = PlanItemComparator(Run, Run.TargetPath, Entry);
  const TFindingsReport Findings = WeighFindings(Run, Plan);
  WeighLinesAgainstBase(Run, Plan);
  WeighLines(Run, Plan);
  std::int64_t Changed = 0;
  for (const TPlannedLine& L : Plan.Lines) Changed += L.Verdict == vdChanged;
  if (Changed != 0) SayNoBase(Run);
  if (TReplaySession* Session = Run.Replay.get()) {
    ++Session->Blocks;
    Session->LinesChanged += static_cast<int>(Changed);
    if (Changed != 0) Session->FilesToWrite.insert(ResolvedPath(Plan.Target));
  }

  if (!Run.Options.DryRun) {
    ShowFindings(Run, Plan, Findings);
    // Unedited pairs leave the translation file as it is, byte for byte.
    if (Changed != 0) {
      Run.NoteFileWritten(ApplyTextPlan(Run, Plan));
      for (const TPlannedLine& L : Plan.Lines)
        if (L.Verdict == vdChanged) {
          const std::string_view New = Plan.Edits.BytesAt(L.Edit);
          NoteWritten(Run, L.Index, ContentHash(New.data(), New.size()));
        }
    }
    return Index + 1;
  }
  Run.AddResult(Run.TargetPath + ": " +
                (Changed != 0 ? "would write " + Plan.Target : std::string("writes nothing")) +
                " (" + std::to_string(Changed) + " translation " +
                (Changed == 1 ? "line" : "lines") + " would change)");
  if (Changed != 0) ReportWriteRefusal(Run, ReplaceRefusal(Plan.Target));
  // Shown in UTF-8 like the PO file, when the game keeps its texts in another encoding.
  std::unique_ptr<TTextConverter> Shown;
  if (!Plan.Edits.GameEncoding.empty())
    Shown = std::make_unique<TTextConverter>(Plan.Edits.GameEncoding, Utf8Name);
  auto Show = [&](std::string_view Bytes) {
    std::string Text;
    std::size_t Bad = 0;
    return Shown && Shown->Convert(std::string(Bytes), Text, Bad) ? Text : std::string(Bytes);
  };
  // The old texts of the first lines are kept with the plan.
  std::size_t Reported = 0;
  for (std::size_t I = 0; I < std::min(Plan.Lines.size(), KeptOldLines); ++I) {
    const TPlannedLine& L = Plan.Lines[I];
    if (L.Verdict != vdChanged) continue;
    if (Reported++ == ReportedChanges) break;
    Run.AddResult("  line " + std::to_string(L.Index + 1) + ": " + Quoted(Show(L.Old)) + " -> " +
                  Quoted(Show(Plan.Edits.BytesAt(L.Edit))));
  }
  ShowFindings(Run, Plan, Findings);
  return Index + 1;
}
