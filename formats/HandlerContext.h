#pragma once
// What a format handler may use of the run that calls it, and nothing more: the run's options,
// its output directory, and a sink for what the handler reports (results lines, progress,
// files written, entry lines of the result log being built, names given out in the run).
// The run itself (app/core/RunContext.h) keeps everything else.

#include <cstdint>
#include <map>
#include <string>

struct TCarryPlan;

// How an extraction writes its files. The defaults give the classic output: grey bitmaps,
// "complete.txt".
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
  // Read by the run only: a handler plans the same way for a check and for a replay.
  bool DryRun = false;
  // The checks' rules for every item comparator of a replay; empty: "<item comparator>.checks"
  // beside each one, when there is one, else the built-in rules.
  std::string ChecksFile;
  // A replay, or its check, leaves out the translations in which the checks find errors.
  bool Strict = false;
  // An extraction carries the edits of the earlier extraction in this directory over into the
  // files it writes (app/core/Carry.h); empty: none.
  std::string CarryFrom;
};

// Where a handler's reports go.
class TResultsSink {
 public:
  virtual ~TResultsSink() = default;
  // Adds a line to the results pane.
  virtual void AddResult(const std::string& Line) = 0;
  // Moves the per-source bar to Value (0 to 100), letting window messages through.
  virtual void ReportProgress(int Value) = 0;
  // Counts a file an extraction has written, of Bytes bytes.
  virtual void NoteFileWritten(std::int64_t Bytes) = 0;
  // Appends an entry line to the result log being built.
  virtual void AddLogLine(const std::string& Line) = 0;
  // Counts pictures, lines or blocks left out for a reason other than "not edited".
  virtual void CountRefusals(std::int64_t Count) = 0;
  // Lets window messages and stop signals through (a click on Stop, Ctrl-C), so that a stop
  // asked for meanwhile is seen.
  virtual void ProcessMessages() = 0;
  // An extraction that a stop ended before its end says where ("menu.irl, stopped after 12 of
  // its 40 files ..."); the run then leaves its block out of the result log.
  virtual void NoteCutShort(const std::string& Where) = 0;
};

// Output names already given out in one run (a key such as "irl:menu" -> how many sources
// used it), so two sources never write over each other's files.
using TOutputNames = std::map<std::string, int>;

// The narrow view of a run that every handler receives. It holds references only: pass it by
// value.
struct THandlerContext {
  const TRunOptions& Options;
  const std::string& OutputDir;
  TResultsSink& Results;
  TOutputNames& NamesInRun;
  // Set when the run is asked to stop; an extraction ends after the file it is writing.
  const bool& StopRequested;
  // What an extraction carries over from an earlier one (formats/CarryPlan.h); null: nothing.
  TCarryPlan* Carry = nullptr;

  void AddResult(const std::string& Line) const { Results.AddResult(Line); }
  void ReportProgress(int Value) const { Results.ReportProgress(Value); }
  void NoteFileWritten(std::int64_t Bytes) const { Results.NoteFileWritten(Bytes); }
  // Lets messages through, then says whether a stop was asked for.
  bool StopWanted() const {
    Results.ProcessMessages();
    return StopRequested;
  }
};

// A context for reading sources where nothing is to be reported, nothing written and no stop
// asked for: what a check of a journal or the counting of progress needs of a handler.
class TQuietContext : private TResultsSink {
 public:
  TQuietContext() = default;
  // Reads as a run with these options would (the checks' rules, the game's encoding).
  explicit TQuietContext(const TRunOptions& Given) : Options(Given) {}
  THandlerContext Context() { return {Options, NoDir, *this, Names, NoStop}; }

 private:
  void AddResult(const std::string&) override {}
  void ReportProgress(int) override {}
  void NoteFileWritten(std::int64_t) override {}
  void AddLogLine(const std::string&) override {}
  void CountRefusals(std::int64_t) override {}
  void ProcessMessages() override {}
  void NoteCutShort(const std::string&) override {}
  TRunOptions Options;
  std::string NoDir;
  TOutputNames Names;
  bool NoStop = false;
};
