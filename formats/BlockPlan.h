#pragma once
// What one block of a result log would change, as an insert handler plans it: per image
// record and per translation line, a verdict and the bytes it would write. Planning reads the
// game's files and writes nothing; the run (app/core) then weighs each change against what
// earlier blocks of the same replay changed, shows the plan (a check) or applies it (a replay).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/TextChecks.h"
#include "formats/TranslationEdits.h"

// What becomes of one place of a game file.
enum TVerdict : std::uint8_t {
  vdUnchanged,  // not edited, or edited back to what the game holds
  vdChanged,    // new bytes to write
  vdRefused,    // left as it is, for the reason the place's results lines give
  vdConflict,   // a second, different edit of a place an earlier block of the replay changed
  vdMissing,    // no edited file for it: the place keeps its content
};

// One image record of a pack.
struct TPlannedRecord {
  std::uint32_t Image = 0;
  std::string Name;        // the picture file's name, as results lines begin
  std::string EditedPath;  // the picture file read (empty when none exists)
  TVerdict Verdict = vdMissing;
  bool Quiet = false;       // vdMissing without a "missing" line (the picture asked for nothing)
  std::int64_t Offset = 0;  // where the record starts in the pack
  std::vector<std::uint8_t> Old, New;  // vdChanged: the record now and as it would be written
  int RowsDiffering = 0;               // vdChanged: rows whose bytes change
  std::vector<std::string> Lines;      // results lines about this record, in order
  int Refusals = 0;                    // how many of Lines are refusals
};

// One translation line whose edit differs from what the translation file holds.
struct TPlannedLine {
  std::int64_t Index = 0;           // 0-based line of the translation file
  std::size_t Edit = 0;             // its new bytes: Edits.BytesAt(Edit)
  std::uint64_t OldHash = 0;        // ContentHash of the line as the file holds it
  std::uint64_t ReferenceHash = 0;  // ContentHash of the reference line it faces now
  std::string Old;  // the line as the file holds it; kept for the first few lines only
  TVerdict Verdict = vdChanged;
};

// What the checks found in one translation of a text plan.
struct TLineFinding {
  std::int64_t Index = 0;     // 0-based line of the translation file
  std::int64_t FileLine = 0;  // 1-based line of the pair or PO file holding the translation
  TFinding Finding;
};

struct TBlockPlan {
  enum TKind : std::uint8_t {
    bkImages,  // an image resource list: records written in place into its pack
    bkTexts,   // an item comparator: its translation file replaced
  };
  TKind Kind = bkImages;
  std::string Source;                   // the list or item comparator, as the log names it
  std::string Target;                   // the pack or the translation file, as the source names it
  std::string EditsFrom;                // texts: the pair or PO file's name, for conflict lines
  std::vector<TPlannedRecord> Records;  // images: every record, in pack order
  std::vector<TPlannedLine> Lines;      // texts: candidate changes, in line order
  TTranslationEdits Edits;              // texts: the new bytes the lines point into

  // Texts: the pair or PO file, as the log names it, and what the checks found in it, in the
  // order of its lines.
  std::string EditsPath;
  std::vector<TLineFinding> Findings;
};

// How many old texts of a text plan are kept for reports.
inline constexpr std::size_t KeptOldLines = 64;
