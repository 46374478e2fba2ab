#include "app/core/Replay.h"

#include "app/core/Provenance.h"
#include "app/core/InsertHandlers.h"
#include "app/core/ReplaySession.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Journal.h"
#include "platform/WriteProbe.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/Text.h"

namespace {
bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\v' || C == '\f' || C == '\r' || C == '\n';
}

void ShowProcessing(TRunContext& Run, const std::string& Path) {
  // Once Stop is pressed the status line says so until the run ends.
  if (Run.StopRequested) return;
  Run.View->SetCurrentMessage("Processing " + ExtractFileName(Path) + "...");
}

// Finishes an interrupted replay of the log at LogPath by putting its files back; says so.
void RollBackInterrupted(TRunContext& Run, const std::string& LogPath) {
  const std::string Journal = JournalPathFor(LogPath);
  if (ReadJournal(Journal) != jsInterrupted) return;
  if (Run.Options.DryRun) {
    Run.AddResult("An interrupted replay of " + ExtractFileName(LogPath) +
                  " was found; a replay first puts back the files it changed.");
    return;
  }
  std::vector<std::string> Restored = RollBackJournal(Journal);
  std::string Line = "An interrupted replay of " + ExtractFileName(LogPath) +
                     " was found and rolled back first: " +
                     Counted(static_cast<long long>(Restored.size()), "file", "files") +
                     " put back";
  for (std::size_t I = 0; I < Restored.size(); ++I) Line += (I == 0 ? ": " : ", ") + Restored[I];
  Run.AddResult(Line + ".");
}

// The dry run's last line for one log.
void ReportCheck(TRunContext& Run, const std::string& Path, const TReplaySession& S) {
  Run.AddResult("Check of " + ExtractFileName(Path) + ": " + Counted(S.Blocks, "block", "blocks") +
                "; images: " + std::to_string(S.ImagesChanged) + " changed, " +
                std::to_string(S.ImagesUnchanged) + " unchanged, " +
                std::to_string(S.ImagesMissing) + " missing, " + std::to_string(S.ImagesRefused) +
                " refused; " + Counted(S.LinesChanged, "translation line", "translation lines") +
                " would change; " + Counted(S.Conflicts, "conflict", "conflicts") + "; " +
                Counted(static_cast<long long>(S.FilesToWrite.size()), "file", "files") +
                " would be written. Nothing was written.");
}

void WalkLog(TRunContext& Run, const std::string& Path);

// A block whose source, or the files it names, are not what the extraction read: refused with
// a results line naming the file and what changed.
bool BlockMoved(TRunContext& Run, const std::string& Source) {
  TReplaySession* Session = Run.Replay.get();
  if (!Session || Session->SourcesSeen < 1 ||
      Session->SourcesSeen > static_cast<int>(Session->Origins.size()))
    return false;
  const std::string& Recorded =
      Session->Origins[static_cast<std::size_t>(Session->SourcesSeen - 1)];
  if (Recorded.empty()) return false;
  Run.ReleaseTarget();  // the item comparator or list is read by name
  const std::string Change = OriginChange(Recorded, DescribeOrigin(Run.ReplayFormat, Source));
  if (Change.empty()) return false;
  Run.AddResult(Source + ": refused, " + Change + ".");
  ++Run.Refusals;
  return true;
}
}  // namespace

std::string_view FirstWord(std::string_view Line, std::size_t* WordStart) {
  std::size_t Start = 0;
  while (Start < Line.size() && IsBlank(Line[Start])) ++Start;
  std::size_t End = Start;
  while (End < Line.size() && !IsBlank(Line[End])) ++End;
  if (WordStart) *WordStart = Start;
  return Line.substr(Start, End - Start);
}

void ReplayLog(TRunContext& Run, const std::string& Path) {
  TRunView& View = *Run.View;
  Run.ReplayList.Clear();
  Run.ReplayList.LoadFromFile(Path);
  Run.CurrentSource = ExtractFileName(Path);
  ShowProcessing(Run, Path);
  Run.TotalPosition = 0;
  View.SetTotal(0, 100);
  Run.ReplayFormat = sfUnknown;

  RollBackInterrupted(Run, Path);
  auto Session = std::make_shared<TReplaySession>();
  if (!Run.Options.DryRun) Session->Journal = std::make_unique<TJournal>(JournalPathFor(Path));
  Run.Replay = Session;
  Session->Origins = ReadRecordedOrigins(Run, Path);
  // Whatever ends the walk, the changes made so far are on disk and become the replay's undo
  // (unless a failed write already put them back).
  struct TFinish {
    TRunContext& Run;
    ~TFinish() {
      if (Run.Replay && Run.Replay->Journal && !Run.Replay->RolledBack) {
        try {
          Run.Replay->Journal->Complete();
        } catch (const EPlatformError&) {
          // Left unfinished: the next replay or undo rolls it back.
        }
      }
      Run.Replay.reset();
    }
  } Finish{Run};

  WalkLog(Run, Path);
  Run.ImagesChanged += Session->ImagesChanged;
  Run.LinesChanged += Session->LinesChanged;
  if (Run.Options.DryRun) ReportCheck(Run, Path, *Session);
}

