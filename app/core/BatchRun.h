#pragma once
// The batch run behind Process: asks for the output directory, hands every source of the list
// to its handler, builds the result log and saves it as "result.log" in the output directory.
// Also Stop and Save results, which belong to a run.

#include <functional>
#include <string>

#include "app/core/ExtractionBase.h"
#include "app/core/RunContext.h"
#include "app/core/SourceList.h"

class TBatchRun {
 public:
  using TProcessSource = std::function<void(TSourceFormat, const std::string&)>;

  explicit TBatchRun(TRunContext& Run);

  // The operation the run hands each source to; bound to DispatchSource at creation.
  TProcessSource ProcessSource;

  // The run over List. Errors from a handler or from saving "result.log" leave it at once
  // (the caller shows them); the labels and bars then keep their last values. When a source
  // of an extraction fails, "result.log" is first written with the blocks of the sources done
  // before it, and a results line says so. An output directory or source path with a line
  // break is refused (EFormatError) before anything of it is written.
  void Execute(TSourceList& List);
  // Undo: puts back the game files that the last replay of every log in List changed (a list
  // of result logs, or the logs a project list named), in list order, each as UndoLog does;
  // ends like a run, with its results line and box. Throws what UndoLog throws.
  void Undo(TSourceList& List);
  // Runs one source's handler, enabling Stop while it runs.
  void DispatchSource(TSourceFormat Format, const std::string& Path);
  // Stop: disables the button and asks the run to end after the source in progress.
  void Stop();
  // Writes the results pane's lines as plain text (CR LF after each). Throws EFCreateError.
  void SaveResults(const std::string& Path);

  bool Running() const { return IsRunning; }
  TRunContext& Context() { return Run; }

 private:
  void SaveCompletedBlocks(int BlockStart, int Done, const TStringList& Origins,
                           TExtractionBase Base);
  // Says in the results where the result log replaced by this extraction was kept, if it was.
  void NoteKeptLog(const std::string& Kept);
  TRunContext& Run;
  bool IsRunning = false;
};
