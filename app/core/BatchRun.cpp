/*
 * Runs a source list from start to end. Execute clears the results, asks for an output directory,
 * makes it current and hands each source to ProcessSource, which DispatchSource sends on to an
 * extraction or replay handler by format. For extractions it records each finished block's origin
 * and base next to the result list. It may prepare a carry from an earlier extraction first, and
 * after the loop it saves result.log with its metadata; a handler error instead saves only the
 * completed blocks and rethrows. Undo passes each log to UndoLog and counts the outcomes.
 * IsRunning, held by a scoped flag, keeps Execute and Undo from overlapping, and Stop only sets
 * Run.StopRequested, which the loop checks between sources.
 */
#include "app/core/BatchRun.h"

#include "app/core/Carry.h"
#include "app/core/ExtractionBase.h"
#include "app/core/Provenance.h"
#include "app/core/Replay.h"
#include "formats/FormatHandlers.h"
#include "formats/OutputSpace.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {
// A result log holds one path a line: a path with a line break in it cannot be written there,
// and a replay of such a log would silently do nothing. Throws EFormatError naming the path.
void RefuseLineBreaks(const std::string& What, const std::string& Path) {
  if (Path.find_first_of("\r\n") == std::string::npos) return;
  // Each CR or LF becomes a two-character backslash escape so the error message itself stays on
  // one line: a path "a", LF, "b" is shown as a\nb.
  std::string Shown;
  for (char C : Path)
    Shown += C == '\n' ? std::string("\\n") : C == '\r' ? std::string("\\r") : std::string(1, C);
  throw EFormatError(What + " \"" + Shown +
                     "\" holds a line break, which a result log cannot record");
}

// The results pane's last line: what the run did, and plainly what it left out. Stopped is
// the stop's own sentence, or empty when the run went to its end.
std::string EndingLine(const TRunContext& Run, bool Replaying, const std::string& Stopped,
                       const std::string& Log) {
  // The stop sentence comes first, followed by a space so the summary sentence can follow it
  // directly.
  std::string Line = Stopped.empty() ? std::string() : Stopped + " ";
  std::string Done;
  if (!Replaying) {
    // An extraction of three files reads, once capitalised below, "Wrote 3 files to OUT; the
    // result log is OUT/result.log."
    Done = Run.FilesExtracted == 0
               ? std::string("nothing was extracted")
               : "wrote " + Counted(Run.FilesExtracted, "file", "files") + " to " + Run.OutputDir;
    Done += Log.empty() ? "." : "; the result log is " + Log + ".";
  } else {
    std::string What;
    if (Run.ImagesChanged != 0) What = Counted(Run.ImagesChanged, "image", "images");
    // When both counts are non-zero they are joined with "and", e.g. "2 images and 5 translation
    // lines".
    if (Run.LinesChanged != 0)
      What += (What.empty() ? "" : " and ") +
              Counted(Run.LinesChanged, "translation line", "translation lines");
    if (Run.Options.DryRun)
      Done = "check done, nothing was written: " +
             (What.empty() ? std::string("no image or translation line would change.")
                           : What + " would change.");
    else
      Done = What.empty() ? std::string(
                                "nothing was put back: no image or translation line "
                                "was changed.")
                          : "put back " + What + " that changed.";
  }
  // Every Done text built above starts with a lowercase ASCII letter and is never empty, so this
  // arithmetic turns it into the matching capital.
  Done[0] = static_cast<char>(Done[0] - 'a' + 'A');
  Line += Done;
  // A dry run has refused nothing yet, so its wording says the items would be refused.
  if (Run.Refusals != 0)
    Line += " Left out: " +
            Counted(Run.Refusals, "picture, line or block", "pictures, lines or blocks") +
            (Run.Options.DryRun ? " would be refused" : " refused or left unchanged") +
            " (see above).";
  if (Run.LogsWithoutBlock != 0)
    Line += ' ' + Counted(Run.LogsWithoutBlock, "source holds", "sources hold") +
            " no block and replayed nothing.";
  if (Run.CheckErrors != 0)
    Line += " The checks found " + Counted(Run.CheckErrors, "error", "errors") +
            " in translations (see above).";
  return Line;
}

// Set while a run or an undo goes on, cleared however it ends.
struct TRunningFlag {
  bool& Flag;
  explicit TRunningFlag(bool& F) : Flag(F) { Flag = true; }
  // Clearing in the destructor lets the next run start even when Execute or Undo leaves by an
  // exception.
  ~TRunningFlag() { Flag = false; }
};
}  // namespace