namespace {
void WalkLog(TRunContext& Run, const std::string& Path) {
  TRunView& View = *Run.View;
  bool SawBlock = false;
  bool CutShort = false;
  for (int I = 0; I < Run.ReplayList.Count();) {
    ShowProcessing(Run, Path);
    int Lines = Run.ReplayList.Count();
    Run.TotalPosition =
        Lines > 1 ? static_cast<int>(static_cast<long long>(I) * 100 / (Lines - 1)) : 0;
    View.SetTotal(Run.TotalPosition, 100);

    int Next = I + 1;
    const std::string& Line = Run.ReplayList.Get(I);
    std::size_t Start = 0;
    std::string_view Word = FirstWord(Line, &Start);
    if (Word == KeySource && Run.Replay) ++Run.Replay->SourcesSeen;
    if (!Word.empty() && (Word == KeyFormat || Word == KeySource || Word == KeyTarget)) {
      // Drop the keyword and the one character after it; keep the rest exactly.
      std::size_t Cut = std::min(Line.size(), Start + Word.size() + 1);
      std::string Key(Word);
      Run.ReplayList.Put(I, Line.substr(Cut));
      const std::string& Value = Run.ReplayList.Get(I);
      SawBlock = SawBlock || Key != KeyTarget;
      if (Key == KeyFormat) {
        Run.ReplayFormat = CodeFromName(FirstWord(Value));
      } else if (Key == KeySource) {
        std::string Source = Value;
        Run.ReleaseTarget();
        if (FileExists(Source)) {
          // A check opens nothing for writing: it says what the replay's open would refuse.
          if (Run.Options.DryRun) {
            Run.TargetStream = std::make_unique<TFileStream>(Source, fmOpenRead);
            const std::string Refusal = InPlaceWriteRefusal(Source);
            if (!Refusal.empty()) {
              Run.AddResult(Refusal + "; a replay stops there, writing nothing of this block");
              ++Run.Refusals;
            }
          } else {
            Run.TargetStream = std::make_unique<TFileStream>(Source, fmOpenReadWriteExclusive);
          }
          Run.TargetPath = Source;
          ShowProcessing(Run, Source);
          if (BlockMoved(Run, Source)) {
            // Refused: the block's entry lines are walked over as ordinary lines.
          } else if (Run.ReplayFormat == sfImageList)
            Next = InsertImageList(Run, I + 1);
          else if (Run.ReplayFormat == sfItemComparator)
            Next = InsertItemComparator(Run, I + 1);
        }
      }
    }
    Run.ReleaseTarget();
    if (Run.ProgressPosition < 100) {
      ++Run.ProgressPosition;
      View.SetProgress(Run.ProgressPosition);
    }
    View.ProcessMessages();
    I = std::max(Next, I + 1);
    if (Run.StopRequested && I < Run.ReplayList.Count()) {
      Run.CutShort = ExtractFileName(Path) + " up to line " + std::to_string(I) + " of " +
                     std::to_string(Run.ReplayList.Count());
      CutShort = true;
      break;
    }
  }
  // A file of other lines (a project list of image resource lists, any text) replays nothing:
  // say so rather than let the run end as if it had done something.
  if (!SawBlock && !CutShort) {
    Run.AddResult(Path + " holds no block: no \"" + std::string(KeyFormat) + "\" or \"" +
                  std::string(KeySource) + "\" line, nothing replayed");
    ++Run.LogsWithoutBlock;
  }
}
}  // namespace

bool UndoLog(TRunContext& Run, const std::string& LogPath, bool* NothingToUndo) {
  const std::string Journal = JournalPathFor(LogPath);
  const std::string Log = ExtractFileName(LogPath);
  const TJournalState State = ReadJournal(Journal);
  if (NothingToUndo) *NothingToUndo = State == jsNone;
  switch (State) {
    case jsNone:
      Run.AddResult("Nothing to undo for " + Log + ".");
      return true;
    case jsInterrupted:
      RollBackInterrupted(Run, LogPath);
      return true;
    case jsComplete:
      break;
  }
  const std::string Changed = FirstFileChangedSince(Journal);
  if (!Changed.empty()) {
    Run.AddResult(Changed + " was changed since the last replay of " + Log +
                  "; nothing was undone.");
    ++Run.Refusals;
    return false;
  }
  // From here the undo is a rollback: interrupted, the next run finishes it.
  ReopenJournal(Journal);
  std::vector<std::string> Restored = RollBackJournal(Journal);
  std::string Line = "Undid the last replay of " + Log + ": " +
                     Counted(static_cast<long long>(Restored.size()), "file", "files") +
                     " put back";
  for (std::size_t I = 0; I < Restored.size(); ++I) Line += (I == 0 ? ": " : ", ") + Restored[I];
  Run.AddResult(Line + ".");
  return true;
}
