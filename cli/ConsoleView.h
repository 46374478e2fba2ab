#pragma once
// The command-line tool's face for a run: results lines on standard output, a progress line on
// standard error when it is a terminal, and Ctrl-C, SIGTERM and SIGHUP as the Stop button (a
// second one ends the program at once, after removing the temporary files being written).

#include <string>

#include "app/core/RunView.h"

class TRunContext;

// How much the command-line tool says besides its errors.
enum TVerbosity {
  vbQuiet,    // errors only: no results lines, no progress line
  vbNormal,   // results lines on standard output, a progress line on a terminal
  vbVerbose,  // also each source as it begins and the run's notices, on standard error
};

// Writes "brindlecast-cli: FILE: PROBLEM" on standard error, or "brindlecast-cli: PROBLEM" when
// File is empty. A problem that already begins with its file ("menu.pak: Stream read error")
// does not get it twice.
void ReportError(const std::string& File, const std::string& Problem);

// The progress line: "[ 42%] 3/8 b03.irl: 37%", the run's share done first, then the source,
// the status text when there is one, the source's own progress and the extracted count.
std::string FormatProgressLine(int Index, int Count, const std::string& Source,
                               const std::string& Message, int Progress,
                               const std::string& Extracted);

class TConsoleView : public TRunView {
 public:
  // OutputDir is what the directory chooser answers.
  explicit TConsoleView(std::string OutputDir, TVerbosity Verbosity = vbNormal);
  ~TConsoleView() override;

  void Attach(TRunContext& Run) { Context = &Run; }
  // Source Index (from 1) of Count begins; Extracting says whether files are extracted.
  void BeginSource(int Index, int Count, const std::string& Path, bool Extracting);
  // True when the output directory could not be created: the run did nothing.
  bool OutputDirFailed() const { return DirFailed; }
  // True when the run made the output directory (it did not exist before).
  bool MadeOutputDir() const { return DirMade; }

  void SetCurrentMessage(const std::string& Text) override;
  void SetExtracted(const std::string& Text) override;
  void SetProgress(int Position) override;
  void SetTotal(int Position, int Maximum) override;
  void ClearResults() override {}
  void AddResult(const std::string& Line) override;
  void ProcessMessages() override;
  void SetStopEnabled(bool) override {}
  void SetSaveResultsEnabled(bool) override {}
  bool ChooseOutputDir(std::string& Dir) override;
  void ShowMessage(const std::string& Text, const std::string& Caption) override;
  // Asks nothing: a script says what it wants with options. The question goes to standard
  // error with the option that answers it yes.
  bool AskYesNo(const std::string& Question) override;

 private:
  void Redraw();
  void ClearLine();
  std::string OutputDir;
  TVerbosity Verbosity;
  TRunContext* Context = nullptr;
  bool Terminal;
  std::string Message, ExtractedText;
  int ProgressValue = 0, TotalValue = 0;
  bool LineShown = false;
  bool DirFailed = false;
  bool DirMade = false;
  int SourceIndex = 0, SourceCount = 0;
  std::string SourceName;
  bool ShowExtracted = false;
};