TBatchRun::TBatchRun(TRunContext& Run) : Run(Run) {
  // ProcessSource is a public std::function, so whatever replaces it receives every source in
  // place of DispatchSource.
  ProcessSource = [this](TSourceFormat Format, const std::string& Path) {
    DispatchSource(Format, Path);
  };
}

void TBatchRun::Execute(TSourceList& List) {
  // An empty list, or a call while a run is in progress, returns before the results are touched.
  if (List.Entries.empty() || IsRunning) return;
  const TRunningFlag Guard(IsRunning);
  TRunView& View = *Run.View;

  Run.Results.clear();
  View.ClearResults();
  Run.ResultList.Clear();
  Run.OutputDir = GetCurrentDir();
  Run.BeginRun();

  std::string Chosen = Run.OutputDir;
  bool LeftOut = false;
  // When the choice is cancelled, nothing runs and the ending box is shown with LeftOut still
  // false.
  if (View.ChooseOutputDir(Chosen)) {
    // Made absolute before it becomes the current directory: the handlers build their paths
    // and log entries from it.
    Run.OutputDir = ExpandFileName(Chosen);
    const bool Extracting =
        List.SourceFormat == sfImageList || List.SourceFormat == sfItemComparator;
    // Only extractions write paths into a result log, so replay formats skip this check.
    if (Extracting) RefuseLineBreaks("The output directory", Run.OutputDir);
    SetCurrentDir(Run.OutputDir);
    Run.TotalPosition = 0;
    View.SetTotal(0, 100);

    // Before anything of the earlier extraction is replaced: what to carry over from it.
    std::unique_ptr<TCarry> Carry;
    // TForget clears Run.Carry on every exit from this block, throws included, because Run.Carry
    // points into the TCarry owned by the local Carry. Declared after Carry, it is destroyed
    // first, so the pointer never outlives its target.
    struct TForget {
      TRunContext& Run;
      ~TForget() { Run.Carry = nullptr; }
    } Forget{Run};
    if (Extracting) {
      std::string From = Run.Options.CarryFrom;
      // A carry source set in the options wins; otherwise the user is asked, and only when the
      // directory holds an earlier extraction of these very sources.
      if (From.empty() && HoldsEarlierExtraction(Run.OutputDir, List.Entries) &&
          View.AskYesNo(Run.OutputDir +
                        " holds an earlier extraction of these sources. Carry "
                        "its edits over into this extraction?\n\nEdited pictures and "
                        "translations are brought over to the game as it is now; what needs a "
                        "look is listed in " +
                        std::string(CarryReviewName) +
                        ". Otherwise its edited files are kept as *.edited-N.* copies."))
        From = Run.OutputDir;
      if (!From.empty()) {
        Carry = PrepareCarry(Run, From, List.SourceFormat, List.Entries);
        Run.Carry = &Carry->Plan;
      }
    }
    if (Extracting) KeepEditedFiles(Run, Run.OutputDir);
    // The hidden directory is the run's own: never a link into somewhere else.
    if (Extracting) ClaimOutputPath(MetadataDirOf(Run.OutputDir));
    TStringList Origins;   // what each block is extracted from, for the replay to check
    TExtractionBase Base;  // what each block took, for the replay to tell edits from updates
    Base.WrittenIn = Run.OutputDir;

    int Done = 0;
    bool Stopped = false;
    for (int I = 0; I < List.Count(); ++I) {
      // BlockStart is the result list's length before this source's block. It is used to cut that
      // block off after a stop or an error.
      const int BlockStart = Run.ResultList.Count();
      try {
        if (Extracting) RefuseLineBreaks("The source", List.Entries[static_cast<std::size_t>(I)]);
        // A result log in a list of extractions would be read as a list of pack paths and
        // fail on its "#Format:" line: say what it is instead.
        if (Extracting && KindOfFile(List.Entries[static_cast<std::size_t>(I)]) == sfLog)
          throw EFormatError(
              WrongKind(List.Entries[static_cast<std::size_t>(I)], List.SourceFormat) +
              ": a result log is put back, not extracted");
        // Every block opens with its format line and then its source line; PrepareCarry finds
        // blocks by these same keywords.
        Run.ResultList.Add(std::string(KeyFormat) + " " +
                           std::string(FormatName(List.SourceFormat)));
        Run.ResultList.Add(std::string(KeySource) + " " +
                           List.Entries[static_cast<std::size_t>(I)]);
        Run.CurrentSource = ExtractFileName(List.Entries[static_cast<std::size_t>(I)]);
        if (Extracting && !Run.StopRequested)
          View.SetCurrentMessage("Extracting " + std::to_string(I + 1) + " of " +
                                 std::to_string(List.Count()) + ": " + Run.CurrentSource + "...");
        ProcessSource(List.SourceFormat, List.Entries[static_cast<std::size_t>(I)]);
        // Origins and Base get an entry only for a source that ran to its end, so they stay in
        // step with the blocks kept in the log.
        if (Extracting && Run.CutShort.empty()) {
          Origins.Add(DescribeOrigin(List.SourceFormat, List.Entries[static_cast<std::size_t>(I)]));
          Base.Blocks.push_back(TakeNewBase(Carry.get(), List.SourceFormat,
                                            List.Entries[static_cast<std::size_t>(I)]));
        }
      } catch (...) {
        // Done counts the sources finished before this one, which is what SaveCompletedBlocks
        // keeps; the original error is rethrown afterwards.
        if (Extracting) SaveCompletedBlocks(BlockStart, Done, Origins, Base);
        throw;
      }
      if (!Run.CutShort.empty()) {
        // An extraction that a stop ended inside its source leaves its block out: a replay
        // counts a block's entry lines by the pack's header, so a partial block cannot stand.
        if (Extracting) Run.ResultList.Items().resize(static_cast<std::size_t>(BlockStart));
        Stopped = true;
        break;
      }
      ++Done;
      int N = List.Count();
      Run.TotalPosition = N > 0 ? static_cast<int>(static_cast<long long>(I) * 100 / N) : 0;
      View.SetTotal(Run.TotalPosition, 100);
      View.ProcessMessages();
      // A stop is only honoured between sources, and a stop requested during the last source still
      // counts as a complete run.
      if (Run.StopRequested && Done < List.Count()) {
        Stopped = true;
        break;
      }
    }

    View.SetCurrentMessage("");
    View.SetExtracted("");
    Run.ProgressPosition = Run.TotalPosition = 0;
    View.SetProgress(0);
    View.SetTotal(0, 100);
    const bool Replaying = IsReplayFormat(List.SourceFormat);
    std::string StopNote;
    // For example: "Stopped: 2 of 5 sources done; left out NAME." The clause after the counts
    // appears only when a source was cut short.
    if (Stopped)
      StopNote = "Stopped: " + std::to_string(Done) + " of " + std::to_string(List.Count()) +
                 " sources done" +
                 (Run.CutShort.empty() ? ""
                  : Replaying          ? "; replayed " + Run.CutShort
                                       : "; left out " + Run.CutShort) +
                 ".";
    if (Run.BytesExtracted != 0)
      Run.AddResult("Total " + std::to_string(Run.BytesExtracted) +
                    (Replaying ? " bytes written back." : " bytes extracted."));

    std::string Log;
    // Only extractions save a result log. For a replay, Log stays empty and the ending line names
    // no log.
    if (!Run.ResultList.Empty() && !Replaying) {
      Log = JoinPath(Run.OutputDir, "result.log");
      // KeepPreviousLog runs before the save so that an earlier log naming other sources is kept
      // aside first; NoteKeptLog then reports where.
      NoteKeptLog(KeepPreviousLog(Log, Run.ResultList));
      ClaimOutputPath(Log);
      Run.ResultList.SaveToFile(Log);
      SaveExtractionMetadata(Log, Origins, Run.ResultList,
                             Carry ? &Carry->Plan.FilesWithCarriedWork : nullptr);
      SaveExtractionBase(Log, Base);
      ForgetWrittenPlaces(Log);
      // The carry finishes only after the log and its metadata exist.
      if (Carry) FinishCarry(Run, *Carry);
    }
    Run.AddResult(EndingLine(Run, Replaying, StopNote, Log));
    View.SetSaveResultsEnabled(true);
    // LeftOut marks the ending box whenever anything was stopped, refused, blockless or failed its
    // checks.
    LeftOut = Stopped || Run.Refusals != 0 || Run.LogsWithoutBlock != 0 || Run.CheckErrors != 0;
  }
  View.ShowEnding("Operation complete!", "Process status:", LeftOut);
}

