#pragma once
// The state of one window's runs, which the batch run and the replay share: the output
// directory, the result log being built, the log being replayed, the source the replay found
// for the current block, and the run's counters. Format handlers see only its narrow part
// (formats/HandlerContext.h).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/RunView.h"
#include "formats/CarryPlan.h"
#include "formats/HandlerContext.h"
#include "include/SharedConstants.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

struct TReplaySession;

class TRunContext : public TResultsSink {
 public:
  explicit TRunContext(TRunView& View) : View(&View) {}

  TRunView* View;
  // Chosen by the window's controls or the command line; kept from run to run.
  TRunOptions Options;

  // The output directory of the current or last run.
  std::string OutputDir;
  // The result log being built by an extraction run.
  TStringList ResultList;
  // The log being replayed.
  TStringList ReplayList;
  // The source the replay found for the current block, and a stream held open on it.
  std::string TargetPath;
  std::unique_ptr<TFileStream> TargetStream;
  // The replay's format in force.
  TSourceFormat ReplayFormat = sfUnknown;

  // The results pane's lines since the run emptied it.
  std::vector<std::string> Results;
  // Bar positions as last shown.
  int ProgressPosition = 0;
  int TotalPosition = 0;

  // Counters of one run: files and bytes the handlers wrote.
  std::int64_t FilesExtracted = 0;
  std::int64_t BytesExtracted = 0;
  // Set by Stop; the run and the replay end after the step in progress (an extraction, after
  // the file it is writing).
  bool StopRequested = false;
  // Set by a replay that Stop ended before its log's last line, or by an extraction that Stop
  // ended before its last file: where it stopped.
  std::string CutShort;
  // Logs of this run that held no block at all (nothing could be replayed from them).
  int LogsWithoutBlock = 0;
  // Output names already given out in this run (base name -> how many sources used it), so
  // two sources never write over each other's files.
  std::map<std::string, int> NamesInRun;
  // What an extraction carries over from an earlier one (app/core/Carry.h); null: nothing.
  TCarryPlan* Carry = nullptr;
  // The replay of the log in progress: its journal and what it has changed
  // (app/core/ReplaySession.h).
  std::shared_ptr<TReplaySession> Replay;
  // What the replays of this run really changed (their checks: what they would change).
  std::int64_t ImagesChanged = 0;
  std::int64_t LinesChanged = 0;
  // Every picture file a replay or its check looked at, so that a window can show it beside
  // the pack's own picture: File is the name the results lines begin with, EditedPath the file
  // really read (the .png beside a logged .bmp, say); Refused when it was left out.
  struct TImageReport {
    std::string File;
    std::string ListPath;
    std::uint32_t Image = 0;
    std::string EditedPath;
    bool Refused = false;
  };
  std::vector<TImageReport> ImageReports;
  // The source in progress as the status line names it, and its place in the run.
  std::string CurrentSource;
  // Images, lines and blocks a replay or its dry run refused or left unchanged for a reason
  // other than "not edited", conflicts included (the command line then exits with status 1).
  std::int64_t Refusals = 0;
  // Errors the checks of the translations found (formats/TextChecks.h), in a check or a
  // replay; the command line then exits with status 1.
  std::int64_t CheckErrors = 0;

  // Adds a line to the results pane.
  void AddResult(const std::string& Line) override;
  // Moves `Progress` to Value when it shows another value, then lets messages through.
  void ReportProgress(int Value) override;
  // Counts a file a handler has written and shows the count in `Extracted`.
  void NoteFileWritten(std::int64_t Bytes) override;
  // Appends an entry line to `ResultList`.
  void AddLogLine(const std::string& Line) override { ResultList.Add(Line); }
  void CountRefusals(std::int64_t Count) override { Refusals += Count; }
  void ProcessMessages() override { View->ProcessMessages(); }
  void NoteCutShort(const std::string& Where) override { CutShort = Where; }
  // The part of the run a format handler may use.
  THandlerContext Handlers() {
    return {Options, OutputDir, *this, NamesInRun, StopRequested, Carry};
  }
  operator THandlerContext() { return Handlers(); }
  // Closes `TargetStream` if it is open.
  void ReleaseTarget() { TargetStream.reset(); }
  // Empties the per-run state at the start of a run.
  void BeginRun();
};
