#pragma once
// The state that the batch run, the replay and the format handlers share for one window:
// the output directory, the result log being built, the log being replayed and the source
// the replay found for the current block.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/RunView.h"
#include "include/SharedConstants.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

// How an extraction writes its files and how a replay treats the files it would write. The
// defaults give the classic output: grey bitmaps, "complete.txt", a replay that writes.
enum TImageFormat : std::uint8_t {
  ifBmp,  // Windows bitmaps, 4 or 8 bits per pixel
  ifPng,  // indexed PNG files, bit depth 4 or 8
};
enum TTextFormat : std::uint8_t {
  tfPairText,  // "complete.txt": two lines per text, trailing blanks shown as "$"
  tfPo,        // gettext PO file, UTF-8
};
struct TRunOptions {
  TImageFormat ImageFormat = ifBmp;
  // Palettes applied at extraction: "16:N,256:M" (either half alone); empty gives grey tables.
  std::string Palette;
  // A palette map file; empty: the list's "<list>.palettes" beside it, when there is one.
  std::string PaletteMap;
  TTextFormat TextFormat = tfPairText;
  // The game's text encoding, any name iconv knows; empty: the texts must be UTF-8 (PO only).
  std::string Encoding;
  // A replay that reads and checks everything and writes nothing, reporting what it would do.
  bool DryRun = false;
};

struct TReplaySession;

class TRunContext {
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
  // Set by Stop; the run and the replay end after the step in progress.
  bool StopRequested = false;
  // Set by a replay that Stop ended before its log's last line: where it stopped.
  std::string CutShort;
  // Logs of this run that held no block at all (nothing could be replayed from them).
  int LogsWithoutBlock = 0;
  // Output names already given out in this run (base name -> how many sources used it), so
  // two sources never write over each other's files.
  std::map<std::string, int> NamesInRun;
  // The replay of the log in progress: its journal and what it has changed (formats/GameFiles.h).
  std::shared_ptr<TReplaySession> Replay;
  // What the replays of this run really changed (their checks: what they would change).
  std::int64_t ImagesChanged = 0;
  std::int64_t LinesChanged = 0;
  // Every picture file a replay or its check looked at, so that a window can show it beside
  // the pack's own picture: File is the name the results lines begin with.
  struct TImageReport {
    std::string File;
    std::string ListPath;
    std::uint32_t Image = 0;
    std::string EditedPath;
  };
  std::vector<TImageReport> ImageReports;
  // The source in progress as the status line names it, and its place in the run.
  std::string CurrentSource;
  // Images, lines and blocks a replay or its dry run refused or left unchanged for a reason
  // other than "not edited", conflicts included (the command line then exits with status 1).
  std::int64_t Refusals = 0;

  // Adds a line to the results pane.
  void AddResult(const std::string& Line);
  // Moves `Progress` to Value when it shows another value, then lets messages through.
  void ReportProgress(int Value);
  // Counts a file a handler has written and shows the count in `Extracted`.
  void NoteFileWritten(std::int64_t Bytes);
  // Closes `TargetStream` if it is open.
  void ReleaseTarget() { TargetStream.reset(); }
  // Empties the per-run state at the start of a run.
  void BeginRun();
};