void TBatchRun::Undo(TSourceList& List) {
  if (List.Entries.empty() || IsRunning) return;
  // Formats that are not replays have nothing to undo and return silently.
  if (!IsReplayFormat(List.SourceFormat)) return;
  const TRunningFlag Guard(IsRunning);
  TRunView& View = *Run.View;
  Run.Results.clear();
  View.ClearResults();
  Run.BeginRun();
  int Undone = 0, Nothing = 0;
  for (const std::string& Entry : List.Entries) {
    View.SetCurrentMessage("Undoing the last replay of " + ExtractFileName(Entry) + "...");
    View.ProcessMessages();
    bool NothingToUndo = false;
    // A log that is neither undone nor free of replays adds to neither counter here; it shows only
    // through Run.Refusals. With two logs undone and one empty, the line reads "Undid the last
    // replay of 2 result logs; 1 log has no replay to undo."
    const bool Done = UndoLog(Run, ExpandFileName(Entry), &NothingToUndo);
    if (NothingToUndo)
      ++Nothing;
    else if (Done)
      ++Undone;
  }
  View.SetCurrentMessage("");
  std::string Line =
      Undone == 0 ? std::string("Nothing was undone")
                  : "Undid the last replay of " + Counted(Undone, "result log", "result logs");
  if (Nothing != 0) Line += "; " + Counted(Nothing, "log has", "logs have") + " no replay to undo";
  Line += ".";
  if (Run.Refusals != 0)
    Line += " Left out: " + Counted(Run.Refusals, "log", "logs") +
            " whose files were changed since (see above).";
  Run.AddResult(Line);
  View.SetSaveResultsEnabled(true);
  View.ShowEnding("Operation complete!", "Process status:", Run.Refusals != 0);
}

