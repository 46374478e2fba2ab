#include "app/core/BatchRun.h"

#include "app/core/Provenance.h"
#include "app/core/Replay.h"
#include "formats/FormatHandlers.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/StringList.h"

namespace {
// A result log holds one path a line: a path with a line break in it cannot be written there,
// and a replay of such a log would silently do nothing. Throws EFormatError naming the path.
void RefuseLineBreaks(const std::string& What, const std::string& Path) {
  if (Path.find_first_of("\r\n") == std::string::npos) return;
  std::string Shown;
  for (char C : Path)
    Shown += C == '\n' ? std::string("\\n") : C == '\r' ? std::string("\\r") : std::string(1, C);
  throw EFormatError(What + " \"" + Shown +
                     "\" holds a line break, which a result log cannot record");
}
}  // namespace

TBatchRun::TBatchRun(TRunContext& Run) : Run(Run) {
  ProcessSource = [this](TSourceFormat Format, const std::string& Path) {
    DispatchSource(Format, Path);
  };
}

void TBatchRun::Execute(TSourceList& List) {
  if (List.Entries.empty() || IsRunning) return;
  struct TRunningFlag {
    bool& Flag;
    explicit TRunningFlag(bool& F) : Flag(F) { Flag = true; }
    ~TRunningFlag() { Flag = false; }
  } Guard(IsRunning);
  TRunView& View = *Run.View;

  Run.Results.clear();
  View.ClearResults();
  Run.ResultList.Clear();
  Run.OutputDir = GetCurrentDir();
  Run.BeginRun();

  std::string Chosen = Run.OutputDir;
  if (View.ChooseOutputDir(Chosen)) {
    // Made absolute before it becomes the current directory: the handlers build their paths
    // and log entries from it.
    Run.OutputDir = ExpandFileName(Chosen);
    const bool Extracting =
        List.SourceFormat == sfImageList || List.SourceFormat == sfItemComparator;
    if (Extracting) RefuseLineBreaks("The output directory", Run.OutputDir);
    SetCurrentDir(Run.OutputDir);
    Run.TotalPosition = 0;
    View.SetTotal(0, 100);

    if (Extracting) KeepEditedFiles(Run, Run.OutputDir);
    TStringList Origins;  // what each block is extracted from, for the replay to check

    int Done = 0;
    bool Stopped = false;
    for (int I = 0; I < List.Count(); ++I) {
      const int BlockStart = Run.ResultList.Count();
      try {
        if (Extracting) RefuseLineBreaks("The source", List.Entries[static_cast<std::size_t>(I)]);
        Run.ResultList.Add(std::string(KeyFormat) + " " +
                           std::string(FormatName(List.SourceFormat)));
        Run.ResultList.Add(std::string(KeySource) + " " +
                           List.Entries[static_cast<std::size_t>(I)]);
        ProcessSource(List.SourceFormat, List.Entries[static_cast<std::size_t>(I)]);
        if (Extracting)
          Origins.Add(DescribeOrigin(List.SourceFormat, List.Entries[static_cast<std::size_t>(I)]));
      } catch (...) {
        if (Extracting) SaveCompletedBlocks(BlockStart, Done, Origins);
        throw;
      }
      if (!Run.CutShort.empty()) {
        Stopped = true;
        break;
      }
      ++Done;
      int N = List.Count();
      Run.TotalPosition = N > 0 ? static_cast<int>(static_cast<long long>(I) * 100 / N) : 0;
      View.SetTotal(Run.TotalPosition, 100);
      View.ProcessMessages();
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
    const bool Replaying = List.SourceFormat == sfLog || List.SourceFormat == sfProjectList;
    if (Stopped)
      Run.AddResult("Stopped: " + std::to_string(Done) + " of " + std::to_string(List.Count()) +
                    " sources done" + (Run.CutShort.empty() ? "" : "; replayed " + Run.CutShort) +
                    ".");
    if (Run.BytesExtracted != 0)
      Run.AddResult("Total " + std::to_string(Run.BytesExtracted) +
                    (Replaying ? " bytes written back." : " bytes extracted."));
    if (!Run.Results.empty()) View.SetSaveResultsEnabled(true);

    if (!Run.ResultList.Empty() && !Replaying) {
      const std::string Log = JoinPath(Run.OutputDir, "result.log");
      Run.ResultList.SaveToFile(Log);
      SaveExtractionMetadata(Log, Origins, Run.ResultList);
    }
  }
  View.ShowMessage("Operation complete!", "Process status:");
}

void TBatchRun::SaveCompletedBlocks(int BlockStart, int Done, const TStringList& Origins) {
  // The failed source's block is left out: its entry lines may be cut short, and a replay
  // counts entry lines by the pack's header.
  if (Done == 0) return;
  TStringList Completed;
  Completed.Items().assign(Run.ResultList.Items().begin(),
                           Run.ResultList.Items().begin() + BlockStart);
  const std::string Path = JoinPath(Run.OutputDir, "result.log");
  try {
    Completed.SaveToFile(Path);
    SaveExtractionMetadata(Path, Origins, Completed);
  } catch (const std::exception& Failure) {
    Run.AddResult(std::string(Failure.what()) + ": the " + std::to_string(Done) +
                  " sources done before the error are not logged.");
    return;
  }
  Run.AddResult("An error ended the run; " + Path + " holds the " + std::to_string(Done) +
                (Done == 1 ? " source" : " sources") +
                " done before it, so their files can be put back.");
}

void TBatchRun::DispatchSource(TSourceFormat Format, const std::string& Path) {
  TRunView& View = *Run.View;
  View.FocusResults();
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
}

void TBatchRun::SaveResults(const std::string& Path) {
  TStringList Lines;
  Lines.Items() = Run.Results;
  Lines.SaveToFile(Path);
  Run.View->SetSaveResultsEnabled(false);
}
