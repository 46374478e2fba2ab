/*
 * Console side of a run: errors go to stderr prefixed with the program's name, result lines to
 * stdout, and progress to a single line on stderr that is rewritten in place. The setters store a
 * value, then Redraw; ClearLine erases the progress line before any other output, so other text
 * never lands on it. ProcessMessages turns a received stop signal into the run context's
 * StopRequested.
 */
#include "cli/ConsoleView.h"

#include <cstdio>

#include "app/core/RunContext.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/StopSignals.h"

void ReportError(const std::string& File, const std::string& Problem) {
  // True when Problem already begins with File, followed by its end, ':' or ','; File "a.pak" with
  // Problem "a.pak: bad header" prints without a second "a.pak: ".
  const bool Named =
      !File.empty() && Problem.compare(0, File.size(), File) == 0 &&
      (Problem.size() == File.size() || Problem[File.size()] == ':' || Problem[File.size()] == ',');
  if (File.empty() || Named)
    std::fprintf(stderr, "brindlecast-cli: %s\n", Problem.c_str());
  else
    std::fprintf(stderr, "brindlecast-cli: %s: %s\n", File.c_str(), Problem.c_str());
  std::fflush(stderr);
}

std::string FormatProgressLine(int Index, int Count, const std::string& Source,
                               const std::string& Message, int Progress,
                               const std::string& Extracted) {
  // Share of the whole run, with Index counted from 1: Index 3 of Count 4 at Progress 50 gives
  // (200 + 50) / 4 = 62, clamped to 0..100 below.
  const int Share = Count > 0 ? static_cast<int>(((Index - 1) * 100LL + Progress) / Count) : 0;
  char Head[32];
  std::snprintf(Head, sizeof Head, "[%3d%%] %d/%d ",
                Share < 0     ? 0
                : Share > 100 ? 100
                              : Share,
                Index, Count);
  std::string Line(Head);
  Line += Source;
  Line += ':';
  if (!Message.empty()) Line.append(1, ' ').append(Message);
  Line.append(1, ' ').append(std::to_string(Progress)).append(1, '%');
  if (!Extracted.empty()) Line.append(1, ' ').append(Extracted);
  return Line;
}

TConsoleView::TConsoleView(std::string OutputDir, TVerbosity Verbosity)
    : OutputDir(std::move(OutputDir)), Verbosity(Verbosity) {
  // The progress line is drawn only when stderr is a terminal and the run is not quiet; the stop
  // handler installed here is restored in the destructor.
  Terminal = Verbosity != vbQuiet && StandardErrorIsTerminal();
  InstallStopSignalHandler();
}

TConsoleView::~TConsoleView() {
  ClearLine();
  RestoreStopSignals();
}

void TConsoleView::BeginSource(int Index, int Count, const std::string& Path, bool Extracting) {
  SourceIndex = Index;
  SourceCount = Count;
  SourceName = ExtractFileName(Path);
  ShowExtracted = Extracting;
  Message.clear();
  if (Verbosity == vbVerbose) {
    ClearLine();
    std::fprintf(stderr, "[%d/%d] %s\n", Index, Count, Path.c_str());
  }
  // Progress restarts at 0 for each source before the first redraw.
  ProgressValue = 0;
  Redraw();
}

void TConsoleView::SetCurrentMessage(const std::string& Text) {
  Message = Text;
  Redraw();
}
void TConsoleView::SetExtracted(const std::string& Text) {
  ExtractedText = Text;
  Redraw();
}
void TConsoleView::SetProgress(int Position) {
  ProgressValue = Position;
  Redraw();
}
// The second argument is ignored, and Redraw does not show TotalValue.
void TConsoleView::SetTotal(int Position, int) {
  TotalValue = Position;
  Redraw();
}

void TConsoleView::AddResult(const std::string& Line) {
  if (Verbosity == vbQuiet) return;
  ClearLine();
  std::fwrite(Line.data(), 1, Line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void TConsoleView::ProcessMessages() {
  // Only the first signal seen while a Context is set acts; once StopRequested is true, later
  // signals print nothing.
  if (StopSignalReceived() && Context && !Context->StopRequested) {
    Context->StopRequested = true;
    ClearLine();
    std::fputs("Stopping after the step in progress...\n", stderr);
  }
}

bool TConsoleView::ChooseOutputDir(std::string& Dir) {
  // DirMade notes whether the directory was absent before ForceDirectories made it.
  DirMade = !DirectoryExists(OutputDir);
  if (!ForceDirectories(OutputDir)) {
    DirFailed = true;
    ClearLine();
    ReportError(OutputDir, "cannot create the output directory");
    return false;
  }
  Dir = OutputDir;
  return true;
}

void TConsoleView::ShowMessage(const std::string& Text, const std::string&) {
  ClearLine();
  // Outside a terminal, messages show only in verbose mode.
  if (Terminal || Verbosity == vbVerbose) std::fprintf(stderr, "%s\n", Text.c_str());
}

bool TConsoleView::AskYesNo(const std::string& Question) {
  ClearLine();
  // The one question a run asks is whether to carry an earlier extraction's edits over.
  if (Verbosity != vbQuiet)
    std::fprintf(stderr, "%s\n(Not carried: extract with --carry-from DIR to carry them.)\n",
                 Question.substr(0, Question.find('\n')).c_str());
  // Always declines; only the question's first line is printed, with how to carry the edits
  // instead.
  return false;
}

void TConsoleView::Redraw() {
  // SourceIndex stays 0 until the first BeginSource, so nothing is drawn before a source starts.
  if (!Terminal || SourceIndex == 0) return;
  const std::string Line =
      FormatProgressLine(SourceIndex, SourceCount, SourceName, Message, ProgressValue,
                         ShowExtracted && ExtractedText != "Extracted: 0" ? ExtractedText : "");
  // "\r" returns to the start of the line and "\033[K" erases to its end, so the new text replaces
  // the old.
  std::fprintf(stderr, "\r\033[K%s", Line.c_str());
  std::fflush(stderr);
  LineShown = true;
}

void TConsoleView::ClearLine() {
  if (!LineShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  LineShown = false;
}