void TBatchRun::SaveCompletedBlocks(int BlockStart, int Done, const TStringList& Origins,
                                    TExtractionBase Base) {
  // The failed source's block is left out: its entry lines may be cut short, and a replay
  // counts entry lines by the pack's header.
  if (Done == 0) return;
  TStringList Completed;
  // Only the lines before BlockStart are copied, which are the blocks of the sources that
  // finished.
  Completed.Items().assign(Run.ResultList.Items().begin(),
                           Run.ResultList.Items().begin() + BlockStart);
  const std::string Path = JoinPath(Run.OutputDir, "result.log");
  try {
    NoteKeptLog(KeepPreviousLog(Path, Completed));
    ClaimOutputPath(Path);
    Completed.SaveToFile(Path);
    SaveExtractionMetadata(Path, Origins, Completed);
    // Base is trimmed to Done, dropping any base pushed for the failing source.
    Base.Blocks.resize(static_cast<std::size_t>(Done));
    SaveExtractionBase(Path, Base);
    ForgetWrittenPlaces(Path);
  } catch (const std::exception& Failure) {
    Run.AddResult(std::string(Failure.what()) + ": the " + std::to_string(Done) +
                  " sources done before the error are not logged.");
    return;
  }
  Run.AddResult("An error ended the run; " + Path + " holds the " + std::to_string(Done) +
                (Done == 1 ? " source" : " sources") +
                " done before it, so their files can be put back.");
}

void TBatchRun::NoteKeptLog(const std::string& Kept) {
  if (Kept.empty()) return;
  Run.AddResult("The earlier result log named other sources: kept it as " + Kept +
                ", with its files in " + MetadataDirName + "/, so it can still be put back.");
}

void TBatchRun::DispatchSource(TSourceFormat Format, const std::string& Path) {
  TRunView& View = *Run.View;
  View.FocusResults();
  // Save results stays disabled while a handler runs and is enabled again only if there are
  // results to save.
  View.SetSaveResultsEnabled(false);
  View.SetStopEnabled(true);
  switch (Format) {
    case sfImageList:
      ExtractImageList(Run, Path);
      break;
    case sfItemComparator:
      ExtractItemComparator(Run, Path);
      break;
    case sfLog:
    case sfProjectList:
      ReplayLog(Run, Path);
      break;
    default:
      break;
  }
  View.SetStopEnabled(false);
  if (!Run.Results.empty()) View.SetSaveResultsEnabled(true);
}

void TBatchRun::Stop() {
  Run.View->SetStopEnabled(false);
  Run.StopRequested = true;
  if (IsRunning && !Run.CurrentSource.empty())
    Run.View->SetCurrentMessage("Stopping after " + Run.CurrentSource + "...");
}

void TBatchRun::SaveResults(const std::string& Path) {
  TStringList Lines;
  // The results pane's lines are copied as they are.
  Lines.Items() = Run.Results;
  Lines.SaveToFile(Path);
  Run.View->SetSaveResultsEnabled(false);
}
